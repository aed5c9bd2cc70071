#pragma once
// What every libxml2 call of the program relies on: one-time initialisation, an
// external entity loader that refuses everything but the registered schema folders,
// the safe parse options, and a scoped trap that collects libxml2's errors instead of
// letting them reach stderr.

#include <QString>

struct _xmlError;

namespace shelvix {

// Initialises libxml2 once per process and installs the entity loader and silent
// default error handlers. Called by every class of the XML service before it parses.
void EnsureXmlSafety();

// Parse options for every document: no network, honest line numbers. Never entity
// substitution, DTD loading or validation, or lifted size limits.
int SafeParseOptions();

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
