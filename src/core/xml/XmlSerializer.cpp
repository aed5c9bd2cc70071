#include "xml/XmlSerializer.h"

#include "xml/XmlDocument.h"
#include "xml/XmlTree.h"

#include "text/Util.h"

#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <libxml/chvalid.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

namespace shelvix {
namespace {

using xmltree::QualifiedName;

bool IsUtf8Name(const QByteArray& encoding) {
  const QByteArray upper = encoding.toUpper();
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
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out += static_cast<char>(*p);
    }
  }
  return out;
}

// The handler converting UTF-8 into encoding; null for UTF-8. Throws when there is none.
xmlCharEncodingHandlerPtr Encoder(const QByteArray& encoding) {
  if (IsUtf8Name(encoding)) return nullptr;
  xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler(encoding.constData());
  if (!encoder) throw TXmlError(QStringLiteral("кодировка %1 не поддерживается").arg(QString::fromUtf8(encoding)));
  return encoder;
}

// How elements written one child per line spell their start tags: with the program's
// own escaping (the text of Xml(), of validation and of plain saves), or the way
// libxml2 writes every other element (formatted saves, which must read back as written).
enum class TStartTags { Program, Libxml };

// Writes nodes into a libxml2 output buffer that collects the bytes or hands them to a
// device as they come.
class TWriter {
 public:
  TWriter(const xmlDoc* doc, const QByteArray& outputEncoding, const QByteArray& indent, bool autoIndent,
          TStartTags tags = TStartTags::Program, QIODevice* device = nullptr)
      : doc_(const_cast<xmlDoc*>(doc)),
        encodingName_(IsUtf8Name(outputEncoding) ? QByteArrayLiteral("UTF-8") : outputEncoding),
        indent_(indent),
        autoIndent_(autoIndent),
        tags_(tags),
        device_(device) {
    out_ = xmlOutputBufferCreateIO(&TWriter::Sink, CloseNothing, this, Encoder(outputEncoding));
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
  void Raw(const char* text, size_t len) { xmlOutputBufferWrite(out_, static_cast<int>(len), text); }
  void Raw(const xmlChar* text) { xmlOutputBufferWriteString(out_, reinterpret_cast<const char*>(text)); }

  void Node(const xmlNode* n, int level) {
    if (n->type == XML_ATTRIBUTE_NODE) {
      Raw(Attribute(n));
    } else if (autoIndent_ && xmltree::IsBlockContainer(n)) {
      StartTag(n);
      for (const xmlNode* c = n->children; c; c = c->next) {
        NewLine(level + 1);
        Node(c, level + 1);
      }
      NewLine(level);
      EndTag(n);
    } else {
      Content(n);
    }
  }

  void NewLine(int level) {
    QByteArray line("\n");
    for (int i = 0; i < level; ++i) line += indent_;
    Raw(line);
  }

  // Flushes and hands out the collected bytes (none when writing to a device); throws
  // TXmlWriteError when the device refused bytes, TXmlError when the output failed
  // otherwise.
  QByteArray Finish() {
    xmlOutputBufferPtr out = std::exchange(out_, nullptr);
    const int error = out->error;
    const bool closed = xmlOutputBufferClose(out) >= 0;
    if (deviceFailed_) throw TXmlWriteError(deviceError_);
    if (!closed || error != 0)
      throw TXmlError(QStringLiteral("ошибка записи XML в кодировке %1").arg(QString::fromUtf8(encodingName_)));
    return std::move(bytes_);
  }

 private:
  static int Sink(void* writer, const char* buffer, int len) {
    return static_cast<TWriter*>(writer)->Take(buffer, len);
  }
  static int CloseNothing(void*) { return 0; }

  int Take(const char* buffer, int len) {
    if (!device_) {
      bytes_.append(buffer, len);
      return len;
    }
    errno = 0;
    if (device_->write(buffer, len) == len) return len;
    // A file takes part of the bytes and then reports no error at all: the write call
    // that took nothing more left its reason (a full disk) in errno.
    if (!deviceFailed_) {
      const auto* file = qobject_cast<const QFileDevice*>(device_);
      deviceError_ = errno != 0 ? SystemErrorText(errno)
                     : file && file->error() != QFileDevice::NoError ? file->errorString()
                                                                      : QStringLiteral("записаны не все данные");
    }
    deviceFailed_ = true;
    return -1;
  }

  // A node (namespace declarations and attributes included) as libxml2 writes it.
  void Dump(const void* n) {
    xmlNodeDumpOutput(out_, doc_, static_cast<xmlNodePtr>(const_cast<void*>(n)), 0, 0, encodingName_.constData());
  }

  // A node and its subtree exactly as libxml2 writes them without formatting; elements
  // and text are written here, because libxml2 escapes text a byte at a time, which
  // was most of the cost of a save.
  void Content(const xmlNode* n) {
    if (n->type == XML_ELEMENT_NODE) Element(n);
    else if (n->type == XML_TEXT_NODE && n->name != xmlStringTextNoenc) Text(n->content);
    else Dump(n);
  }

  void Element(const xmlNode* n) {
    Raw("<", 1);
    Name(n);
    for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) Dump(ns);
    for (const xmlAttr* a = n->properties; a; a = a->next) LibxmlAttribute(a);
    if (!n->children) {
      Raw("/>", 2);
      return;
    }
    Raw(">", 1);
    for (const xmlNode* c = n->children; c; c = c->next) Content(c);
    EndTag(n);
  }

  // "prefix:name" of an element or attribute.
  void Name(const xmlNode* n) {
    if (n->ns && n->ns->prefix) {
      Raw(n->ns->prefix);
      Raw(":", 1);
    }
    Raw(n->name);
  }

  void EndTag(const xmlNode* n) {
    Raw("</", 2);
    Name(n);
    Raw(">", 1);
  }

  // An attribute with its leading blank, as libxml2 writes it.
  void LibxmlAttribute(const xmlAttr* a) {
    Raw(" ", 1);
    Name(reinterpret_cast<const xmlNode*>(a));
    Raw("=\"", 2);
    for (const xmlNode* c = a->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE) {
        AttributeText(c->content, a->doc && a->doc->encoding);
      } else if (c->type == XML_ENTITY_REF_NODE) {
        Raw("&", 1);
        Raw(c->name);
        Raw(";", 1);
      }
    }
    Raw("\"", 1);
  }

  // An attribute value escaped as libxml2 escapes it. Without a declared encoding it
  // writes every character past ASCII as a hexadecimal character reference, and a
  // byte that does not start a character as a reference of its own.
  void AttributeText(const xmlChar* text, bool encodingDeclared) {
    if (!text) return;
    const xmlChar* plain = text;
    const xmlChar* p = text;
    const auto flushPlain = [&] {
      if (p != plain) Raw(reinterpret_cast<const char*>(plain), p - plain);
    };
    while (*p) {
      const char* escaped = nullptr;
      switch (*p) {
        case '\n': escaped = "&#10;"; break;
        case '\r': escaped = "&#13;"; break;
        case '\t': escaped = "&#9;"; break;
        case '"': escaped = "&quot;"; break;
        case '<': escaped = "&lt;"; break;
        case '>': escaped = "&gt;"; break;
        case '&': escaped = "&amp;"; break;
        default: break;
      }
      if (escaped) {
        flushPlain();
        Raw(escaped, std::strlen(escaped));
        plain = ++p;
      } else if (*p >= 0x80 && p[1] != 0 && !encodingDeclared) {
        flushPlain();
        p += HexReference(p);
        plain = p;
      } else {
        ++p;
      }
    }
    flushPlain();
  }

  // The character at p (UTF-8, at least two bytes left) as "&#xHEX;"; the bytes used.
  int HexReference(const xmlChar* p) {
    int value = p[0];
    int length = 1;
    if (p[0] >= 0xC0 && p[0] < 0xE0) {
      value = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      length = 2;
    } else if (p[0] >= 0xE0 && p[0] < 0xF0 && p[2] != 0) {
      value = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      length = 3;
    } else if (p[0] >= 0xF0 && p[0] < 0xF8 && p[2] != 0 && p[3] != 0) {
      value = ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      length = 4;
    }
    if (length == 1 || !xmlIsCharQ(value)) {
      value = p[0];  // not a character: the byte alone
      length = 1;
    }
    char reference[16];
    Raw(reference, std::snprintf(reference, sizeof reference, "&#x%X;", value));
    return length;
  }

  // Character data with what libxml2 escapes in it ("<", ">", "&", CR); characters the
  // output encoding lacks become character references on the way out.
  void Text(const xmlChar* content) {
    if (!content) return;
    const char* p = reinterpret_cast<const char*>(content);
    for (;;) {
      const size_t plain = std::strcspn(p, "<>&\r");
      if (plain > 0) xmlOutputBufferWrite(out_, static_cast<int>(plain), p);
      p += plain;
      switch (*p) {
        case '\0': return;
        case '<': xmlOutputBufferWrite(out_, 4, "&lt;"); break;
        case '>': xmlOutputBufferWrite(out_, 4, "&gt;"); break;
        case '&': xmlOutputBufferWrite(out_, 5, "&amp;"); break;
        default: xmlOutputBufferWrite(out_, 5, "&#13;"); break;
      }
      ++p;
    }
  }

  void StartTag(const xmlNode* n) {
    Raw("<", 1);
    Name(n);
    for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) {
      if (tags_ == TStartTags::Libxml) {
        Dump(ns);
        continue;
      }
      QByteArray declaration(" xmlns");
      if (ns->prefix) declaration += ':' + QByteArray(reinterpret_cast<const char*>(ns->prefix));
      Raw(declaration + "=\"" + EscapeAttribute(ns->href) + '"');
    }
    for (const xmlAttr* a = n->properties; a; a = a->next) {
      if (tags_ == TStartTags::Libxml) LibxmlAttribute(a);
      else Raw(' ' + Attribute(reinterpret_cast<const xmlNode*>(a)));
    }
    Raw(">", 1);
  }

  static QByteArray Attribute(const xmlNode* a) {
    QByteArray text = QualifiedName(a) + "=\"";
    for (const xmlNode* c = a->children; c; c = c->next) {
      if (c->type == XML_ENTITY_REF_NODE) text += '&' + QByteArray(reinterpret_cast<const char*>(c->name)) + ';';
      else text += EscapeAttribute(c->content);
    }
    return text + '"';
  }

  xmlDoc* doc_;
  QByteArray encodingName_;
  QByteArray indent_;
  bool autoIndent_;
  TStartTags tags_;
  QIODevice* device_;
  bool deviceFailed_ = false;
  QString deviceError_;  // why the device refused bytes
  QByteArray bytes_;
  xmlOutputBufferPtr out_ = nullptr;
};

// "<?xml version=… encoding=…?>" and a line break.
QByteArray Declaration(const char* version, const QByteArray& encoding, bool standalone) {
  QByteArray declaration = "<?xml version=\"" + QByteArray(version) + '"';
  if (!encoding.isEmpty()) declaration += " encoding=\"" + encoding + '"';
  if (standalone) declaration += " standalone=\"yes\"";
  return declaration + "?>\n";
}

void WriteTopLevel(TWriter& writer, const xmlDoc* doc, const QByteArray& declaredEncoding) {
  writer.Raw(Declaration(doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0", declaredEncoding,
                         doc->standalone == 1));
  for (const xmlNode* c = doc->children; c; c = c->next) {
    writer.Node(c, 0);
    writer.Raw("\n");
  }
}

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
  WriteTopLevel(writer, doc, declaredEncoding);
  return writer.Finish();
}

void TXmlSerializer::RequireEncoding(const QByteArray& encoding) {
  if (xmlCharEncodingHandlerPtr encoder = Encoder(encoding)) xmlCharEncCloseFunc(encoder);
}

void TXmlSerializer::WriteDocument(const xmlDoc* doc, const QByteArray& encoding, const QByteArray& indent,
                                   bool autoIndent, QIODevice& device) {
  TWriter writer(doc, encoding, indent, autoIndent, TStartTags::Program, &device);
  WriteTopLevel(writer, doc, encoding);
  writer.Finish();
}

void TXmlSerializer::WriteFormatted(const xmlDoc* doc, const QByteArray& encoding, const QByteArray& indent,
                                    bool autoIndent, QIODevice& device) {
  TWriter writer(doc, encoding, indent, autoIndent, TStartTags::Libxml, &device);
  writer.Raw(Declaration("1.0", encoding, false));
  writer.Node(xmlDocGetRootElement(const_cast<xmlDoc*>(doc)), 0);
  writer.Raw("\n");
  writer.Finish();
}

}  // namespace shelvix
