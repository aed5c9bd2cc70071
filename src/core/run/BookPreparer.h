#pragma once
// Books prepared ahead of the one a run decides: worker threads load the next books of
// the walk into documents of their own, so that the run, which checks, decides, asks,
// names, writes and logs one book at a time in walk order, finds them parsed. A worker
// logs nothing and decides nothing: a book it could not load is loaded again by the run
// itself, which then writes the log lines a run without workers writes. At most a fixed
// number of books, and books of at most a fixed size together, are prepared or waiting
// at any time: far enough ahead that a large book is ready when the run reaches it, and
// never more than a few large books in memory. The workers also free the
// documents the run is done with, so that the run does not wait for that either.
// With a schema they take its verdict on each book too (kept with the document), so
// that the run validates only what it edited.

#include "base/FileOps.h"
#include "text/LangDetect.h"
#include "xml/XmlDocument.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace shelvix {

class TXmlSchemaCache;

struct TPreparedBook {
  TFileVersion Version;   // the book's file as it was just before it was read
  TXmlDocument Document;  // loaded, white space dropped as the run's document does
  // The language of its body text, when the run detects it for every book.
  std::optional<TLangDetection> Detection;
  // The digest of its body text, when the run checks for duplicates.
  QString TextDigest;
};

// Language detection ahead of the run: the run's detector (its models stay loaded for
// the run) and the number of characters of body text it looks at.
struct TPrepareDetection {
  const TLangDetect* Detector = nullptr;
  int TextSize = 0;
};

// The workers and what they do with each book they load.
struct TPrepareOptions {
  int Threads = 1;
  // The white-space rule of the run's document.
  bool PreserveWhiteSpace = false;
  // With a detector, each book's language is detected.
  TPrepareDetection Detection;
  // Called on a worker for every book it loaded, before the run takes it.
  std::function<void(const TXmlDocument&)> Loaded;
  // The digest of each book's body text is taken.
  bool DigestText = false;
  // The schema's verdict on each book is taken and kept with its document.
  std::shared_ptr<const TXmlSchemaCache> Schema;
};

class TBookPreparer {
 public:
  explicit TBookPreparer(TPrepareOptions options);
  // Work not started is dropped; the workers are joined.
  ~TBookPreparer();
  TBookPreparer(const TBookPreparer&) = delete;
  TBookPreparer& operator=(const TBookPreparer&) = delete;

  // The most books submitted and not yet taken.
  int Capacity() const { return capacity_; }
  // The most bytes of book files submitted and not yet taken (one book always may be).
  static constexpr qint64 kByteBudget = 16 << 20;
  // Whether another book may be submitted now.
  bool HasRoom() const;
  // Queues a book to prepare (a path already submitted is not queued again).
  void Submit(const QString& path);
  // The prepared book of path, waiting for it when a worker has it in hand; nothing when
  // it was not submitted or a worker could not load it.
  std::optional<TPreparedBook> Take(const QString& path);
  // Forgets a book that was submitted but not taken (the run did not load it).
  void Discard(const QString& path) { Take(path); }
  // Hands over a document the run is done with; a worker frees it.
  void Dispose(TXmlDocument&& document);

  // The number of workers for a setting: 0 means as many as the machine has cores.
  static int WorkersFor(int setting);

 private:
  void Work();
  std::optional<TPreparedBook> Prepare(const QString& path) const;
  // Drops a book from the books submitted (the lock held).
  void Forget(const QString& path);

  TPrepareOptions options_;
  int capacity_;
  mutable std::mutex m_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<QString> queue_;
  std::deque<TXmlDocument> disposed_;
  // Every book submitted and not taken: empty while waiting or in work.
  std::map<QString, std::optional<TPreparedBook>> books_;
  // The file sizes of those books, and their sum.
  std::map<QString, qint64> sizes_;
  qint64 bytes_ = 0;
  std::map<QString, bool> inWork_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace shelvix
