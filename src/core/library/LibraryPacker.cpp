/*
 * Writes the exported books into zip archives through TZipWriter, with one archive open at a time.
 * Add opens an archive at the first book after a flush and appends entries. Flush finishes the
 * archive under the name of the LibId range it received and records that name in written_ and the
 * range in ranges_. ArchiveOf and Discard rely on these two lists staying pairwise aligned.
 */
#include "library/LibraryPacker.h"

#include "archive/ArchiveZipWriter.h"
#include "base/FileOps.h"
#include "base/NewFile.h"

#include <QRegularExpression>

namespace shelvix {

// Each id is zero-padded to at least six digits but never cut, so ids 1 and 1000 give
// "fb2-000001-001000.zip".
QString LibraryArchiveName(qint64 firstLibId, qint64 lastLibId) {
  return QStringLiteral("fb2-%1-%2.zip")
      .arg(firstLibId, 6, 10, QLatin1Char('0'))
      .arg(lastLibId, 6, 10, QLatin1Char('0'));
}

bool IsLibraryArchiveName(const QString& name, qint64* firstLibId) {
  static const QRegularExpression pattern(QStringLiteral("^fb2-(\\d{6,})-(\\d{6,})\\.zip$"));
  const QRegularExpressionMatch m = pattern.match(name);
  if (!m.hasMatch()) return false;
  if (firstLibId) *firstLibId = m.captured(1).toLongLong();
  return true;
}

TLibraryPacker::TLibraryPacker(const QString& folder, int booksPerArchive)
    : folder_(folder), perArchive_(std::max(1, booksPerArchive)) {}

TLibraryPacker::~TLibraryPacker() = default;

bool TLibraryPacker::Add(qint64 libId, const QByteArray& bytes, const QDateTime& modified) {
  if (!zip_) {
    zip_ = std::make_unique<TZipWriter>();
    zip_->SetFailureHook([this](const TArchiveFailure& f) {
      if (error_.isEmpty()) error_ = f.Text();
    });
    // The name is known when the archive is finished; until then the file has none.
    if (!zip_->Create(folder_ + LibraryArchiveName(libId, libId))) return false;
    first_ = libId;
  }
  if (!zip_->AddData(QString::number(libId) + QStringLiteral(".fb2"), bytes, modified)) return false;
  last_ = libId;
  // The book that fills the archive finishes it at once: with 1000 per archive, the 1000th Add
  // flushes, and the next Add opens a new archive named from its own LibId.
  return zip_->AddedCount() < perArchive_ || Flush();
}

bool TLibraryPacker::Flush() {
  if (!zip_) return true;
  const QString name = LibraryArchiveName(first_, last_);
  const bool done = zip_->Finish(folder_ + name);
  zip_.reset();
  if (!done) return false;
  written_ << name;
  ranges_.append({first_, last_});
  return true;
}

QString TLibraryPacker::ArchiveOf(qint64 libId) const {
  for (qsizetype i = 0; i < ranges_.size(); ++i)
    if (libId >= ranges_[i].first && libId <= ranges_[i].second) return written_[i];
  return {};
}

void TLibraryPacker::Discard() {
  zip_.reset();  // an unfinished archive has no name: nothing of it stays
  // Only finished archives are listed, so these deletions cover everything this packer put on disk
  // under a final name.
  for (const QString& name : written_) DeleteFileForced(folder_ + name);
  if (!written_.isEmpty()) SyncFolderEntries(folder_);
  written_.clear();
  ranges_.clear();
}

}  // namespace shelvix
