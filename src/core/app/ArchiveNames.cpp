/*
 * Turns raw archive entry names into text and into a checked list of path parts for extraction.
 * DecodeArchiveName reads the bytes as strict UTF-8 and falls back to the IBM866 codec when they
 * are not valid UTF-8. SplitSafeArchivePath normalizes separators and rejects names that could
 * point outside the target folder. ReplaceUnsafeNameChars maps characters that are reserved on
 * some file systems to '_' or a single quote.
 */
#include "app/ArchiveNames.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace shelvix {
namespace {

// The limit applies to the UTF-8 byte length of a part, not to its character count.
constexpr int kMaxComponentBytes = 255;

}  // namespace

QString DecodeArchiveName(const QByteArray& raw) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(raw);
  // A stateless decoder flags any invalid byte sequence, and only then is the fallback tried.
  if (!utf8.hasError()) return text;
  QStringDecoder dos("IBM866", QStringDecoder::Flag::Stateless);
  if (dos.isValid()) return dos.decode(raw);
  return text;  // no CP866 codec in this Qt build: keep the UTF-8 reading with replacements
}

bool SplitSafeArchivePath(const QString& name, QStringList* components, QString* why) {
  auto reject = [why](const char* reason) {
    if (why) *why = QString::fromUtf8(reason);
    return false;
  };
  QString path = name;
  while (path.endsWith(QChar(0))) path.chop(1);
  if (path.contains(QChar(0))) return reject("NUL character in the name");
  // Backslashes become separators before the checks, so "\\etc" counts as absolute.
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty()) return reject("empty name");
  if (path.startsWith(QLatin1Char('/'))) return reject("absolute path");
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (drive.match(path).hasMatch()) return reject("drive letter in front");
  QStringList parts;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    // Parts from "a//b" or "./a/" are dropped, so the latter gives just ["a"].
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) return reject("\"..\" in the path");
    if (part.toUtf8().size() > kMaxComponentBytes) return reject("name part longer than 255 bytes");
    parts << part;
  }
  // A name made only of "." parts, such as "./.", ends up here.
  if (parts.isEmpty()) return reject("empty name");
  if (components) *components = parts;
  return true;
}

QString ReplaceUnsafeNameChars(const QString& name) {
  QString result = name;
  for (QChar ch : {QLatin1Char('?'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('|'),
                   QLatin1Char('>'), QLatin1Char('<')})
    result.replace(ch, QLatin1Char('_'));
  result.replace(QLatin1Char('"'), QLatin1Char('\''));
  return result;
}

}  // namespace shelvix
