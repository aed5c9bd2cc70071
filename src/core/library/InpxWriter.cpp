/*
 * Packs a library state into an .inpx ZIP and reads back its version. WriteInpx groups the
 * records' lines by archive, then writes collection.info, version.info and one .inp per archive,
 * stopping at the first step that fails. ReadInpxVersion returns version.info's first line, so a
 * caller can compare it with the state's version.
 */
#include "library/InpxWriter.h"

#include "archive/ArchiveReader.h"
#include "archive/ArchiveZipWriter.h"
#include "library/LibraryState.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>

namespace shelvix {

namespace {

QByteArray CrLfLines(const QStringList& lines) {
  QByteArray out;
  // The last line gets its CR LF as well.
  for (const QString& line : lines) out += line.toUtf8() + "\r\n";
  return out;
}

}  // namespace

QString InpFileNameOf(const QString& archive) {
  // "A.ZIP" gives "A.inp"; a name without ".zip" just gets ".inp" added.
  return (archive.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? archive.chopped(4) : archive) +
         QStringLiteral(".inp");
}

bool WriteInpx(const QString& path, const TLibraryState& state, const QString& description, QString* error) {
  // Each archive's lines, the archives in name order (their LibId ranges).
  QMap<QString, QByteArray> inp;
  // QMap keeps its keys sorted, so the .inp files follow archive names; within one, lines keep the
  // order of Records.
  for (const TLibraryRecord& r : state.Records) inp[r.Archive] += r.Book.Line() + "\r\n";

  QString failure;
  TZipWriter zip;
  zip.SetFailureHook([&failure](const TArchiveFailure& f) {
    // Only the first failure reported is kept as the reason.
    if (failure.isEmpty()) failure = f.Text();
  });
  const QDateTime now = QDateTime::currentDateTime();
  const QString baseName = QFileInfo(state.InpxFile).completeBaseName();
  // The && chain stops at the first failed step, and the loop below does not start when ok is
  // false.
  bool ok = zip.Create(path, TZipWriter::TTarget::Replace) &&
            zip.AddData(QStringLiteral("collection.info"),
                        CrLfLines({state.Name, baseName, QString::number(kInpxCollectionType), description}), now) &&
            zip.AddData(QStringLiteral("version.info"), CrLfLines({state.Version}), now);
  for (auto it = inp.cbegin(); ok && it != inp.cend(); ++it) ok = zip.AddData(InpFileNameOf(it.key()), it.value(), now);
  ok = ok && zip.Finish();
  // *error is set only on failure and only when a pointer is given.
  if (!ok && error) *error = failure;
  return ok;
}

QString ReadInpxVersion(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  TArchiveReader reader;
  if (reader.Open(path) != TArchiveOpenResult::Opened) return {};
  QString version;
  reader.ReadFiles([](const QString& name, qint64) { return name == QLatin1String("version.info"); },
                   [&version](const QString&, QByteArray bytes) {
                     // Trimming drops the "\r" that CR LF leaves at the end of the first line.
                     version = QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
                   });
  return version;
}

}  // namespace shelvix
