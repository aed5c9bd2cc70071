/*
 * Turns stored archive item names into paths the extractor can use. It decodes raw name bytes as
 * UTF-8 and falls back to CP866, brings separators and empty or "." components to one spelling,
 * and checks a path component by component before splitting it for writing. Overlong names are
 * found and shortened per component, with every length measured in UTF-8 bytes against
 * kMaxNameBytes.
 */
#include "archive/ArchiveNames.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace shelvix {
namespace {

// A shortened name keeps this many bytes free for a number (".12345").
constexpr int kNumberRoom = 16;
// An extension longer than this is dropped, and the whole name is then cut as the stem.
constexpr int kMaxExtensionBytes = 16;

qsizetype Utf8Size(QStringView text) { return text.toUtf8().size(); }

// The longest start of text that takes at most `bytes` bytes of UTF-8, not cutting a
// character made of two UTF-16 units.
QString Utf8Prefix(const QString& text, qsizetype bytes) {
  // Walks one character at a time, with a surrogate pair counted as one character, so the cut
  // never splits it; for "aé" with 2 bytes, "a" takes 1 byte and "é" would bring the total to 3,
  // so the result is "a".
  qsizetype used = 0, end = 0;
  while (end < text.size()) {
    const qsizetype units = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    const qsizetype size = Utf8Size(QStringView(text).mid(end, units));
    if (used + size > bytes) break;
    used += size;
    end += units;
  }
  return text.left(end);
}

QString ShortenName(const QString& name) {
  if (Utf8Size(name) <= kMaxNameBytes) return name;
  // dot > 0 ignores a leading dot, so ".hidden" has no extension; a 300-byte ASCII name ending in
  // ".fb2" gets a stem of 255 - 16 - 4 = 235 bytes, and the result is 239 bytes.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString extension = dot > 0 ? name.mid(dot) : QString();
  if (Utf8Size(extension) > kMaxExtensionBytes) extension.clear();
  const QString stem = extension.isEmpty() ? name : name.left(dot);
  return Utf8Prefix(stem, kMaxNameBytes - kNumberRoom - Utf8Size(extension)) + extension;
}

}  // namespace

bool HasOverlongName(const QString& path) {
  QString p = path;
  // Backslashes count as separators here, as in SplitSafeArchivePath, so both functions see the
  // same components.
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  for (const QString& part : p.split(QLatin1Char('/')))
    if (Utf8Size(part) > kMaxNameBytes) return true;
  return false;
}

QString ShortenOverlongNames(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList parts = p.split(QLatin1Char('/'));
  for (QString& part : parts) part = ShortenName(part);
  return parts.join(QLatin1Char('/'));
}

QString DecodeArchiveName(const QByteArray& raw) {
  // A stateless decoder makes hasError describe this one name only.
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
  // Matched after the backslash replacement, so "C:\x" and "C:x" are both refused.
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (drive.match(path).hasMatch()) return reject("имя диска в начале");
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) return reject("\"..\" в пути");
    if (part.toUtf8().size() > kMaxNameBytes) return reject("часть пути длиннее 255 байт");
    parts << part;
  }
  // A path made only of separators and "." components, such as "./", is rejected here.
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
