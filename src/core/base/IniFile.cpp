/*
 * Keeps an INI file as its list of text lines, so a save changes only the edited lines and keeps
 * comments, order, the byte-order mark and the line ending. A lazily built cache (info_)
 * classifies each line as section, key, blank or other. Find locates a key's lines and the
 * insertion point of its section; Value reads the key's last occurrence, and SetValue rewrites its
 * first and deletes the rest. Save writes through QSaveFile and skips writing when the bytes are
 * unchanged.
 */
#include "base/IniFile.h"

#include "base/FileOps.h"
#include "text/Util.h"

#include <sys/stat.h>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace shelvix {

namespace {

// The UTF-8 byte-order mark, removed on load and written back on save when the file had it.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The name of a "[SECTION]" line, or nothing for other lines.
std::optional<QString> SectionName(const QString& line) {
  const QString t = line.trimmed();
  // "[DATABASE]" gives "DATABASE" and "[ x ]" gives "x"; "[]" gives an empty name.
  if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return std::nullopt;
  return t.mid(1, t.size() - 2).trimmed();
}

bool IsComment(const QString& trimmed) {
  return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// The key of a "key=value" line, or nothing for other lines.
std::optional<QString> KeyName(const QString& line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || IsComment(t)) return std::nullopt;
  // The first "=" is searched in the untrimmed line and the part before it is trimmed, so " Path =
  // a=b" has the key "Path" and a value that may contain "=".
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return std::nullopt;
  return line.left(eq).trimmed();
}

// Section and key names match case-insensitively.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {
  const QFileInfo info(fileName_);
  // A missing file leaves no lines and read_ false, so a later Save always writes.
  if (!info.exists()) return;
  // Any existing path that is not a file is remembered, so that Save refuses to write it.
  if (!info.isFile()) {
    notRegular_ = true;
    return;
  }
  QFile f(fileName_);
  if (!f.open(QIODevice::ReadOnly)) return;
  QByteArray bytes = f.readAll();
  // read_ is set only after an error-free readAll; only then does Save compare against readBytes_.
  read_ = f.error() == QFileDevice::NoError;
  readBytes_ = bytes;
  if (bytes.startsWith(kUtf8Bom)) {
    byteOrderMark_ = true;
    bytes.remove(0, kUtf8Bom.size());
  }
  const qsizetype firstLf = bytes.indexOf('\n');
  // The line ending is taken from the first line alone and reused for every line on save.
  if (firstLf > 0 && bytes.at(firstLf - 1) == '\r') lineEnd_ = QStringLiteral("\r\n");
  lines_ = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  for (QString& line : lines_)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  // "a=1\n" splits into "a=1" and "", and the empty last entry is dropped. Save then ends every
  // line, so a file without a final line end gains one.
  if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();  // the final line end
}

TIniFile::TLineInfo TIniFile::InfoOf(const QString& line) {
  if (auto name = SectionName(line)) return {TLineInfo::Section, std::move(*name)};
  if (auto name = KeyName(line)) return {TLineInfo::Key, std::move(*name)};
  return {line.trimmed().isEmpty() ? TLineInfo::Blank : TLineInfo::Other, QString()};
}

const std::vector<TIniFile::TLineInfo>& TIniFile::Lines() const {
  // The cache is rebuilt when its size differs from the line count. SetValue keeps it in step when
  // it replaces or removes lines and clears it when it inserts.
  if (info_.size() != static_cast<std::size_t>(lines_.size())) {
    info_.clear();
    info_.reserve(static_cast<std::size_t>(lines_.size()));
    for (const QString& line : lines_) info_.push_back(InfoOf(line));
  }
  return info_;
}

TIniFile::TKeyLines TIniFile::Find(const QString& section, const QString& key) const {
  TKeyLines found;
  // An empty section means the keys before the first header, and sectionEnd 0 puts a new key at
  // the top.
  bool inSection = section.isEmpty();  // keys before the first section header
  bool firstOccurrence = inSection;
  if (inSection) found.sectionEnd = 0;
  const std::vector<TLineInfo>& info = Lines();
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const TLineInfo& line = info[static_cast<std::size_t>(i)];
    if (line.kind == TLineInfo::Section) {
      inSection = !section.isEmpty() && SameName(line.name, section);
      // Every header of the section's name is searched for the key, but only the first one's end
      // is the insertion point for a new key.
      firstOccurrence = inSection && found.sectionEnd < 0;
      if (firstOccurrence) found.sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    // sectionEnd follows the last non-blank line of the section's first occurrence, so a new key
    // goes before trailing blank lines. For example, with [A] at 0, x=1 at 1 and a blank line at
    // 2, sectionEnd is 2.
    if (firstOccurrence && line.kind != TLineInfo::Blank) found.sectionEnd = i + 1;
    // The key's lines from all occurrences are collected in ascending order.
    if (line.kind == TLineInfo::Key && SameName(line.name, key)) found.lines.append(i);
  }
  return found;
}

bool TIniFile::Contains(const QString& section, const QString& key) const {
  return !Find(section, key).lines.isEmpty();
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const {
  const TKeyLines found = Find(section, key);
  if (found.lines.isEmpty()) return std::nullopt;
  // When a key appears more than once, its last line is the value read.
  const QString& line = lines_.at(found.lines.last());
  return ParseValue(line.mid(line.indexOf(QLatin1Char('=')) + 1));
}

QString TIniFile::Value(const QString& section, const QString& key, const QString& def) const {
  return Value(section, key).value_or(def);
}

void TIniFile::SetValue(const QString& section, const QString& key, const QString& value) {
  const QString text = key + QLatin1Char('=') + FormatValue(value);
  const TKeyLines found = Find(section, key);
  if (!found.lines.isEmpty()) {
    lines_[found.lines.first()] = text;
    // info_ can be indexed here because Find has just made it match lines_.
    info_[static_cast<std::size_t>(found.lines.first())] = InfoOf(text);
    // The key keeps its first place; its later lines go, so the file says one thing.
    for (qsizetype i = found.lines.size() - 1; i > 0; --i) {
      lines_.removeAt(found.lines.at(i));
      info_.erase(info_.begin() + found.lines.at(i));
    }
    return;
  }
  info_.clear();  // lines are added: worked out again when next needed
  // A known section gets the line at its end; otherwise a new section is appended at the file's
  // end.
  if (found.sectionEnd >= 0) {
    lines_.insert(found.sectionEnd, text);
    return;
  }
  // A blank line separates the new section only when the last line is not blank already.
  if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_.append(QString());
  lines_.append(QLatin1Char('[') + section + QLatin1Char(']'));
  lines_.append(text);
}

bool TIniFile::Save(QString* error) const {
  auto fail = [&](const QString& reason) {
    if (error) *error = QStringLiteral("Не могу записать файл ") + fileName_ + QStringLiteral(": ") + reason;
    return false;
  };
  // An existing non-regular target (links followed) is refused, as is one found non-regular when
  // loaded.
  if (const QString kind = WhyNotRegularFile(fileName_); !kind.isEmpty()) return fail(kind);
  if (notRegular_) return fail(QStringLiteral("это не обычный файл"));
  QByteArray bytes;
  if (byteOrderMark_) bytes += kUtf8Bom;
  const QByteArray end = lineEnd_.toLatin1();
  for (const QString& line : lines_) bytes += line.toUtf8() + end;
  // Unchanged bytes on a file that is still regular mean no write, so the file and its times stay
  // untouched.
  if (read_ && bytes == readBytes_ && QFileInfo(fileName_).isFile()) return true;  // nothing changed
  QSaveFile f(fileName_);
  errno = 0;  // the system's reason of a failure below, said in Russian
  if (!f.open(QIODevice::WriteOnly)) return fail(FileErrorText(f));
  // The buffer's flush is checked here: QSaveFile::commit would not see it fail.
  errno = 0;
  // The data is flushed here so a write failure is caught and the temporary file dropped.
  if (f.write(bytes) != bytes.size() || !f.flush()) {
    const QString reason = FileErrorText(f);
    f.cancelWriting();
    return fail(reason);
  }
  // A file that holds the database password is its owner's alone.
  if (Contains(QStringLiteral("DATABASE"), QStringLiteral("Password")) && ::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0) {
    const QString reason = SystemErrorText(errno);
    f.cancelWriting();
    return fail(reason);
  }
  errno = 0;
  // commit replaces the target with the temporary file; on failure the old file remains.
  if (!f.commit()) return fail(FileErrorText(f));
  return true;
}

QString TIniFile::ParseValue(const QString& text) {
  QString v = text.trimmed();
  // Only one pair of enclosing quotes is removed and the text inside is kept as is: "\" a \""
  // gives " a ".
  if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
  return v;
}

QString TIniFile::FormatValue(const QString& value) {
  // A line end cannot be part of a value: it becomes a blank.
  QString v = value;
  v.replace(QLatin1String("\r\n"), QLatin1String(" "));
  v.replace(QLatin1Char('\r'), QLatin1Char(' '));
  v.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const bool enclosed = v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'));
  // A value is quoted when it has outer whitespace or is itself enclosed in quotes, so that
  // ParseValue returns it unchanged: "x" with its quotes is stored as ""x"" and parsed back to
  // "x".
  if (v != v.trimmed() || enclosed) return QLatin1Char('"') + v + QLatin1Char('"');
  return v;
}

}  // namespace shelvix
