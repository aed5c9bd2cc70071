#pragma once
// The schema cache: an XSD compiled once (per run) and used to validate XML texts.

#include <QByteArray>
#include <QString>
#include <memory>

namespace shelvix {

// Outcome of a validating parse. ErrorCode 0: valid. Otherwise the first error:
// Line counts from 1 in the parsed text; LinePos is the column at which the parser
// stood when the error was found (just past the start tag for an element that the
// schema does not allow), 0 when libxml2 gives none; Reason is the message, ending
// with CR LF.
struct TXmlParseError {
  int ErrorCode = 0;
  int Line = 0;
  int LinePos = 0;
  QString Reason;
};

class TXmlSchemaCache {
 public:
  // Compiles the schema file (its includes and imports are read from its own folder,
  // nothing else). Throws TXmlError naming the file and the first error.
  TXmlSchemaCache(const QString& xsdFile, const QString& namespaceUri);
  ~TXmlSchemaCache();
  TXmlSchemaCache(const TXmlSchemaCache&) = delete;
  TXmlSchemaCache& operator=(const TXmlSchemaCache&) = delete;

  QString SchemaFile() const { return file_; }
  QString NamespaceURI() const { return namespaceUri_; }

  // Parses XML text (UTF-8) and validates it while parsing; no network, no external
  // files. Throws TXmlError only when validation could not be run at all.
  TXmlParseError Validate(const QByteArray& utf8Xml) const;

 private:
  struct TCompiled;
  std::unique_ptr<TCompiled> compiled_;
  QString file_;
  QString namespaceUri_;
};

}  // namespace shelvix
