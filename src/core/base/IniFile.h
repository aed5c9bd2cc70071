#pragma once
// Settings files as plain text: "[SECTION]" lines and "key=value" lines. A value is the
// text after the first "=" to the end of its line, trimmed; a value wholly enclosed in
// one pair of double quotes loses that pair. There are no escapes, no comments after a
// value and no lists: backslashes, ";", "#" and commas are ordinary characters. Lines
// whose first non-blank character is ";" or "#" are comments. Section and key names
// compare without regard to case; of a key given twice the later line counts, as when a
// person adds a line at the end of a section to change a value.
//
// Writing changes only the lines of the keys set: the other lines, keys and sections
// keep their text and order, the byte-order mark and the line ends (LF or CR LF) of the
// file stay as they were. A value is written so that it reads back unchanged.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace shelvix {

class TIniFile {
 public:
  // Reads the file; a missing file is empty. A file that is not a regular file (a pipe,
  // a device, a folder) is never opened: it reads as empty and cannot be saved.
  explicit TIniFile(QString fileName);

  const QString& FileName() const { return fileName_; }
  bool Contains(const QString& section, const QString& key) const;
  std::optional<QString> Value(const QString& section, const QString& key) const;
  QString Value(const QString& section, const QString& key, const QString& def) const;
  void SetValue(const QString& section, const QString& key, const QString& value);

  // Writes the file under a temporary name and puts it in place when complete. A file
  // that would get the bytes it already has is left untouched (no write, no sync). False
  // with "Не могу записать файл <name>: <reason>" when that failed.
  bool Save(QString* error = nullptr) const;

  // The value of the text after "=", and the text that reads back as value.
  static QString ParseValue(const QString& text);
  static QString FormatValue(const QString& value);

 private:
  struct TKeyLines {
    QList<qsizetype> lines;     // indexes in lines_ of the key's lines in the section
    qsizetype sectionEnd = -1;  // index after the section's last non-blank line; -1 without the section
  };
  TKeyLines Find(const QString& section, const QString& key) const;
  // What each line is, worked out once: a file of a hundred keys is looked up a hundred
  // times when it is read or written.
  struct TLineInfo {
    enum TKind { Other, Blank, Section, Key } kind = Other;
    QString name;  // of a section or a key
  };
  static TLineInfo InfoOf(const QString& line);
  const std::vector<TLineInfo>& Lines() const;

  QString fileName_;
  QStringList lines_;
  mutable std::vector<TLineInfo> info_;  // empty while not worked out
  QString lineEnd_ = QStringLiteral("\n");
  bool byteOrderMark_ = false;
  bool notRegular_ = false;
  bool read_ = false;  // the file was there and read
  QByteArray readBytes_;
};

}  // namespace shelvix
