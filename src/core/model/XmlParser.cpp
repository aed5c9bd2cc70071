/*
 * Parses XML with libxml2, either from a Qt device or from UTF-8 bytes, and reads the encoding
 * named in an XML declaration. Both parse paths make a fresh context, use the shared safe options
 * and hand the result to Checked. Checked either returns a document, which the caller must free,
 * or throws TXmlError.
 */
#include "model/XmlParser.h"

#include "model/XmlDocument.h"
#include "model/XmlSafety.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <memory>

#include <libxml/parser.h>

namespace shelvix::xmlparser {
namespace {

using TParserContext = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

TParserContext NewContext() {
  TParserContext ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
  if (!ctxt) throw TXmlError(QStringLiteral("нет памяти для разбора XML"));
  return ctxt;
}

int ReadDevice(void* device, char* buffer, int len) {
  const qint64 n = static_cast<QIODevice*>(device)->read(buffer, len);
  // A negative count tells libxml2 that the read failed; zero marks the end of the data.
  return n < 0 ? -1 : static_cast<int>(n);
}

// The device belongs to the caller, so the close callback leaves it open.
int CloseNothing(void*) { return 0; }

// The parse result, or TXmlError: libxml2 keeps namespace errors apart from
// well-formedness, but a book with an undeclared prefix is as unreadable.
xmlDocPtr Checked(xmlDocPtr doc, const xmlParserCtxt& ctxt, const TXmlErrorTrap& trap, const QString& name) {
  if (doc && ctxt.wellFormed && ctxt.nsWellFormed && trap.Count() == 0) return doc;
  // The document is freed before the throw, so a rejected parse leaks nothing.
  xmlFreeDoc(doc);
  throw TXmlError(trap.Describe(QStringLiteral("%1 не разобран как XML").arg(name)));
}

}  // namespace

xmlDocPtr ParseDevice(QIODevice& device, const QString& name) {
  TXmlErrorTrap trap;
  TParserContext ctxt = NewContext();
  const QByteArray url = QFile::encodeName(name);
  xmlDocPtr doc = xmlCtxtReadIO(ctxt.get(), ReadDevice, CloseNothing, &device, url.constData(), nullptr,
                                SafeParseOptions());
  return Checked(doc, *ctxt, trap, name);
}

xmlDocPtr ParseUtf8Text(const QByteArray& utf8) {
  TXmlErrorTrap trap;
  TParserContext ctxt = NewContext();
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                    SafeParseOptions() | XML_PARSE_IGNORE_ENC);
  return Checked(doc, *ctxt, trap, QStringLiteral("текст XML"));
}

QString DeclaredEncoding(const QByteArray& utf8) {
  static const QRegularExpression declaration(
      QStringLiteral("^\\x{FEFF}?<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
  const QRegularExpressionMatch m = declaration.match(QString::fromUtf8(utf8.left(512)));
  return m.hasMatch() ? m.captured(2) : QString();
}

}  // namespace shelvix::xmlparser
