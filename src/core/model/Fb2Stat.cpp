/*
 * Counts text and binary lengths from a stream of element start, element end and character events.
 * The events come either from libxml2's text reader over the serialized document or from a walk of
 * a loaded tree. Both sources pass qualified names and UTF-8 chunks, and both report an empty
 * element as a start followed at once by an end, so the body and binary depth counters stay
 * balanced. The handler only counts; the sources decide when a measurement fails.
 */
#include "model/Fb2Stat.h"

#include "xml/XmlDocument.h"
#include "xml/XmlSafety.h"

#include <limits>
#include <memory>

#include <libxml/xmlreader.h>

namespace shelvix {

TFb2StatHandler::TFb2StatHandler(bool aDoUTFDecoding) : FDoUTFDecoding(aDoUTFDecoding) {}

void TFb2StatHandler::startElement(QByteArrayView qualifiedName) {
  // Depth counters are used rather than flags, so nested bodies or binaries still count as inside
  // until the outermost one ends.
  if (qualifiedName == "body") ++FBodyCnt;
  else if (qualifiedName == "binary") ++FBinaryCnt;
}

void TFb2StatHandler::endElement(QByteArrayView qualifiedName) {
  if (qualifiedName == "body") --FBodyCnt;
  else if (qualifiedName == "binary") --FBinaryCnt;
}

void TFb2StatHandler::characters(QByteArrayView utf8Chunk) {
  // Blanks and control characters are all below 0x21, so trimming works on the bytes.
  qsizetype begin = 0;
  qsizetype end = utf8Chunk.size();
  while (begin < end && static_cast<unsigned char>(utf8Chunk[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(utf8Chunk[end - 1]) <= 0x20) --end;
  int length = 0;
  for (qsizetype i = begin; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(utf8Chunk[i]);
    // Continuation bytes (10xxxxxx) are skipped, and a four-byte lead byte (0xF0 and above) adds a
    // second unit for the surrogate pair.
    if ((byte & 0xC0) != 0x80) ++length;  // one UTF-16 unit per character start...
    if (byte >= 0xF0) ++length;           // ...two for characters beyond the BMP
  }
  // Worked example: "Привет" is 12 bytes with 6 lead bytes, so length is 6 and n is 7; a chunk of
  // only blanks adds nothing.
  const int n = length + (length != 0 ? 1 : 0);
  // Inside a body, text counts as text even when it is also inside a binary; outside both, it is
  // not counted at all.
  if (FBodyCnt > 0) TextLen += n;
  else if (FBinaryCnt > 0) BinaryLen += n;
}

TFb2Stat GetFb2Stat(const QString& xml, bool aDoUTFDecoding) { return GetFb2Stat(xml.toUtf8(), aDoUTFDecoding); }

TFb2Stat GetFb2Stat(const QByteArray& utf8Xml, bool aDoUTFDecoding) {
  TFb2Stat result;
  // xmlReaderForMemory takes an int size, so larger input is refused with (-1, -1).
  if (utf8Xml.size() > std::numeric_limits<int>::max()) return result;
  TXmlErrorTrap trap;
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
      xmlReaderForMemory(utf8Xml.constData(), static_cast<int>(utf8Xml.size()), nullptr, "UTF-8",
                         SafeParseOptions() | XML_PARSE_IGNORE_ENC),
      &xmlFreeTextReader);
  if (!reader) return result;
  // Errors go to the trap instead of libxml2's default output; any recorded error fails the
  // measurement below.
  xmlTextReaderSetStructuredErrorHandler(reader.get(), &TXmlErrorTrap::Handler, &trap);
  TFb2StatHandler handler(aDoUTFDecoding);
  auto text = [](const xmlChar* s) { return QByteArrayView(reinterpret_cast<const char*>(s)); };
  int status;
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    switch (xmlTextReaderNodeType(reader.get())) {
      case XML_READER_TYPE_ELEMENT: {
        const QByteArrayView name = text(xmlTextReaderConstName(reader.get()));
        handler.startElement(name);
        // The reader gives no end event for an empty element, so one is sent here.
        if (xmlTextReaderIsEmptyElement(reader.get())) handler.endElement(name);
        break;
      }
      case XML_READER_TYPE_END_ELEMENT: handler.endElement(text(xmlTextReaderConstName(reader.get()))); break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        // Whitespace nodes also reach the handler, but they trim to nothing and add zero.
        handler.characters(text(xmlTextReaderConstValue(reader.get())));
        break;
      default: break;
    }
  }
  // xmlTextReaderRead ends with 0 at the end of the document and -1 on a read error; a read error
  // or any trapped error gives (-1, -1).
  if (status != 0 || trap.Count() > 0) return result;
  return {handler.TextLen, handler.BinaryLen};
}

TFb2Stat GetFb2Stat(const TXmlDocument& doc, bool aDoUTFDecoding) {
  TFb2StatHandler handler(aDoUTFDecoding);
  xmlNodePtr root = doc.DocumentElement().Raw();
  // A document without a root element gives the default (-1, -1).
  if (!root) return {};
  auto qualifiedName = [](xmlNodePtr node) {
    QByteArray name(reinterpret_cast<const char*>(node->name));
    // The prefix is added so that names match the qualified names the text reader reports.
    if (node->ns && node->ns->prefix) name = reinterpret_cast<const char*>(node->ns->prefix) + QByteArray(":") + name;
    return name;
  };
  // Depth first without recursion: a hostile book may nest deeply.
  xmlNodePtr node = root;
  handler.startElement(qualifiedName(root));
  while (node) {
    // An element with children is entered at its first child before its siblings are visited.
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
    } else {
      // The walk climbs while the node is the last of its siblings, closing each parent element on
      // the way; reaching the root ends the walk.
      while (node != root && !node->next) {
        node = node->parent;
        handler.endElement(qualifiedName(node));
      }
      if (node == root) break;
      node = node->next;
    }
    switch (node->type) {
      case XML_ELEMENT_NODE:
        handler.startElement(qualifiedName(node));
        // A childless element is closed at once, as the reader does for an empty element; an
        // element with children is closed when the climb passes it.
        if (!node->children) handler.endElement(qualifiedName(node));
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content) handler.characters(QByteArrayView(reinterpret_cast<const char*>(node->content)));
        break;
      // Comments, processing instructions and the other node types add nothing.
      default: break;
    }
  }
  return {handler.TextLen, handler.BinaryLen};
}

}  // namespace shelvix
