#include "refdb/RefXmlReader.h"

#include "base/FileOps.h"
#include "xml/XmlSafety.h"

#include <QFile>
#include <limits>
#include <memory>

#include <libxml/xmlreader.h>

namespace shelvix {

namespace {

int ReadFromFile(void* file, char* buffer, int len) {
  const qint64 n = static_cast<QFile*>(file)->read(buffer, len);
  return n < 0 ? -1 : static_cast<int>(n);
}

int KeepFileOpen(void*) { return 0; }  // the QFile closes itself

QString Text(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

using TReaderPtr = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

// One node of the reader to the handler.
void Dispatch(xmlTextReaderPtr reader, TSaxHandler& handler) {
  switch (xmlTextReaderNodeType(reader)) {
    case XML_READER_TYPE_ELEMENT: {
      const QString name = Text(xmlTextReaderConstName(reader));
      handler.StartElement(name);
      if (xmlTextReaderIsEmptyElement(reader)) handler.EndElement(name);
      break;
    }
    case XML_READER_TYPE_END_ELEMENT: handler.EndElement(Text(xmlTextReaderConstName(reader))); break;
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: handler.Characters(Text(xmlTextReaderConstValue(reader))); break;
    case XML_READER_TYPE_ENTITY_REFERENCE:
      throw TXmlReadError(
          QStringLiteral("ссылка на сущность &") + Text(xmlTextReaderConstName(reader)) +
          QStringLiteral("; не поддерживается (строка %1)").arg(xmlTextReaderGetParserLineNumber(reader)));
    default: break;
  }
}

}  // namespace

void ReadXmlFile(const QString& fileName, TSaxHandler& handler) {
  // A pipe or device would never end (or never start): only regular files are read.
  if (const QString kind = WhyNotRegularFile(fileName); !kind.isEmpty())
    throw TXmlReadError(QStringLiteral("не могу открыть файл ") + fileName + QStringLiteral(": ") + kind);
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw TXmlReadError(QStringLiteral("не могу открыть файл ") + fileName + QStringLiteral(": ") + file.errorString());
  TXmlErrorTrap trap;
  TReaderPtr reader(xmlReaderForIO(ReadFromFile, KeepFileOpen, &file, nullptr, nullptr, SafeParseOptions()),
                    &xmlFreeTextReader);
  if (!reader) throw TXmlReadError(trap.Describe(QStringLiteral("не могу начать разбор файла ") + fileName));
  xmlTextReaderSetStructuredErrorHandler(reader.get(), &TXmlErrorTrap::Handler, &trap);
  int status;
  // The reader parses ahead of the nodes it hands out: the nodes before a fatal error
  // still come. Errors that are not fatal (namespaces) fail the file at its end.
  while ((status = xmlTextReaderRead(reader.get())) == 1) Dispatch(reader.get(), handler);
  if (status < 0 || trap.Count() > 0) throw TXmlReadError(trap.Describe(QStringLiteral("файл не является XML")));
}

}  // namespace shelvix
