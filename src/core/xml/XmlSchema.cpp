#include "xml/XmlSchema.h"

#include "xml/SchemaBase64.h"
#include "xml/XmlDocument.h"
#include "xml/XmlSafety.h"
#include "xml/XmlTree.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

#include <libxml/schemasInternals.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

namespace shelvix {

struct TXmlSchemaCache::TCompiled {
  explicit TCompiled(xmlSchemaPtr s) : schema(s) {}
  ~TCompiled() { xmlSchemaFree(schema); }
  TCompiled(const TCompiled&) = delete;
  TCompiled& operator=(const TCompiled&) = delete;
  xmlSchemaPtr schema;
  std::vector<TBase64Child> base64;  // children whose base64 text is checked here
};

namespace {

using TSchemaParser = std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)>;
using TSchemaValidator = std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)>;

// Hands a text to libxml2 piece by piece.
struct TTextReader {
  const QByteArray* text;
  qsizetype pos;
  static int Read(void* context, char* buffer, int len) {
    auto* r = static_cast<TTextReader*>(context);
    const qsizetype n = std::min<qsizetype>(len, r->text->size() - r->pos);
    std::memcpy(buffer, r->text->constData() + r->pos, static_cast<size_t>(n));
    r->pos += n;
    return static_cast<int>(n);
  }
  static int Close(void*) { return 0; }
};

}  // namespace

TXmlSchemaCache::TXmlSchemaCache(const QString& xsdFile, const QString& namespaceUri)
    : file_(xsdFile), namespaceUri_(namespaceUri) {
  EnsureXmlSafety();
  const QFileInfo info(xsdFile);
  if (!info.isFile()) throw TXmlError(QStringLiteral("схема %1: файл не найден").arg(xsdFile));
  // The schema is read at its real place (an installed program's working folder links
  // to it), and its companions are found beside it there.
  AllowSchemaFolder(QFileInfo(info.canonicalFilePath()).absolutePath());
  TXmlErrorTrap trap;
  TSchemaParser parser(xmlSchemaNewParserCtxt(QFile::encodeName(info.canonicalFilePath()).constData()),
                       &xmlSchemaFreeParserCtxt);
  if (!parser) throw TXmlError(QStringLiteral("схема %1: нет памяти для разбора").arg(xsdFile));
  xmlSchemaSetParserStructuredErrors(parser.get(), &TXmlErrorTrap::Handler, &trap);
  xmlSchemaPtr schema = xmlSchemaParse(parser.get());
  if (!schema || trap.Count() > 0) {
    if (schema) xmlSchemaFree(schema);
    throw TXmlError(QStringLiteral("схема %1 не компилируется: %2")
                        .arg(xsdFile, trap.Describe(QStringLiteral("ошибка без описания"))));
  }
  compiled_ = std::make_unique<TCompiled>(schema);
  compiled_->base64 = FindBase64Children(info.canonicalFilePath());
  const QString target = xmltree::FromXml(schema->targetNamespace);
  if (target != namespaceUri)
    throw TXmlError(
        QStringLiteral("схема %1 описывает пространство имён \"%2\", а не \"%3\"").arg(xsdFile, target, namespaceUri));
}

TXmlSchemaCache::~TXmlSchemaCache() = default;

namespace {

TSchemaValidator NewValidator(xmlSchemaPtr schema, TXmlErrorTrap& trap) {
  TSchemaValidator validator(xmlSchemaNewValidCtxt(schema), &xmlSchemaFreeValidCtxt);
  if (!validator) throw TXmlError(QStringLiteral("нет памяти для проверки по схеме"));
  xmlSchemaSetValidStructuredErrors(validator.get(), &TXmlErrorTrap::Handler, &trap);
  return validator;
}

}  // namespace

bool TXmlSchemaCache::AcceptsTree(const TXmlDocument& doc) const {
  if (!doc.DocumentElement()) return false;
  TXmlErrorTrap trap;
  const TSchemaValidator validator = NewValidator(compiled_->schema, trap);
  xmlDocPtr tree = doc.Raw();
  const bool hadIds = tree->ids != nullptr;
  bool valid = false;
  {
    const TBase64TextAside aside(tree, compiled_->base64, namespaceUri_.toUtf8());
    valid = xmlSchemaValidateDoc(validator.get(), tree) == 0 && trap.Count() == 0;
  }
  // libxml2 registers the xs:ID values it met; the table would keep pointers to
  // attributes that later edits free, so it goes again (the attributes stay marked).
  if (!hadIds && tree->ids) {
    xmlFreeIDTable(static_cast<xmlIDTablePtr>(tree->ids));
    tree->ids = nullptr;
  }
  return valid;
}

TXmlParseError TXmlSchemaCache::ValidateRoot(const TXmlDocument& doc) const {
  if (doc.RoundTrips() && AcceptsTree(doc)) return {};
  return Validate(doc.NodeXmlUtf8(doc.DocumentElement()));
}

TXmlParseError TXmlSchemaCache::Validate(const QByteArray& utf8Xml) const {
  if (utf8Xml.size() > std::numeric_limits<int>::max())
    throw TXmlError(QStringLiteral("текст для проверки по схеме больше 2 ГБ"));
  TXmlErrorTrap trap;
  const TSchemaValidator validator = NewValidator(compiled_->schema, trap);
  // Read through callbacks rather than from static memory: libxml2 2.9 misreads static
  // buffers larger than its window, and a copy would double the memory of large books.
  TTextReader reader{&utf8Xml, 0};
  // The stream validator owns the input buffer from here on.
  xmlParserInputBufferPtr input =
      xmlParserInputBufferCreateIO(&TTextReader::Read, &TTextReader::Close, &reader, XML_CHAR_ENCODING_UTF8);
  if (!input) throw TXmlError(QStringLiteral("нет памяти для проверки по схеме"));
  const int result = xmlSchemaValidateStream(validator.get(), input, XML_CHAR_ENCODING_UTF8, nullptr, nullptr);
  TXmlParseError error;
  if (result == 0 && trap.Count() == 0) return error;
  if (result < 0 && trap.Count() == 0)
    throw TXmlError(QStringLiteral("проверка по схеме %1 не выполнена (код %2)").arg(file_).arg(result));
  const TXmlErrorInfo& first = trap.First();
  error.ErrorCode = first.Code != 0 ? first.Code : (result != 0 ? result : 1);
  error.Line = first.Line;
  error.LinePos = first.Column;
  error.Reason = first.Message + QStringLiteral("\r\n");
  return error;
}

}  // namespace shelvix
