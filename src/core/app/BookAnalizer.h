#pragma once
// TBookAnalizer: the per-run book processor.

#include "model/XmlDocument.h"
#include "model/XmlSchema.h"

#include <QString>
#include <memory>

namespace shelvix {

class TShelvixCore;

enum class TFb2WorkMode { fwmDoCheck, fwmDoFind };

class TBookAnalizer {
 public:
  explicit TBookAnalizer(TShelvixCore& core);

  // One file of a walk or of an archive. fb2find becomes true when the file (or a
  // file inside an archive) was processed with success.
  bool DoFile(const QString& fn, int level, bool inner, TFb2WorkMode mode, bool& fb2find);

  // The one document of the run that every book is parsed into.
  TXmlDocument& XML() { return FXML; }
  const TXmlDocument& XML() const { return FXML; }
  // The schema cache of the run (null when validation is off); owned from here on.
  void SetSchemaCache(std::unique_ptr<TXmlSchemaCache> cache) { XSDL = std::move(cache); }
  const TXmlSchemaCache* SchemaCache() const { return XSDL.get(); }

  // Parses fn into the document: 0 loaded, 2 not parsable (logged with DoValidErrLog).
  int LoadFB2File(const QString& fn);
  // Validates the document's root element: 0 valid or validation off, 1 invalid,
  // 2 validation failed. do_log false keeps the log untouched.
  int CheckXML(bool do_log);
  // Writes the document to fn, plain or re-indented with NodeIndentStr. Throws
  // TXmlError when the file cannot be written.
  void XMLSaveToFile(const QString& fn, bool DoFormat);

 private:
  // The document's file name without folder, as log lines name the book.
  QString DocumentFileName() const;

  TShelvixCore& core_;
  TXmlDocument FXML;
  std::unique_ptr<TXmlSchemaCache> XSDL;
};

}  // namespace shelvix
