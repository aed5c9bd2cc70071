#include "xml/XmlSchema.h"

#include "xml/SchemaBase64.h"
#include "xml/XmlDocument.h"
#include "xml/XmlSafety.h"
#include "xml/XmlTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

#include <libxml/hash.h>
#include <libxml/parser.h>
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

using TXsdDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool HoldsIdentityConstraint(const xmlNode* node) {
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const bool xsd = c->ns && xmlStrEqual(c->ns->href, BAD_CAST "http://www.w3.org/2001/XMLSchema");
    if (xsd && (xmlStrEqual(c->name, BAD_CAST "key") || xmlStrEqual(c->name, BAD_CAST "unique") ||
                xmlStrEqual(c->name, BAD_CAST "keyref")))
      return true;
    if (HoldsIdentityConstraint(c)) return true;
  }
  return false;
}

// Whether a schema file of the folder (the only place its includes and imports come
// from) declares a key, unique or keyref constraint, or cannot be read to tell.
bool FolderDeclaresIdentityConstraints(const QString& folder) {
  for (const QFileInfo& xsd : QDir(folder).entryInfoList({QStringLiteral("*.xsd")}, QDir::Files)) {
    QFile file(xsd.filePath());
    if (!file.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = file.readAll();
    const TXsdDoc doc(xmlReadMemory(text.constData(), int(text.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                      &xmlFreeDoc);
    if (!doc || HoldsIdentityConstraint(reinterpret_cast<const xmlNode*>(doc.get()))) return true;
  }
  return false;
}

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

namespace {

// The verdict of a tree check, and whether the document holds xs:ID values (checked now
// or registered before): their uniqueness ties every part of the document to the rest.
struct TTreeCheck {
  bool Valid = false;
  bool HoldsIds = false;
  TXmlErrorInfo First;  // the first error, its line that of the book as read
};

// Unmarks an attribute libxml2 took for an xs:ID as it checked the tree.
void UnmarkId(void* payload, void*, const xmlChar*) {
  if (auto* id = static_cast<xmlIDPtr>(payload); id && id->attr) id->attr->atype = xmlAttributeType(0);
}

// The tree check of a whole document as it is in memory.
TTreeCheck CheckDocTree(xmlSchemaPtr schema, const std::vector<TBase64Child>& base64, const QByteArray& namespaceUri,
                        xmlDocPtr tree) {
  TXmlErrorTrap trap;
  const TSchemaValidator validator = NewValidator(schema, trap);
  const bool hadIds = tree->ids != nullptr;
  TTreeCheck check;
  {
    const TBase64TextAside aside(tree, base64, namespaceUri);
    check.Valid = xmlSchemaValidateDoc(validator.get(), tree) == 0 && trap.Count() == 0;
  }
  check.First = trap.First();
  check.HoldsIds = tree->ids != nullptr;
  // libxml2 registers the xs:ID values it met and marks their attributes; the table
  // would keep pointers to attributes that later edits free, so it goes again, and with
  // it the marks: a marked attribute is not registered by the next check, which would
  // then miss a value it shares with one added since.
  if (!hadIds && tree->ids) {
    xmlHashScan(static_cast<xmlHashTablePtr>(tree->ids), &UnmarkId, nullptr);
    xmlFreeIDTable(static_cast<xmlIDTablePtr>(tree->ids));
    tree->ids = nullptr;
  }
  return check;
}

// For as long as it lives, the root holds only the given child and a stand-in after it;
// the root's own children go back in their order, the stand-in is freed.
class TPartAlone {
 public:
  TPartAlone(xmlNodePtr root, xmlNodePtr part, const std::vector<QByteArray>& standInPath) : root_(root) {
    for (xmlNodePtr c = root->children; c; c = c->next) children_.push_back(c);
    root->children = root->last = nullptr;
    for (xmlNodePtr c : children_) c->prev = c->next = nullptr;
    xmltree::LinkBefore(root, nullptr, part);
    xmlNodePtr parent = root;
    for (const QByteArray& name : standInPath) {
      xmlNodePtr element = xmlNewDocNode(root->doc, root->ns, reinterpret_cast<const xmlChar*>(name.constData()), nullptr);
      if (!element) break;
      xmltree::LinkBefore(parent, nullptr, element);
      if (!standIn_) standIn_ = element;
      parent = element;
    }
  }
  ~TPartAlone() {
    if (standIn_) {
      xmlUnlinkNode(standIn_);
      xmlFreeNode(standIn_);
    }
    root_->children = root_->last = nullptr;
    for (xmlNodePtr c : children_) {
      c->prev = c->next = nullptr;
      xmltree::LinkBefore(root_, nullptr, c);
    }
  }
  TPartAlone(const TPartAlone&) = delete;
  TPartAlone& operator=(const TPartAlone&) = delete;
  bool Complete() const { return standIn_ != nullptr; }

 private:
  xmlNodePtr root_;
  std::vector<xmlNodePtr> children_;
  xmlNodePtr standIn_ = nullptr;
};

}  // namespace

bool TXmlSchemaCache::AcceptsTree(const TXmlDocument& doc) const {
  if (!doc.DocumentElement()) return false;
  return CheckDocTree(compiled_->schema, compiled_->base64, namespaceUri_.toUtf8(), doc.Raw()).Valid;
}

void TXmlSchemaCache::AllowPartChecks(const QString& part, const QStringList& standInPath) {
  part_ = part.toUtf8();
  standIn_.clear();
  for (const QString& name : standInPath) standIn_.push_back(name.toUtf8());
  // An identity constraint may tie the part to the rest of the document. The schema
  // files are read for it here, not at compile time: most users never ask for parts.
  if (FolderDeclaresIdentityConstraints(QFileInfo(QFileInfo(file_).canonicalFilePath()).absolutePath()))
    part_.clear();
}

void TXmlSchemaCache::CheckAhead(TXmlDocument& doc) const {
  doc.RoundTrips();  // looked at here too, not on the thread that validates next
  doc.KeepVerdict(this, AcceptsTree(doc));
}

std::optional<bool> TXmlSchemaCache::KeptVerdict(const TXmlDocument& doc) const {
  const std::optional<TKeptVerdict>& kept = doc.Verdict();
  if (!kept || kept->Schema != this) return std::nullopt;
  if (!kept->Edited()) return kept->Accepted;
  if (!kept->Accepted || kept->RootEdited || kept->EditedChildren.size() != 1 || part_.isEmpty() || standIn_.empty())
    return std::nullopt;
  xmlNodePtr part = kept->EditedChildren.front();
  const QByteArray uri = namespaceUri_.toUtf8();
  if (part->type != XML_ELEMENT_NODE || !xmlStrEqual(part->name, reinterpret_cast<const xmlChar*>(part_.constData())) ||
      !part->ns || !xmlStrEqual(part->ns->href, reinterpret_cast<const xmlChar*>(uri.constData())))
    return std::nullopt;
  if (!AcceptsPart(doc, part)) return std::nullopt;
  doc.KeepVerdict(this, true);
  return true;
}

bool TXmlSchemaCache::AcceptsPart(const TXmlDocument& doc, xmlNodePtr part) const {
  xmlNodePtr root = doc.DocumentElement().Raw();
  // Another child of the same name would make the part one of several.
  for (xmlNodePtr c = root->children; c; c = c->next)
    if (c != part && c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, part->name)) return false;
  const TPartAlone alone(root, part, standIn_);
  if (!alone.Complete()) return false;
  const TTreeCheck check = CheckDocTree(compiled_->schema, compiled_->base64, namespaceUri_.toUtf8(), doc.Raw());
  return check.Valid && !check.HoldsIds;
}

TXmlParseError TXmlSchemaCache::ValidateRoot(const TXmlDocument& doc) const {
  std::optional<TTreeCheck> treeCheck;
  bool treeRefused = false;
  if (doc.RoundTrips()) {
    std::optional<bool> accepted = KeptVerdict(doc);
    if (!accepted) {
      treeCheck = CheckDocTree(compiled_->schema, compiled_->base64, namespaceUri_.toUtf8(), doc.Raw());
      accepted = treeCheck->Valid;
      doc.KeepVerdict(this, *accepted);
    }
    if (*accepted) return {};
    treeRefused = true;
  }
  TXmlParseError error = Validate(doc.NodeXmlUtf8(doc.DocumentElement()));
  // Reading the text, libxml2 does not see an xs:ID value given twice; the tree check
  // does, and its reason stands, with the line of the book as it was read.
  if (error.ErrorCode == 0 && treeRefused) {
    if (!treeCheck) treeCheck = CheckDocTree(compiled_->schema, compiled_->base64, namespaceUri_.toUtf8(), doc.Raw());
    if (!treeCheck->Valid) {
      const TXmlErrorInfo& first = treeCheck->First;
      error.ErrorCode = first.Code != 0 ? first.Code : 1;
      error.Line = std::max(first.Line - 1, 0);
      error.LinePos = first.Column;
      error.Reason = (first.Message.isEmpty() ? QStringLiteral("ошибка без описания") : first.Message) +
                     QStringLiteral("\r\n");
    }
  }
  return error;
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
