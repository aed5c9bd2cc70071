#pragma once
// Jobs run on worker threads, their results handed back in the order the jobs were
// given: the export checks the next books while it packs the one in hand, and still
// numbers and packs them in walk order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace shelvix {

template <typename T>
class TOrderedWorkers {
 public:
  // threads 0: every job runs in the thread that takes its result.
  explicit TOrderedWorkers(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  // Waits for the jobs that are running; the others are dropped.
  ~TOrderedWorkers() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  TOrderedWorkers(const TOrderedWorkers&) = delete;
  TOrderedWorkers& operator=(const TOrderedWorkers&) = delete;

  void Submit(std::function<T()> job) {
    {
      std::lock_guard lock(mutex_);
      slots_.push_back(std::make_shared<TSlot>(TSlot{std::move(job), {}, false}));
    }
    wake_.notify_one();
  }
  // Jobs given whose results were not taken yet.
  size_t Pending() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
  }
  // The result of the oldest job not taken yet (there must be one); waits for it.
  T TakeNext() {
    std::unique_lock lock(mutex_);
    std::shared_ptr<TSlot> slot = slots_.front();
    slots_.pop_front();
    if (!slot->started) {  // no worker took it (or there are none): it runs here
      slot->started = true;
      lock.unlock();
      return slot->job();
    }
    done_.wait(lock, [&] { return slot->result.has_value(); });
    return std::move(*slot->result);
  }

 private:
  struct TSlot {
    std::function<T()> job;
    std::optional<T> result;
    bool started;
  };

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::shared_ptr<TSlot> slot;
      wake_.wait(lock, [&] {
        if (closing_) return true;
        for (const auto& s : slots_)
          if (!s->started) return slot = s, true;
        return false;
      });
      if (closing_) return;
      slot->started = true;
      lock.unlock();
      T result = slot->job();
      lock.lock();
      slot->result = std::move(result);
      done_.notify_all();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<TSlot>> slots_;
  std::vector<std::thread> threads_;
  bool closing_ = false;
};

}  // namespace shelvix
