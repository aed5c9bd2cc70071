#pragma once
// How a run keeps every book on disk: outputs are synced in groups instead of one by
// one, an input is deleted only after the output that replaces it is synced, and a
// journal lists the outputs whose inputs are not deleted yet, so that the next run after
// a kill completes or undoes the work instead of writing the books a second time.

#include "base/NewFile.h"
#include "base/OutputJournal.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "run/GroupSyncer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace shelvix {

class TRunDurability : public TOutputObserver {
 public:
  // A group is synced when it holds this many outputs, or this long after its first.
  static constexpr int kGroupOutputs = 200;
  static constexpr int kGroupMilliseconds = 2000;

  // journalFile lies in programDir; outputs below scratchDir are the run's own scratch
  // files, neither journaled nor synced.
  TRunDurability(TRunLog& log, const QString& journalFile, const QString& programDir, const QString& scratchDir);
  ~TRunDurability() override;

  // Before the walk: reads the journal a killed run left and completes or undoes what it
  // lists, logging each step; then starts the journal of this run. Only paths inside
  // the folders of this run are touched.
  void Resume(const TMySettings& s);

  // While set, an output that gets its name replaces what (journaled; an empty Input
  // journals nothing).
  void Expect(const TReplacedInput& what);
  void EndExpect();
  // The journal number of the output of the current expectation (0 for none).
  qint64 CurrentRecord() const { return current_; }
  // A complete file already in place (an equal book found) stands for the output of the
  // current expectation; the record of an output written before goes.
  void RecordExisting(const QString& path);

  // Runs action once the outputs written so far are on disk.
  void AfterSync(std::function<void()> action);
  void Done(qint64 record) { journal_.Done(record); }
  // An archive of the input was deleted, or is kept for good: the records of its entries
  // are done.
  void ArchiveGone(const QString& archive);
  // The output that an earlier, killed run wrote for this entry of an archive (when it
  // is still whole); empty when there is none.
  QString EarlierOutput(const QString& archive, const QString& entry) const;

  // Called between the files of a group sync, so that a window stays responsive.
  void SetBetweenSyncs(std::function<void()> callback) { betweenSyncs_ = std::move(callback); }
  // Every output linked from now on is written into the run's undo record too.
  void SetUndo(class TUndoRecord* undo) { undo_ = undo; }

  // When the group is due, hands it to the syncer thread and goes on; runs what waited
  // for the groups that reached the disk meanwhile.
  void SyncIfDue();
  // Everything written so far reaches the disk, and what waited for it is done.
  void Sync();
  // After the walk: the last group, and the journal closed (removed when nothing waits).
  void Finish();

  void BeforeLink(const QString& path, const TFileIdentity& id) override;
  void Linked(const QString& path) override;
  void NotLinked(const QString& path) override;

 private:
  bool IsScratch(const QString& path) const;
  bool InsideRunFolders(const QString& path) const;
  // The folders whose entries the group's outputs need on disk.
  QStringList GroupFolders() const;
  // Hands the current group to the syncer.
  void HandGroup();
  // The failures of finished groups go into the log; the actions of those synced run.
  void Conclude(const QList<TSyncGroup>& groups);

  TRunLog& log_;
  TOutputJournal journal_;
  QString scratchDir_;
  QStringList runFolders_;
  TReplacedInput expected_;
  bool expecting_ = false;
  qint64 current_ = 0;
  QString currentOutput_;
  QStringList outputs_;
  QSet<QString> outputSet_;  // the same, to name a file once per group (an equal book found again)
  QList<std::function<void()>> actions_;
  QElapsedTimer groupTimer_;
  std::function<void()> betweenSyncs_;
  TUndoRecord* undo_ = nullptr;
  // At most this many groups are synced at once; the run waits for the oldest beyond.
  static constexpr int kGroupsInFlight = 2;
  TGroupSyncer syncer_;
  // Entries of archives written by a killed run: archive → records.
  QHash<QString, QList<TJournalRecord>> earlier_;
  // Records of archive entries of this run, by archive.
  QHash<QString, QList<qint64>> entryRecords_;
};

// Sets an expectation for its lifetime.
class TExpectOutput {
 public:
  TExpectOutput(TRunDurability& durability, const TReplacedInput& what) : d_(durability) { d_.Expect(what); }
  ~TExpectOutput() { d_.EndExpect(); }
  TExpectOutput(const TExpectOutput&) = delete;
  TExpectOutput& operator=(const TExpectOutput&) = delete;

 private:
  TRunDurability& d_;
};

}  // namespace shelvix
