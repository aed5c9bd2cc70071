/*
 * Syncs handed-over groups on one worker thread: Hand queues a group and counts it in flight, Work
 * syncs groups in the order they came and moves them to the finished list, and TakeFinished or
 * WaitUntil hand them back. The in-flight count falls only when a group is taken back, so it
 * covers groups waiting, being synced and finished but not yet taken.
 */
#include "run/GroupSyncer.h"

#include "base/FileOps.h"
#include "base/NativeNames.h"
#include "base/NewFile.h"

#include <chrono>
#include <unistd.h>

namespace shelvix {

TGroupSyncer::TGroupSyncer() : worker_([this] { Work(); }) {}

TGroupSyncer::~TGroupSyncer() {
  {
    std::unique_lock lock(m_);
    // Finished groups are not taken here, so their actions are dropped along with the list.
    finished_.wait(lock, [&] { return waiting_.empty() && int(done_.size()) == inFlight_; });
    stop_ = true;
  }
  handed_.notify_all();
  worker_.join();
}

void TGroupSyncer::Hand(TSyncGroup group) {
  {
    const std::lock_guard lock(m_);
    waiting_.push_back(std::move(group));
    ++inFlight_;
  }
  handed_.notify_one();
}

int TGroupSyncer::InFlight() const {
  const std::lock_guard lock(m_);
  return inFlight_;
}

QList<TSyncGroup> TGroupSyncer::TakeFinished() {
  const std::lock_guard lock(m_);
  QList<TSyncGroup> finished;
  while (!done_.empty()) {
    finished << std::move(done_.front());
    done_.pop_front();
    --inFlight_;
  }
  return finished;
}

QList<TSyncGroup> TGroupSyncer::WaitUntil(int left, const std::function<void()>& tick) {
  QList<TSyncGroup> finished;
  for (;;) {
    finished << TakeFinished();
    {
      std::unique_lock lock(m_);
      if (inFlight_ <= left) return finished;
      // The timeout lets tick run every 30 ms even when no group finishes; a finished group ends
      // the wait at once.
      finished_.wait_for(lock, std::chrono::milliseconds(30), [&] { return !done_.empty(); });
    }
    if (tick) tick();
  }
}

void TGroupSyncer::SyncGroup(TSyncGroup& group) {
  bool synced = true;
  for (const QString& path : group.Files) {
    // A file the run removed since (an equal book found earlier) needs no sync.
    if (SyncFileData(path) || !TFileStatus(path, false).Exists()) continue;
    group.FailedFiles << path;
    synced = false;
  }
  // A folder that cannot be synced (some file systems refuse) keeps no input in place.
  for (const QString& dir : group.Folders) SyncFolderEntries(dir);
  // The journal is synced last; if it fails, the group is not synced even when every file was.
  if (group.JournalFd >= 0) synced = ::fdatasync(group.JournalFd) == 0 && synced;
  group.Synced = synced;
}

void TGroupSyncer::Work() {
  for (;;) {
    TSyncGroup group;
    {
      std::unique_lock lock(m_);
      handed_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
      // The loop ends only once stop_ is set and nothing waits, and the destructor sets stop_ only
      // after every group was synced.
      if (waiting_.empty()) return;
      group = std::move(waiting_.front());
      waiting_.pop_front();
    }
    SyncGroup(group);
    {
      const std::lock_guard lock(m_);
      done_.push_back(std::move(group));
    }
    finished_.notify_all();
  }
}

}  // namespace shelvix
