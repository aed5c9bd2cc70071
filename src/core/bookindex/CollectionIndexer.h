#pragma once
// Fills the book index from a folder of books without changing any of them: every FB2
// file below it (ListBookSources), loose or in a ZIP, RAR or 7-Zip archive, is read and
// fingerprinted. A
// file whose size and time are those the index holds is not read again; what the index
// holds of files that are gone or changed is corrected.

#include "bookindex/BookIndex.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <functional>

namespace shelvix {

struct TIndexSummary {
  int Read = 0;       // books read and indexed
  int Unchanged = 0;  // books whose files had not changed since they were indexed
  int Removed = 0;    // index entries of books no longer there
  int Failed = 0;     // books that could not be read
};

// "Прочитано книг: N, без изменений: N, убрано из индекса: N, не читаются: N".
QString IndexSummaryText(const TIndexSummary& summary);

class TCollectionIndexer {
 public:
  // Called for every file looked at, with the number of files so far.
  using TProgress = std::function<void(const QString& path, int files)>;
  // Called with a line (in Russian) for every book that could not be read.
  using TProblem = std::function<void(const QString& line)>;

  // Archives are unpacked below scratchDir, into a folder that goes afterwards.
  TCollectionIndexer(TBookIndex& index, QString scratchDir);

  void SetProgress(TProgress progress) { progress_ = std::move(progress); }
  void SetProblem(TProblem problem) { problem_ = std::move(problem); }
  // Stops the walk at the next file (from another thread too).
  void RequestStop() { stop_ = true; }

  // Indexes folder; database errors are passed on (TDatabaseError).
  TIndexSummary Index(const QString& folder);
  // The index entry of one book file (loose), fingerprinted from the loaded document.
  static TIndexedBook Entry(const QString& folder, const QString& relPath, const QString& file);

 private:
  // False when stopped or a folder could not be read: what was not seen may be there.
  bool Walk(const QString& dir);
  void IndexFile(const QString& path, const QString& rel);
  void IndexArchive(const QString& path, const QString& rel);
  bool Unchanged(const QString& rel, qint64 size, qint64 timeNs) const;
  void Add(TIndexedBook book);
  void Problem(const QString& path, const QString& why);

  TBookIndex& index_;
  QString scratch_;
  TProgress progress_;
  TProblem problem_;
  std::atomic<bool> stop_{false};

  QString folder_;
  QHash<QString, TIndexedBook> known_;
  QSet<QString> seen_;
  TIndexSummary summary_;
  int files_ = 0;
  int sinceCommit_ = 0;
};

}  // namespace shelvix
