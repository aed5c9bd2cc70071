#pragma once
// What every libxml2 call of the program relies on: one-time initialisation, an
// external entity loader that refuses everything but the registered schema folders,
// the safe parse options, and a scoped trap that collects libxml2's errors instead of
// letting them reach stderr.

#include <QString>
#include <QtGlobal>

struct _xmlError;
struct _xmlParserCtxt;

namespace shelvix {

// Initialises libxml2 once per process and installs the entity loader and silent
// default error handlers. Called by every class of the XML service before it parses.
void EnsureXmlSafety();

// Parse options for every document: no network, honest line numbers. Never entity
// substitution, DTD loading or validation, or lifted size limits.
int SafeParseOptions();

// Parse options for a book's tree (TBookParseGuard must watch the parse): the safe
// options with libxml2's own size limits lifted (XML_PARSE_HUGE), because real books hold
// pictures of 30 MB (a text node of 40 MB, libxml2 stops at 10 MB) and nesting deeper
// than 256 levels. The guard puts the program's bounds in their place.
int BookParseOptions();

// The bounds of a book parse under BookParseOptions.
struct TBookParseLimits {
  static constexpr int kMaxDepth = 1000;                           // levels of elements
  static constexpr qint64 kMaxTextNodeBytes = 48LL * 1024 * 1024;  // one text or CDATA node
  static constexpr int kMaxEntityLookups = 1'000'000;              // entity references resolved
  static constexpr qint64 kMaxEntityBytes = 64LL * 1024 * 1024;    // their content, added up
  static constexpr int kMaxEntityNesting = 40;                     // entities inside entities
};

// Watches one parse of a parser context (its SAX handlers are wrapped while the guard
// lives, on this thread): deeper nesting than kMaxDepth, a text node beyond
// kMaxTextNodeBytes, or entity references beyond their bounds (libxml2 does not check
// entity amplification under XML_PARSE_HUGE) stop the parser, and Refusal() says why.
class TBookParseGuard {
 public:
  explicit TBookParseGuard(_xmlParserCtxt* ctxt);
  ~TBookParseGuard();
  TBookParseGuard(const TBookParseGuard&) = delete;
  TBookParseGuard& operator=(const TBookParseGuard&) = delete;

  // Empty while the parse stayed within the bounds.
  const QString& Refusal() const { return refusal_; }

  struct THandlers;

 private:
  friend struct THandlers;
  void Refuse(const QString& why);

  _xmlParserCtxt* ctxt_;
  TBookParseGuard* previous_;
  void* saved_[6] = {};
  QString refusal_;
  void* textNode_ = nullptr;  // the text node the last characters went into
  qint64 textBytes_ = 0;      // and how many bytes it holds
  int entityLookups_ = 0;
  qint64 entityBytes_ = 0;
};

// Lets the entity loader hand out "*.xsd" files of this folder (a schema's includes
// and imports). Nothing else is ever loaded through it.
void AllowSchemaFolder(const QString& folder);

// One error as libxml2 reported it.
struct TXmlErrorInfo {
  int Code = 0;
  int Line = 0;
  int Column = 0;
  QString Message;  // as libxml2 wrote it, trailing white space removed
  bool IsSet() const { return Code != 0 || !Message.isEmpty(); }
};

// While alive, libxml2 errors of this thread come here. Keeps the first error (level
// error or fatal) and counts them; warnings are ignored. Restores the previous handler.
class TXmlErrorTrap {
 public:
  TXmlErrorTrap();
  ~TXmlErrorTrap();
  TXmlErrorTrap(const TXmlErrorTrap&) = delete;
  TXmlErrorTrap& operator=(const TXmlErrorTrap&) = delete;

  // Handler for contexts that take their own structured handler (schema contexts,
  // readers); its user data must be the trap.
  static void Handler(void* trap, _xmlError* error);

  const TXmlErrorInfo& First() const { return first_; }
  int Count() const { return count_; }
  // First error as "<message> (строка N, позиция M)", or fallback when none came.
  QString Describe(const QString& fallback) const;

 private:
  void Take(const _xmlError& error);

  TXmlErrorInfo first_;
  int count_ = 0;
  void* previousContext_ = nullptr;
  void (*previousHandler_)(void*, _xmlError*) = nullptr;
};

}  // namespace shelvix
