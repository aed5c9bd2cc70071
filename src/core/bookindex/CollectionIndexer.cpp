/*
 * Walks a folder and keeps the index in step with it. known_ holds what the index had below the
 * folder at the start, and seen_ collects every relative path found still present, whether read
 * again or skipped as unchanged. Once a complete walk is done, known paths that were not seen
 * leave the index. Puts are committed every kCommitEvery books and once at the end. Each call to
 * Index resets this state, so one indexer can index several folders in turn.
 */
#include "bookindex/CollectionIndexer.h"

#include "archive/ArchiveReader.h"
#include "base/BookSources.h"
#include "base/FileOps.h"
#include "base/RunFolders.h"
#include "xml/XmlDocument.h"

#include <QTemporaryDir>

namespace shelvix {

namespace {

// Index entries reach the database in groups of this many books.
constexpr int kCommitEvery = 1000;

}  // namespace

QString IndexSummaryText(const TIndexSummary& s) {
  return QStringLiteral("Прочитано книг: %1, без изменений: %2, убрано из индекса: %3, не читаются: %4")
      .arg(s.Read)
      .arg(s.Unchanged)
      .arg(s.Removed)
      .arg(s.Failed);
}

TCollectionIndexer::TCollectionIndexer(TBookIndex& index, QString scratchDir)
    : index_(index), scratch_(std::move(scratchDir)) {}

// FileSize and FileTimeNs stay 0 for the caller to set. A book that cannot be loaded throws
// TXmlError out of this call.
TIndexedBook TCollectionIndexer::Entry(const QString& folder, const QString& relPath, const QString& file) {
  TXmlDocument document;
  document.LoadFromFileRepairing(file, TXmlLoad::ReadOnly);
  TIndexedBook book;
  book.Folder = folder;
  book.RelPath = relPath;
  book.Print = FingerprintOf(document);
  return book;
}

TIndexSummary TCollectionIndexer::Index(const QString& folder) {
  // known_ must be loaded before the walk, because Unchanged and IndexArchive look only there.
  folder_ = ResolvedFolder(folder);
  known_ = index_.BooksBelow(folder_);
  seen_.clear();
  summary_ = {};
  files_ = 0;
  sinceCommit_ = 0;
  // What the index holds of books no longer there (deleted, moved or renamed by hand);
  // none is taken for gone while a folder could not be read.
  if (Walk(folder_)) {
    for (auto it = known_.cbegin(); it != known_.cend(); ++it) {
      if (seen_.contains(it.key())) continue;
      index_.Remove(it->Path());
      ++summary_.Removed;
    }
  }
  // Also reached after a stop or an unreadable folder, so the books read so far are kept.
  index_.Commit();
  return summary_;
}

// Every folder that cannot be listed counts as a failure and makes the walk incomplete.
bool TCollectionIndexer::Walk(const QString& dir) {
  std::vector<TBookSource> sources;
  const bool complete = ListBookSources(
      dir, sources, [this](const QString& folder) { Problem(folder, QStringLiteral("не могу прочитать папку")); });
  for (const TBookSource& source : sources) {
    // Checked before each source; returning false keeps Index from removing entries of sources it
    // did not reach.
    if (stop_) return false;
    const QString path = dir + source.Relative;
    // Counts archives as one file each, before they are read.
    if (progress_) progress_(path, ++files_);
    if (source.IsArchive) IndexArchive(path, source.Relative);
    else IndexFile(path, source.Relative);
  }
  return complete;
}

bool TCollectionIndexer::Unchanged(const QString& rel, qint64 size, qint64 timeNs) const {
  const auto it = known_.constFind(rel);
  return it != known_.cend() && it->FileSize == size && it->FileTimeNs == timeNs;
}

// Marking the path as seen keeps Index from removing it. With 2500 books the commits come after
// 1000 and 2000, and the rest at the end of Index.
void TCollectionIndexer::Add(TIndexedBook book) {
  seen_.insert(book.RelPath);
  index_.Put(book);
  ++summary_.Read;
  if (++sinceCommit_ >= kCommitEvery) {
    index_.Commit();
    sinceCommit_ = 0;
  }
}

// Counts folder and archive failures as well as books.
void TCollectionIndexer::Problem(const QString& path, const QString& why) {
  ++summary_.Failed;
  if (problem_) problem_(path + QStringLiteral(": ") + why);
}

void TCollectionIndexer::IndexFile(const QString& path, const QString& rel) {
  const TFileVersion version = FileVersionOf(path);
  if (Unchanged(rel, version.Size, version.ModifiedNs)) {
    seen_.insert(rel);
    ++summary_.Unchanged;
    return;
  }
  // A book that fails is not marked seen, so after a complete walk its old entry leaves the index.
  try {
    TIndexedBook book = Entry(folder_, rel, path);
    book.FileSize = version.Size;
    book.FileTimeNs = version.ModifiedNs;
    Add(std::move(book));
  } catch (const TXmlError& e) {
    Problem(path, QStringLiteral("книга не читается: ") + e.Message());
  }
}

// Every entry stores the archive's size and time, so these are compared to each of them.
void TCollectionIndexer::IndexArchive(const QString& path, const QString& rel) {
  const TFileVersion version = FileVersionOf(path);
  const QString prefix = rel + QStringLiteral("!/");
  // An archive unchanged since it was indexed keeps the entries the index holds of it.
  QStringList indexed;
  for (auto it = known_.cbegin(); it != known_.cend(); ++it)
    if (it.key().startsWith(prefix)) indexed << it.key();
  // An archive with no entry in the index, as one without books, is read every time.
  if (!indexed.isEmpty() && std::all_of(indexed.cbegin(), indexed.cend(), [&](const QString& key) {
        return Unchanged(key, version.Size, version.ModifiedNs);
      })) {
    for (const QString& key : indexed) seen_.insert(key);
    summary_.Unchanged += int(indexed.size());
    return;
  }
  TArchiveReader reader;
  // Its old entries are not marked seen and leave the index after a complete walk.
  if (reader.Open(path) != TArchiveOpenResult::Opened) {
    Problem(path, QStringLiteral("архив не открывается: ") + reader.ErrorMessage());
    return;
  }
  // The temporary folder and what was unpacked go when this object leaves scope at the end of the
  // method.
  QTemporaryDir unpacked(scratch_ + QStringLiteral("index-XXXXXX"));
  if (!unpacked.isValid()) {
    Problem(path, QStringLiteral("не могу создать временную папку в ") + scratch_);
    return;
  }
  const QString dir = unpacked.path() + QLatin1Char('/');
  reader.SetFailureHook([&](const TArchiveFailure& failure) { Problem(path, failure.Text()); });
  reader.ExtractAll(dir);
  // Backslashes become "/" so relative paths take one form; the prefix keeps the archive's name in
  // front, and entries that are no book names are skipped.
  for (QString entry : reader.ExtractedFiles()) {
    entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!IsBookName(entry)) continue;
    try {
      TIndexedBook book = Entry(folder_, prefix + entry, dir + entry);
      book.FileSize = version.Size;
      book.FileTimeNs = version.ModifiedNs;
      Add(std::move(book));
    } catch (const TXmlError& e) {
      Problem(path + QStringLiteral("!/") + entry, QStringLiteral("книга не читается: ") + e.Message());
    }
  }
}

}  // namespace shelvix
