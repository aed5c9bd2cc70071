/*
 * Writes libxml2 nodes and whole documents into a byte array, optionally re-indenting elements
 * that hold only elements. TWriter owns a libxml2 output buffer whose callback appends to its
 * bytes_, converting from UTF-8 when another encoding is requested. Raw writes text the writer
 * builds itself. Node chooses, node by node, between its own tag writing and libxml2's dump.
 * Finish must come last: it flushes, checks for errors and hands out the bytes.
 */
#include "model/XmlSerializer.h"

#include "model/XmlDocument.h"
#include "model/XmlTree.h"

#include <QString>
#include <limits>

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

namespace shelvix {
namespace {

using xmltree::QualifiedName;

// Returns len, the count libxml2 expects from a write callback that took all the bytes.
int AppendTo(void* bytes, const char* buffer, int len) {
  static_cast<QByteArray*>(bytes)->append(buffer, len);
  return len;
}
int CloseNothing(void*) { return 0; }

bool IsUtf8Name(const QByteArray& encoding) {
  const QByteArray upper = encoding.toUpper();
  // An empty name counts as UTF-8; "utf8" and "Utf-8" match too.
  return encoding.isEmpty() || upper == "UTF-8" || upper == "UTF8";
}

QByteArray EscapeAttribute(const xmlChar* text) {
  QByteArray out;
  for (const xmlChar* p = text; p && *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Line breaks and tabs become character references, because a parser reading the value back
      // would turn literal ones into spaces.
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out += static_cast<char>(*p);
    }
  }
  return out;
}

// Writes nodes into a libxml2 output buffer that collects the bytes.
class TWriter {
 public:
  TWriter(const xmlDoc* doc, const QByteArray& outputEncoding, const QByteArray& indent, bool autoIndent)
      : doc_(const_cast<xmlDoc*>(doc)),
        encodingName_(IsUtf8Name(outputEncoding) ? QByteArrayLiteral("UTF-8") : outputEncoding),
        indent_(indent),
        autoIndent_(autoIndent) {
    // Any spelling of UTF-8 is named "UTF-8", and other names stay as given; a null encoder leaves
    // libxml2's UTF-8 output unconverted.
    xmlCharEncodingHandlerPtr encoder = nullptr;
    if (!IsUtf8Name(outputEncoding)) {
      encoder = xmlFindCharEncodingHandler(outputEncoding.constData());
      if (!encoder)
        throw TXmlError(QStringLiteral("кодировка %1 не поддерживается").arg(QString::fromUtf8(outputEncoding)));
    }
    // The buffer keeps the address of bytes_, which is why TWriter cannot be copied.
    out_ = xmlOutputBufferCreateIO(AppendTo, CloseNothing, &bytes_, encoder);
    if (!out_) throw TXmlError(QStringLiteral("нет памяти для записи XML"));
  }
  ~TWriter() {
    if (out_) xmlOutputBufferClose(out_);
  }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  void Raw(const QByteArray& text) {
    if (!text.isEmpty()) xmlOutputBufferWrite(out_, static_cast<int>(text.size()), text.constData());
  }

  void Node(const xmlNode* n, int level) {
    if (n->type == XML_ATTRIBUTE_NODE) {
      Attribute(n);
    } else if (autoIndent_ && xmltree::IsBlockContainer(n)) {
      StartTag(n);
      for (const xmlNode* c = n->children; c; c = c->next) {
        NewLine(level + 1);
        Node(c, level + 1);
      }
      NewLine(level);
      Raw("</" + QualifiedName(n) + '>');
    } else {
      // Level and format 0 add no white space, and the encoding name lets libxml2 write characters
      // the encoding lacks as character references.
      xmlNodeDumpOutput(out_, doc_, const_cast<xmlNode*>(n), 0, 0, encodingName_.constData());
    }
  }

  void NewLine(int level) {
    QByteArray line("\n");
    for (int i = 0; i < level; ++i) line += indent_;
    Raw(line);
  }

  // Flushes and hands out the bytes; throws when the output failed.
  QByteArray Finish() {
    // out_ is cleared first so the destructor does not close the buffer a second time.
    xmlOutputBufferPtr out = std::exchange(out_, nullptr);
    // The error flag is read before closing, because closing frees the buffer.
    const int error = out->error;
    if (xmlOutputBufferClose(out) < 0 || error != 0)
      throw TXmlError(QStringLiteral("ошибка записи XML в кодировке %1").arg(QString::fromUtf8(encodingName_)));
    return std::move(bytes_);
  }

 private:
  void StartTag(const xmlNode* n) {
    QByteArray tag = '<' + QualifiedName(n);
    // Namespace declarations of the element come before its attributes.
    for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) {
      tag += " xmlns";
      if (ns->prefix) tag += ':' + QByteArray(reinterpret_cast<const char*>(ns->prefix));
      tag += "=\"" + EscapeAttribute(ns->href) + '"';
    }
    Raw(tag);
    for (const xmlAttr* a = n->properties; a; a = a->next) {
      Raw(" ");
      Attribute(reinterpret_cast<const xmlNode*>(a));
    }
    Raw(">");
  }

  void Attribute(const xmlNode* a) {
    QByteArray text = QualifiedName(a) + "=\"";
    for (const xmlNode* c = a->children; c; c = c->next) {
      if (c->type == XML_ENTITY_REF_NODE)
        text += '&' + QByteArray(reinterpret_cast<const char*>(c->name)) + ';';
      else
        text += EscapeAttribute(c->content);
    }
    Raw(text + '"');
  }

  xmlDoc* doc_;
  QByteArray encodingName_;
  QByteArray indent_;
  bool autoIndent_;
  QByteArray bytes_;
  xmlOutputBufferPtr out_ = nullptr;
};

}  // namespace

QByteArray TXmlSerializer::NodeUtf8(const xmlNode* node, const QByteArray& indent, bool autoIndent) {
  if (!node) return {};
  TWriter writer(node->doc, QByteArray(), indent, autoIndent);
  writer.Node(node, 0);
  return writer.Finish();
}

QByteArray TXmlSerializer::DocumentBytes(const xmlDoc* doc, const QByteArray& declaredEncoding,
                                         const QByteArray& outputEncoding, const QByteArray& indent, bool autoIndent) {
  TWriter writer(doc, outputEncoding, indent, autoIndent);
  // The declaration is built by hand; a document without a version declares 1.0.
  QByteArray declaration = "<?xml version=\"" + QByteArray(doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0") + '"';
  if (!declaredEncoding.isEmpty()) declaration += " encoding=\"" + declaredEncoding + '"';
  if (doc->standalone == 1) declaration += " standalone=\"yes\"";
  writer.Raw(declaration + "?>\n");
  for (const xmlNode* c = doc->children; c; c = c->next) {
    writer.Node(c, 0);
    writer.Raw("\n");
  }
  return writer.Finish();
}

}  // namespace shelvix
