#pragma once
// Syncs groups of a run's outputs on a thread of its own: the run goes on with the next
// books while the disk catches up, and learns of each group when it looks next. Groups
// finish in the order they were handed over.

#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace shelvix {

struct TSyncGroup {
  QStringList Files;    // their data reaches the disk
  QStringList Folders;  // then their entries
  int JournalFd = -1;   // then the journal (none: -1)
  // What waits for the group: run by the run's own thread, and only when the whole
  // group reached the disk.
  QList<std::function<void()>> Actions;
  // Filled in by the syncer: the files that could not be synced, and whether the folders
  // and the journal were.
  QStringList FailedFiles;
  bool Synced = false;
};

class TGroupSyncer {
 public:
  TGroupSyncer();
  // Waits for the groups handed over; their actions are dropped.
  ~TGroupSyncer();
  TGroupSyncer(const TGroupSyncer&) = delete;
  TGroupSyncer& operator=(const TGroupSyncer&) = delete;

  void Hand(TSyncGroup group);
  // Groups handed over and not yet taken back.
  int InFlight() const;
  // The finished groups, oldest first, without waiting.
  QList<TSyncGroup> TakeFinished();
  // Waits until at most `left` groups are in flight, calling tick every few hundredths
  // of a second meanwhile; the finished groups, oldest first.
  QList<TSyncGroup> WaitUntil(int left, const std::function<void()>& tick);

 private:
  void Work();
  static void SyncGroup(TSyncGroup& group);

  mutable std::mutex m_;
  std::condition_variable handed_;
  std::condition_variable finished_;
  std::deque<TSyncGroup> waiting_;
  std::deque<TSyncGroup> done_;
  int inFlight_ = 0;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace shelvix
