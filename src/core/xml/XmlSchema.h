#pragma once
// The schema cache: an XSD compiled once (per run) and used to validate XML texts.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct _xmlNode;

namespace shelvix {

class TXmlDocument;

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
  // Validates the tree of a document that has a root element, as it is in memory. The
  // verdict only: libxml2 gives no columns for a tree. False also when validation could
  // not run.
  bool AcceptsTree(const TXmlDocument& doc) const;
  // Validates the document's root element as Validate does its XML text (the root
  // serialised as the document lays it out, so lines count from the root's start tag).
  // The text is made and parsed only for a document the tree check refuses, or one
  // that may not read back as written: the verdict is the same, and most books are valid.
  // A verdict kept with the document (CheckAhead, or an earlier ValidateRoot) stands
  // for as long as the tree is not edited.
  TXmlParseError ValidateRoot(const TXmlDocument& doc) const;

  // Takes the tree check's verdict and keeps it with the document, so that validating
  // the same tree later costs nothing, and a tree since edited in one part only (see
  // AllowPartChecks) is checked in that part. Made for a worker that has just loaded a
  // book into a document of its own: the schema is only read, by any number of threads.
  void CheckAhead(TXmlDocument& doc) const;
  // A tree accepted before and since edited only below the root's one child named part
  // (in the schema's namespace) is checked as a document of the root, that child, and in
  // place of the root's other children the stand-in: nested elements named by
  // standInPath (outermost first), which the schema must accept after part. Sound while
  // what the schema says of that child does not depend on the rest: the part check is
  // trusted only when it accepts, no schema file of the schema's folder declares an
  // identity constraint and the part holds no xs:ID attribute; otherwise the whole tree
  // is checked.
  void AllowPartChecks(const QString& part, const QStringList& standInPath);
  // The tree check's verdict on the tree as it is now, from the verdict kept with the
  // document; nothing when the whole tree must be checked again.
  std::optional<bool> KeptVerdict(const TXmlDocument& doc) const;

 private:
  bool AcceptsPart(const TXmlDocument& doc, _xmlNode* part) const;

  struct TCompiled;
  std::unique_ptr<TCompiled> compiled_;
  QString file_;
  QString namespaceUri_;
  QByteArray part_;
  std::vector<QByteArray> standIn_;
};

}  // namespace shelvix
