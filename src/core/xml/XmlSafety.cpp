/*
 * Locks down libxml2 for the whole program: a process-wide entity loader hands out only ".xsd"
 * files whose canonical folder was registered, and every thread's default error output is
 * silenced. TBookParseGuard temporarily swaps five SAX callbacks of one parser context, forwards
 * each to the saved handler, then checks depth, text-node size and entity expansion, stopping the
 * parser on the first breach. Guards stack per thread through tGuard and previous_, so they must
 * be destroyed in reverse order of creation on the thread that made them. TXmlErrorTrap redirects
 * structured errors to itself for its lifetime and keeps the first real error.
 */
#include "xml/XmlSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <mutex>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace shelvix {
namespace {

// Canonical folder paths registered by AllowSchemaFolder; read and written only under
// FoldersMutex, since loader calls may come from any thread.
QSet<QString>& AllowedFolders() {
  static QSet<QString> folders;
  return folders;
}
std::mutex& FoldersMutex() {
  static std::mutex m;
  return m;
}

// A URL or path of a schema file that lies in a registered folder, canonical; empty
// for anything else (network URLs, other files, other kinds of files).
QString AllowedSchemaPath(const char* url) {
  if (url == nullptr) return {};
  const QString text = QString::fromUtf8(url);
  QString path;
  // "file:" URLs become local paths, any other scheme is refused, and a bare path is tried
  // literally first, then percent-decoded (so "a%20b.xsd" that does not exist as written becomes
  // "a b.xsd").
  if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    path = QUrl(text).toLocalFile();
  } else if (text.contains(QLatin1String("://"))) {
    return {};
  } else {
    path = text;
    if (!QFileInfo::exists(path)) path = QUrl::fromPercentEncoding(text.toUtf8());
  }
  const QFileInfo info(path);
  if (info.suffix().compare(QLatin1String("xsd"), Qt::CaseInsensitive) != 0) return {};
  // Canonicalising resolves symbolic links and yields empty for a missing file, so a link inside
  // an allowed folder that points elsewhere is judged by its real folder.
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) return {};
  std::lock_guard lock(FoldersMutex());
  return AllowedFolders().contains(QFileInfo(canonical).canonicalPath()) ? canonical : QString();
}

xmlParserInputPtr RefusingEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  const QString path = AllowedSchemaPath(url);
  // A null input makes libxml2 treat the load as failed, so every unapproved URL, including
  // network ones, yields nothing.
  if (path.isEmpty()) return nullptr;
  return xmlNewInputFromFile(ctxt, QFile::encodeName(path).constData());
}

// No-op sinks that discard libxml2's messages for threads without a TXmlErrorTrap.
void SilentStructured(void*, xmlErrorPtr) {}
void SilentGeneric(void*, const char*, ...) {}

}  // namespace

// call_once covers the process-wide settings; the thread_local flag is needed because libxml2
// keeps error handlers per thread.
void EnsureXmlSafety() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefusingEntityLoader);
    // Parses that keep libxml2's limits (the validating parser over a book's text, the
    // readers) take the nesting a book may have, not libxml2's 256 levels.
    xmlParserMaxDepth = TBookParseLimits::kMaxDepth;
  });
  // Error handlers are per thread in libxml2; make sure this thread is silent.
  static thread_local bool silenced = false;
  if (!silenced) {
    xmlSetGenericErrorFunc(nullptr, SilentGeneric);
    xmlSetStructuredErrorFunc(nullptr, SilentStructured);
    silenced = true;
  }
}

int SafeParseOptions() { return XML_PARSE_NONET | XML_PARSE_BIG_LINES; }

int BookParseOptions() { return SafeParseOptions() | XML_PARSE_HUGE; }

// ---- TBookParseGuard ------------------------------------------------------------------

namespace {

// The innermost live guard on this thread; handlers act only when the callback's context matches
// its ctxt_.
thread_local TBookParseGuard* tGuard = nullptr;

// Indices into saved_; kSavedCount must stay within the array's six slots, as the constructor's
// static_assert enforces.
enum TSaved { kStartElementNs, kCharacters, kIgnorableWhitespace, kCdataBlock, kGetEntity, kSavedCount };

template <typename F>
F Saved(void* const* saved, TSaved which) {
  return reinterpret_cast<F>(saved[which]);
}

QString Where(xmlParserCtxtPtr ctxt) {
  return QStringLiteral(" (строка %1, позиция %2)").arg(xmlSAX2GetLineNumber(ctxt)).arg(xmlSAX2GetColumnNumber(ctxt));
}

}  // namespace

struct TBookParseGuard::THandlers {
  // The guard of the parse in hand; null for a context it does not watch.
  static TBookParseGuard* Of(void* ctx) { return tGuard && tGuard->ctxt_ == ctx ? tGuard : nullptr; }

  static void StartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar** attributes) {
    TBookParseGuard* g = Of(ctx);
    // Without a watching guard, the call falls back to libxml2's default SAX2 handler so the tree
    // is still built.
    auto original = g ? Saved<startElementNsSAX2Func>(g->saved_, kStartElementNs) : xmlSAX2StartElementNs;
    if (original)
      original(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
    // nodeNr is checked after the original handler pushed the new element, so with kMaxDepth 1000
    // the 1001st nested level is refused.
    if (g && g->ctxt_->nodeNr > TBookParseLimits::kMaxDepth)
      g->Refuse(QStringLiteral("элементы вложены глубже %1 уровней").arg(TBookParseLimits::kMaxDepth) +
                Where(g->ctxt_));
  }

  // After text went into the tree: its node and how large it has grown.
  static void Text(TBookParseGuard* g, int len) {
    xmlParserCtxtPtr ctxt = g->ctxt_;
    // Consecutive text chunks merge into the current node's last child, so an unchanged last child
    // means the same node is growing: two 30 MB chunks give 60 MB, past the 48 MB bound.
    xmlNodePtr last = ctxt->node ? ctxt->node->last : nullptr;
    if (last != g->textNode_) {
      g->textNode_ = last;
      g->textBytes_ = 0;
    }
    g->textBytes_ += len;
    if (g->textBytes_ > TBookParseLimits::kMaxTextNodeBytes)
      g->Refuse(QStringLiteral("текст одного элемента больше %1 МБ").arg(TBookParseLimits::kMaxTextNodeBytes >> 20) +
                Where(ctxt));
  }

  static void Characters(void* ctx, const xmlChar* ch, int len) {
    TBookParseGuard* g = Of(ctx);
    auto original = g ? Saved<charactersSAXFunc>(g->saved_, kCharacters) : xmlSAX2Characters;
    if (original) original(ctx, ch, len);
    if (g) Text(g, len);
  }

  static void IgnorableWhitespace(void* ctx, const xmlChar* ch, int len) {
    TBookParseGuard* g = Of(ctx);
    auto original = g ? Saved<ignorableWhitespaceSAXFunc>(g->saved_, kIgnorableWhitespace) : xmlSAX2Characters;
    if (original) original(ctx, ch, len);
    if (g) Text(g, len);
  }

  static void CdataBlock(void* ctx, const xmlChar* value, int len) {
    TBookParseGuard* g = Of(ctx);
    auto original = g ? Saved<cdataBlockSAXFunc>(g->saved_, kCdataBlock) : xmlSAX2CDataBlock;
    if (original) original(ctx, value, len);
    if (g) Text(g, len);
  }

  // Every entity reference libxml2 resolves, in the text and in attribute values (whose
  // entities it expands itself, nested ones again and again): past the bounds the parser
  // is stopped, which ends its expansion loops.
  static xmlEntityPtr GetEntity(void* ctx, const xmlChar* name) {
    TBookParseGuard* g = Of(ctx);
    auto original = g ? Saved<getEntitySAXFunc>(g->saved_, kGetEntity) : xmlSAX2GetEntity;
    xmlEntityPtr entity = original ? original(ctx, name) : nullptr;
    // Predefined entities such as &amp; are neither counted nor refused.
    if (!g || !entity || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return entity;
    // After a refusal, every further lookup stops the parser again and resolves to nothing.
    if (!g->refusal_.isEmpty()) {
      xmlStopParser(g->ctxt_);
      return nullptr;
    }
    g->entityBytes_ += entity->length;
    // ctxt_->depth counts entities being expanded inside entities; the three counters accumulate
    // over the guard's whole lifetime.
    if (++g->entityLookups_ > TBookParseLimits::kMaxEntityLookups ||
        g->entityBytes_ > TBookParseLimits::kMaxEntityBytes || g->ctxt_->depth > TBookParseLimits::kMaxEntityNesting) {
      // libxml2 looks an entity it is not given up again itself; the stopped parser ends
      // its expansion loops and the parse.
      g->Refuse(QStringLiteral("слишком много подстановок сущностей (&%1;)")
                    .arg(QString::fromUtf8(reinterpret_cast<const char*>(name))) +
                Where(g->ctxt_));
      return nullptr;
    }
    return entity;
  }
};

// previous_ remembers an outer guard so that nested guards on one thread restore it.
TBookParseGuard::TBookParseGuard(xmlParserCtxtPtr ctxt) : ctxt_(ctxt), previous_(tGuard) {
  xmlSAXHandlerPtr sax = ctxt->sax;
  saved_[kStartElementNs] = reinterpret_cast<void*>(sax->startElementNs);
  saved_[kCharacters] = reinterpret_cast<void*>(sax->characters);
  saved_[kIgnorableWhitespace] = reinterpret_cast<void*>(sax->ignorableWhitespace);
  saved_[kCdataBlock] = reinterpret_cast<void*>(sax->cdataBlock);
  saved_[kGetEntity] = reinterpret_cast<void*>(sax->getEntity);
  static_assert(kSavedCount <= 6);
  sax->startElementNs = &THandlers::StartElementNs;
  sax->characters = &THandlers::Characters;
  sax->ignorableWhitespace = &THandlers::IgnorableWhitespace;
  sax->cdataBlock = &THandlers::CdataBlock;
  sax->getEntity = &THandlers::GetEntity;
  tGuard = this;
}

// Restores exactly the handlers saved at construction, so the context's SAX table is as before
// even after a refused parse.
TBookParseGuard::~TBookParseGuard() {
  xmlSAXHandlerPtr sax = ctxt_->sax;
  sax->startElementNs = Saved<startElementNsSAX2Func>(saved_, kStartElementNs);
  sax->characters = Saved<charactersSAXFunc>(saved_, kCharacters);
  sax->ignorableWhitespace = Saved<ignorableWhitespaceSAXFunc>(saved_, kIgnorableWhitespace);
  sax->cdataBlock = Saved<cdataBlockSAXFunc>(saved_, kCdataBlock);
  sax->getEntity = Saved<getEntitySAXFunc>(saved_, kGetEntity);
  tGuard = previous_;
}

// Only the first reason is kept; later breaches just stop the parser again.
void TBookParseGuard::Refuse(const QString& why) {
  if (refusal_.isEmpty()) refusal_ = why;
  xmlStopParser(ctxt_);
}

void AllowSchemaFolder(const QString& folder) {
  // Stored canonical so it matches the canonicalPath comparison in AllowedSchemaPath; a folder
  // that does not exist is ignored.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty()) return;
  std::lock_guard lock(FoldersMutex());
  AllowedFolders().insert(canonical);
}

TXmlErrorTrap::TXmlErrorTrap() {
  EnsureXmlSafety();
  // The thread's current structured handler is saved so the destructor can put it back, which lets
  // traps nest.
  previousContext_ = xmlStructuredErrorContext;
  previousHandler_ = xmlStructuredError;
  xmlSetStructuredErrorFunc(this, &TXmlErrorTrap::Handler);
}

TXmlErrorTrap::~TXmlErrorTrap() { xmlSetStructuredErrorFunc(previousContext_, previousHandler_); }

void TXmlErrorTrap::Handler(void* trap, xmlErrorPtr error) {
  // Null user data or a null error is ignored rather than dereferenced.
  if (trap != nullptr && error != nullptr) static_cast<TXmlErrorTrap*>(trap)->Take(*error);
}

void TXmlErrorTrap::Take(const _xmlError& error) {
  // Warnings never count; each error or fatal error raises count_, but only the first is recorded.
  if (error.level < XML_ERR_ERROR) return;
  if (count_++ > 0) return;
  first_.Code = error.code;
  first_.Line = error.line;
  first_.Column = error.int2;
  first_.Message = QString::fromUtf8(error.message ? error.message : "").trimmed();
  // An empty message is replaced by a text naming the code, so Describe never shows a blank
  // reason.
  if (first_.Message.isEmpty()) first_.Message = QStringLiteral("ошибка XML %1").arg(error.code);
}

QString TXmlErrorTrap::Describe(const QString& fallback) const {
  // IsSet is false only when neither a code nor a message came, and then the caller's fallback is
  // returned.
  if (!first_.IsSet()) return fallback;
  return QStringLiteral("%1 (строка %2, позиция %3)").arg(first_.Message).arg(first_.Line).arg(first_.Column);
}

}  // namespace shelvix
