#include "run/BookPreparer.h"

#include "base/NativeNames.h"
#include "bookindex/BookFingerprint.h"
#include "checks/BodyText.h"
#include "xml/XmlSchema.h"

#include <QThread>
#include <algorithm>
#include <exception>

namespace shelvix {

TBookPreparer::TBookPreparer(TPrepareOptions options)
    : options_(std::move(options)), capacity_(16 * std::max(options_.Threads, 1)) {
  for (int i = 0; i < options_.Threads; ++i) workers_.emplace_back([this] { Work(); });
}

TBookPreparer::~TBookPreparer() {
  {
    const std::lock_guard lock(m_);
    stop_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  disposed_.clear();
}

int TBookPreparer::WorkersFor(int setting) { return setting > 0 ? setting : std::max(QThread::idealThreadCount(), 1); }

bool TBookPreparer::HasRoom() const {
  const std::lock_guard lock(m_);
  return int(books_.size()) < capacity_ && (books_.empty() || bytes_ < kByteBudget);
}

void TBookPreparer::Submit(const QString& path) {
  const qint64 size = std::max<qint64>(TFileStatus(path).Size(), 0);
  {
    const std::lock_guard lock(m_);
    if (books_.contains(path)) return;
    books_.emplace(path, std::nullopt);
    sizes_.emplace(path, size);
    bytes_ += size;
    queue_.push_back(path);
  }
  queued_.notify_one();
}

void TBookPreparer::Forget(const QString& path) {
  books_.erase(path);
  if (const auto it = sizes_.find(path); it != sizes_.end()) {
    bytes_ -= it->second;
    sizes_.erase(it);
  }
}

void TBookPreparer::Dispose(TXmlDocument&& document) {
  if (workers_.empty()) return;  // freed here, when it goes out of the caller's scope
  {
    const std::lock_guard lock(m_);
    disposed_.push_back(std::move(document));
  }
  queued_.notify_one();
}

std::optional<TPreparedBook> TBookPreparer::Take(const QString& path) {
  std::unique_lock lock(m_);
  auto it = books_.find(path);
  if (it == books_.end()) return std::nullopt;
  // Not started yet: the run loads it itself rather than wait behind other books.
  if (const auto queued = std::find(queue_.begin(), queue_.end(), path); queued != queue_.end()) {
    queue_.erase(queued);
    Forget(path);
    return std::nullopt;
  }
  finished_.wait(lock, [&] { return !inWork_.contains(path); });
  it = books_.find(path);
  std::optional<TPreparedBook> book = std::move(it->second);
  Forget(path);
  return book;
}

std::optional<TPreparedBook> TBookPreparer::Prepare(const QString& path) const {
  TPreparedBook prepared;
  prepared.Document.SetPreserveWhiteSpace(options_.PreserveWhiteSpace);
  prepared.Version = FileVersionOf(path);
  prepared.Document.LoadFromFile(path);
  // Read as other letters: the run loads it itself and mends the declaration.
  if (prepared.Document.MisreadsUtf8()) return std::nullopt;
  if (options_.Loaded) options_.Loaded(prepared.Document);
  if (options_.DigestText) prepared.TextDigest = BodyTextDigest(prepared.Document);
  const TPrepareDetection& detection = options_.Detection;
  if (detection.Detector)
    prepared.Detection = detection.Detector->Analyze(GetBodyText(prepared.Document, detection.TextSize).toLower());
  if (options_.Schema && prepared.Document.DocumentElement()) options_.Schema->CheckAhead(prepared.Document);
  return prepared;
}

void TBookPreparer::Work() {
  for (;;) {
    QString path;
    std::optional<TXmlDocument> done;
    {
      std::unique_lock lock(m_);
      queued_.wait(lock, [&] { return stop_ || !queue_.empty() || !disposed_.empty(); });
      if (stop_) return;
      if (!disposed_.empty()) {
        done.emplace(std::move(disposed_.front()));
        disposed_.pop_front();
      } else {
        path = queue_.front();
        queue_.pop_front();
        inWork_[path] = true;
      }
    }
    if (done) continue;  // the document is freed as it goes out of scope, off the lock
    std::optional<TPreparedBook> book;
    try {
      book = Prepare(path);
    } catch (const std::exception&) {
      // Not loaded, or out of memory: the run loads it itself and logs what a run
      // without workers logs.
      book.reset();
    }
    {
      const std::lock_guard lock(m_);
      inWork_.erase(path);
      // Dropped meanwhile: the book is not kept.
      if (const auto it = books_.find(path); it != books_.end()) it->second = std::move(book);
    }
    finished_.notify_all();
  }
}

}  // namespace shelvix
