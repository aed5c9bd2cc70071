#include "archive/ArchiveNames.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace shelvix {
namespace {

constexpr int kMaxComponentBytes = 255;

}  // namespace

QString DecodeArchiveName(const QByteArray& raw) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(raw);
  if (!utf8.hasError()) return text;
  QStringDecoder dos("IBM866", QStringDecoder::Flag::Stateless);
  if (dos.isValid()) return dos.decode(raw);
  return text;  // no CP866 codec in this Qt build: keep the UTF-8 reading with replacements
}

QString NormalizeArchivePath(const QString& name) {
  QString path = name;
  while (path.endsWith(QChar(0))) path.chop(1);
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/')))
    if (!part.isEmpty() && part != QLatin1String(".")) parts << part;
  const QString joined = parts.join(QLatin1Char('/'));
  return path.startsWith(QLatin1Char('/')) ? QLatin1Char('/') + joined : joined;
}

bool SplitSafeArchivePath(const QString& name, QStringList* components, QString* why) {
  auto reject = [why](const char* reason) {
    if (why) *why = QString::fromUtf8(reason);
    return false;
  };
  QString path = name;
  while (path.endsWith(QChar(0))) path.chop(1);
  if (path.contains(QChar(0))) return reject("символ NUL в имени");
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty()) return reject("пустое имя");
  if (path.startsWith(QLatin1Char('/'))) return reject("абсолютный путь");
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (drive.match(path).hasMatch()) return reject("имя диска в начале");
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) return reject("\"..\" в пути");
    if (part.toUtf8().size() > kMaxComponentBytes) return reject("часть пути длиннее 255 байт");
    parts << part;
  }
  if (parts.isEmpty()) return reject("пустое имя");
  if (components) *components = parts;
  return true;
}

QString ReplaceUnsafeNameChars(const QString& name) {
  QString result = name;
  for (QChar ch :
       {QLatin1Char('?'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('|'), QLatin1Char('>'), QLatin1Char('<')})
    result.replace(ch, QLatin1Char('_'));
  result.replace(QLatin1Char('"'), QLatin1Char('\''));
  return result;
}

}  // namespace shelvix
