/*
 * Keeps the book index of the output folders in step with a run, and tells which indexed book a
 * fingerprint in hand repeats. Find walks the entries that share the fingerprint, drops those no
 * longer whole on disk, and returns either the best exact copy or the list of other editions.
 * Placed files each written output under the output folder it lies in and commits in groups.
 * BeginRun and EndRun bracket the run with a marker file, and a marker found at the start means
 * the folders are indexed again. In a preview, Placed, Gone and BeginRun return at once, and Find
 * keeps stale entries.
 */
#include "run/RunDuplicates.h"

#include "base/FileOps.h"
#include "base/NewFile.h"
#include "base/RunFolders.h"
#include "base/Settings.h"
#include "bookindex/CollectionIndexer.h"

#include <QFile>

namespace shelvix {

namespace {

// Placed books reach the database in groups of this many.
constexpr int kCommitEvery = 200;

}  // namespace

TRunDuplicates::TRunDuplicates(TFbConnection& connection, const TMySettings& s, bool preview)
    : index_(connection), preview_(preview) {
  // Folders that resolve to the duplicates folder are left out of folders_, so FolderOf gives
  // nothing for them.
  const QString duplicates = IsDirSet(s.OutDirDuplicates) ? ResolvedFolder(s.OutDirDuplicates) : QString();
  for (const TRunFolder& f : BookOutputFolders(s))
    if (const QString folder = ResolvedFolder(f.path); folder != duplicates) folders_.push_back(folder);
}

TRunDuplicates::~TRunDuplicates() = default;

TDuplicateMatch TRunDuplicates::Find(const TBookFingerprint& print, const QString& ownInput) {
  TDuplicateMatch match;
  for (const TIndexedBook& book : index_.Sharing(print)) {
    if (book.Path() == ownInput || book.FilePath() == ownInput) continue;
    // An empty digest or identifier in the book in hand never counts as a match. The identifier is
    // compared by its first TBookIndex::kIdChars characters only.
    const bool same = (!print.TextDigest.isEmpty() && book.Print.TextDigest == print.TextDigest) ||
                      (!print.Id.isEmpty() && book.Print.Id == print.Id.left(TBookIndex::kIdChars));
    // Staleness is tested before sameness, so a changed file is neither Same nor Possible.
    if (!book.UnchangedOnDisk()) {
      if (!preview_) index_.Remove(book.Path());
      continue;
    }
    if (!same) {
      match.Possible << book.Path();
      continue;
    }
    // Of several copies the best one stands for them: the one a better copy replaces.
    if (!match.Same || Better(book.Print, book.FileSize, *match.Same)) match.Same = book;
  }
  if (match.Same) match.Possible.clear();  // a duplicate is said as one
  return match;
}

bool TRunDuplicates::Better(const TBookFingerprint& print, qint64 size, const TIndexedBook& other) {
  // A higher version wins whatever the sizes. With equal versions only a strictly larger file
  // wins, so on a tie the copy found first stays.
  const int versions = CompareDocVersions(print.Version, other.Print.Version);
  if (versions != 0) return versions > 0;
  return size > other.FileSize;
}

QString TRunDuplicates::FolderOf(const QString& output) const {
  const QString resolved = ResolvedFolder(DirectoryOf(output));
  // The first folder of folders_ that the resolved directory starts with is taken, so their order
  // decides.
  for (const QString& folder : folders_)
    if (resolved.startsWith(folder)) return folder;
  return {};
}

void TRunDuplicates::Placed(const QString& output, const QString& entry, const TBookFingerprint& print,
                            const QString& input) {
  if (preview_) return;
  // The input leaves the index even when the output lies outside the output folders.
  if (!input.isEmpty()) index_.Remove(input);
  const QString folder = FolderOf(output);
  if (folder.isEmpty()) return;
  const TFileVersion version = FileVersionOf(output);
  if (!version.Valid()) return;
  TIndexedBook book;
  book.Folder = folder;
  // With folder "/out/" and the output's directory resolving to "/out/a/", output b.zip with entry
  // x.fb2 gives "a/b.zip!/x.fb2".
  book.RelPath = ResolvedFolder(DirectoryOf(output)).mid(folder.size()) + FileNameOf(output);
  if (!entry.isEmpty()) book.RelPath += QStringLiteral("!/") + entry;
  book.FileSize = version.Size;
  book.FileTimeNs = version.ModifiedNs;
  book.Print = print;
  index_.Put(book);
  if (++sinceCommit_ >= kCommitEvery) Commit();
}

bool TRunDuplicates::BeginRun(const QString& marker, const QString& scratchDir,
                              const std::function<void(const QString&)>& log, QString* error) {
  if (preview_) return true;
  // The marker lasts only from BeginRun to EndRun, so finding it means an earlier run stopped in
  // between.
  if (QFile::exists(marker)) {
    TCollectionIndexer indexer(index_, scratchDir);
    indexer.SetProblem(log);
    for (const QString& folder : folders_)
      log(QStringLiteral("Прерванный запуск: индекс книг сверен с папкой ") + folder + QStringLiteral(" - ") +
          IndexSummaryText(indexer.Index(folder)));
  }
  QFile file(marker);
  // The marker's data and its folder entry are synced, so that it survives a power cut.
  if (!file.open(QIODevice::WriteOnly) || !SyncFileData(marker) || !SyncFolderEntries(DirectoryOf(marker))) {
    *error = QStringLiteral("не могу записать ") + marker + QStringLiteral(": ") + file.errorString();
    return false;
  }
  marker_ = marker;
  return true;
}

void TRunDuplicates::EndRun() {
  // EndRun commits even in a preview. marker_ is set only when BeginRun succeeds, so only this
  // run's marker is removed.
  Commit();
  if (!marker_.isEmpty()) QFile::remove(marker_);
  marker_.clear();
}

void TRunDuplicates::Gone(const QString& path) {
  if (!preview_) index_.Remove(path);
}

void TRunDuplicates::Commit() {
  index_.Commit();
  sinceCommit_ = 0;
}

}  // namespace shelvix
