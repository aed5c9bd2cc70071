#include "xml/XmlSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <mutex>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace shelvix {
namespace {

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
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) return {};
  std::lock_guard lock(FoldersMutex());
  return AllowedFolders().contains(QFileInfo(canonical).canonicalPath()) ? canonical : QString();
}

xmlParserInputPtr RefusingEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  const QString path = AllowedSchemaPath(url);
  if (path.isEmpty()) return nullptr;
  return xmlNewInputFromFile(ctxt, QFile::encodeName(path).constData());
}

void SilentStructured(void*, xmlErrorPtr) {}
void SilentGeneric(void*, const char*, ...) {}

}  // namespace

void EnsureXmlSafety() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefusingEntityLoader);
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

void AllowSchemaFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty()) return;
  std::lock_guard lock(FoldersMutex());
  AllowedFolders().insert(canonical);
}

TXmlErrorTrap::TXmlErrorTrap() {
  EnsureXmlSafety();
  previousContext_ = xmlStructuredErrorContext;
  previousHandler_ = xmlStructuredError;
  xmlSetStructuredErrorFunc(this, &TXmlErrorTrap::Handler);
}

TXmlErrorTrap::~TXmlErrorTrap() { xmlSetStructuredErrorFunc(previousContext_, previousHandler_); }

void TXmlErrorTrap::Handler(void* trap, xmlErrorPtr error) {
  if (trap != nullptr && error != nullptr) static_cast<TXmlErrorTrap*>(trap)->Take(*error);
}

void TXmlErrorTrap::Take(const _xmlError& error) {
  if (error.level < XML_ERR_ERROR) return;
  if (count_++ > 0) return;
  first_.Code = error.code;
  first_.Line = error.line;
  first_.Column = error.int2;
  first_.Message = QString::fromUtf8(error.message ? error.message : "").trimmed();
  if (first_.Message.isEmpty()) first_.Message = QStringLiteral("ошибка XML %1").arg(error.code);
}

QString TXmlErrorTrap::Describe(const QString& fallback) const {
  if (!first_.IsSet()) return fallback;
  return QStringLiteral("%1 (строка %2, позиция %3)").arg(first_.Message).arg(first_.Line).arg(first_.Column);
}

}  // namespace shelvix
