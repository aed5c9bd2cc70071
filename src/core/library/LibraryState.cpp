/*
 * Reads and writes the export state file. Load checks the header line, then parses name, file,
 * version and book lines, and gives up at the first line that does not parse. Serialize writes the
 * fields back in the same order. The name, file, archive, source and entry fields are
 * percent-encoded UTF-8, so a tab or line break inside them cannot split a field or a line.
 * MaxLibId and Archives depend on Records being in LibId order, which Load restores.
 */
#include "library/LibraryState.h"

#include "base/NativeNames.h"
#include "text/Util.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace shelvix {

namespace {

const QByteArray kHeader = "shelvix-library 1";

QByteArray Encoded(const QString& text) { return text.toUtf8().toPercentEncoding(); }
QString Decoded(const QByteArray& field) { return QString::fromUtf8(QByteArray::fromPercentEncoding(field)); }

bool ParseBook(const QList<QByteArray>& f, TLibraryRecord& record) {
  // Field 0 is the "book" tag, which the caller checks, and field 6 is the catalogue line. Any
  // other count of tab-separated fields rejects the line.
  if (f.size() != 7) return false;
  const std::optional<TInpBook> book = TInpBook::FromLine(f[6]);
  bool sizeOk = false, timeOk = false;
  record.Archive = Decoded(f[1]);
  record.Source = Decoded(f[2]);
  record.Entry = Decoded(f[3]);
  record.SourceSize = f[4].toLongLong(&sizeOk);
  record.SourceModifiedNs = f[5].toLongLong(&timeOk);
  // A size or time that is not a number, or an empty archive or source, rejects the line; an empty
  // Entry is allowed for a loose book.
  if (!book || !sizeOk || !timeOk || record.Archive.isEmpty() || record.Source.isEmpty()) return false;
  record.Book = *book;
  return true;
}

}  // namespace

bool TLibraryState::Load(const QString& path, QString* error) {
  QFile file;
  QString why;
  if (!OpenNativeForReading(file, path, &why)) {
    if (error) *error = why;
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = FileErrorText(file);
    return false;
  }
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.isEmpty() || lines.first() != kHeader) {
    if (error) *error = QStringLiteral("это не файл состояния выгрузки Shelvix");
    return false;
  }
  *this = TLibraryState{};
  QSet<qint64> ids;
  for (qsizetype n = 1; n < lines.size(); ++n) {
    const QByteArray& line = lines[n];
    // An empty piece anywhere else falls through to the book branch and fails the load.
    if (line.isEmpty() && n == lines.size() - 1) break;  // the end of the last line
    const QList<QByteArray> f = line.split('\t');
    bool ok = f.size() == 2;
    if (ok && f[0] == "name") Name = Decoded(f[1]);
    else if (ok && f[0] == "file") InpxFile = Decoded(f[1]);
    else if (ok && f[0] == "version") Version = QString::fromUtf8(f[1]);
    else {
      TLibraryRecord record;
      // A LibId seen twice fails the load, so LibIds in Records are unique.
      ok = f.first() == "book" && ParseBook(f, record) && !ids.contains(record.Book.LibId);
      if (ok) {
        ids.insert(record.Book.LibId);
        Records.push_back(std::move(record));
      }
    }
    if (!ok) {
      if (error) *error = QStringLiteral("строка %1 не разобрана").arg(n + 1);
      return false;
    }
  }
  if (InpxFile.isEmpty()) {
    if (error) *error = QStringLiteral("не назван файл каталога");
    return false;
  }
  // The file's record order does not matter; Records always come back sorted by LibId.
  std::sort(Records.begin(), Records.end(),
            [](const TLibraryRecord& a, const TLibraryRecord& b) { return a.Book.LibId < b.Book.LibId; });
  return true;
}

QByteArray TLibraryState::Serialize() const {
  QByteArray out;
  out.reserve(qsizetype(Records.size()) * 320 + 256);  // a line is a few hundred bytes
  out += kHeader + '\n';
  out += "name\t" + Encoded(Name) + '\n';
  out += "file\t" + Encoded(InpxFile) + '\n';
  out += "version\t" + Version.toUtf8() + '\n';
  for (const TLibraryRecord& r : Records) {
    out += "book\t" + Encoded(r.Archive) + '\t' + Encoded(r.Source) + '\t' + Encoded(r.Entry) + '\t' +
           QByteArray::number(r.SourceSize) + '\t' + QByteArray::number(r.SourceModifiedNs) + '\t' + r.Book.Line() +
           '\n';
  }
  return out;
}

qint64 TLibraryState::MaxLibId() const { return Records.empty() ? 0 : Records.back().Book.LibId; }

QStringList TLibraryState::Archives() const {
  QStringList archives;
  for (const TLibraryRecord& r : Records)
    if (archives.isEmpty() || archives.last() != r.Archive) archives << r.Archive;
  // The neighbour check only collapses runs. removeDuplicates drops an archive that recurs after
  // another one, keeping its first place.
  archives.removeDuplicates();
  return archives;
}

}  // namespace shelvix
