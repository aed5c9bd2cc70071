/*
 * Reads a whole text file, lets DecodeText pick its encoding, then turns every CR LF and lone CR
 * into LF and splits the text at LF.
 */
#include "text/TextFileLines.h"

#include "text/Cp1251.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace shelvix {

namespace {

QString DecodeText(const QByteArray& data) {
  if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(data)) {
    QStringDecoder decoder(*bom);  // skips the byte-order mark
    return decoder(data);
  }
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8(data);
  // Any UTF-8 decoding error sends the whole file to Windows-1251, not just the bad part.
  if (!utf8.hasError()) return text;
  return FromCp1251(data);
}

}  // namespace

bool ReadTextFileLines(const QString& fileName, QStringList& lines, QString* error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
    return false;
  }
  QString text = DecodeText(file.readAll());
  // CR LF must become LF before lone CRs are replaced, or one line end would count as two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  lines = text.split(u'\n');
  // "a\nb\n" splits into "a", "b", "" and loses the last; an empty file gives one empty string,
  // which is removed, so the list ends up empty.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();  // the line end of the last line opens no new line
  return true;
}

}  // namespace shelvix
