#include "run/RunDurability.h"
#include "run/RunUndo.h"

#include "base/FileOps.h"
#include "base/NativeNames.h"
#include "base/RunFolders.h"

#include <QSet>

namespace shelvix {

namespace {

QString ParentFolder(const QString& dir) {
  const QString trimmed = dir.endsWith(QLatin1Char('/')) ? dir.chopped(1) : dir;
  return DirectoryOf(trimmed);
}

}  // namespace

TRunDurability::TRunDurability(TRunLog& log, const QString& journalFile, const QString& programDir,
                               const QString& scratchDir)
    : log_(log), journal_(journalFile, programDir), scratchDir_(scratchDir) {}

TRunDurability::~TRunDurability() = default;

bool TRunDurability::IsScratch(const QString& path) const { return path.startsWith(scratchDir_); }

bool TRunDurability::InsideRunFolders(const QString& path) const {
  const QString dir = DirectoryOf(path);
  return !dir.isEmpty() && std::any_of(runFolders_.begin(), runFolders_.end(),
                                       [&dir](const QString& folder) { return IsSameOrInside(dir, folder); });
}

void TRunDurability::Resume(const TMySettings& s) {
  runFolders_ = AllFolderOptions(s);
  QStringList problems;
  const QList<TJournalRecord> pending = journal_.ReadPending(&problems);
  const QString journalName = QStringLiteral("Журнал прерванного запуска ") + journal_.FileName();
  for (const QString& problem : problems) log_.WriteLogStr(journalName + QStringLiteral(": ") + problem, 2);

  QList<TJournalRecord> whole;
  for (const TJournalRecord& r : pending) {
    if (!InsideRunFolders(r.Output) || !InsideRunFolders(r.What.Input)) {
      log_.WriteLogStr(
          journalName + QStringLiteral(": запись о ") + r.Output + QStringLiteral(" ведет за папки запуска, пропущена"),
          2);
      continue;
    }
    const TFileIdentity now = IdentityOfPath(r.Output);
    if (now == r.Identity) {
      whole << r;
    } else if (now.Valid() && now.Device == r.Identity.Device && now.Inode == r.Identity.Inode) {
      // Our output, but not all of it reached the disk (a power cut before its group
      // was synced): it goes, its input stays and is processed again.
      if (DeleteFileForced(r.Output))
        log_.WriteLogStr(QStringLiteral("Прерванный запуск: удален неполный файл ") + r.Output, 1);
    }
    // Nothing of it in place: it was not named yet, and its input is processed again.
  }
  // The outputs reach the disk before any input goes.
  for (const TJournalRecord& r : whole) Linked(r.Output);
  Sync();
  // Loose inputs first: a repacked archive whose input goes takes its entries along.
  for (const TJournalRecord& r : whole) {
    if (r.What.IsEntry() || !TFileStatus(r.What.Input, false).Exists()) continue;
    // An input changed since it was processed is someone's new work: it stays.
    const TReplacedInput now = ReplacedInputOf(r.What.Input, QString());
    if (now.InputSize != r.What.InputSize || now.InputModifiedNs != r.What.InputModifiedNs) {
      log_.WriteLogStr(QStringLiteral("Прерванный запуск: ") + r.What.Input +
                           QStringLiteral(" изменился после записи ") + r.Output + QStringLiteral(", оставлен"),
                       1);
      continue;
    }
    QString note;
    const bool removed = KeepOrDeleteInput(undo_, r.What.Input, &note);
    if (!note.isEmpty()) log_.WriteLogStr(note, 1);
    if (removed)
      log_.WriteLogStr(QStringLiteral("Прерванный запуск: удален ") + r.What.Input + QStringLiteral(", он уже в ") +
                       r.Output);
    else log_.WriteLogStr(QStringLiteral("не могу удалить ") + r.What.Input, 1);
  }
  for (const TJournalRecord& r : whole) {
    if (!r.What.IsEntry()) continue;
    const TReplacedInput now = ReplacedInputOf(r.What.Input, r.What.Entry);
    if (now.InputSize == r.What.InputSize && now.InputModifiedNs == r.What.InputModifiedNs) earlier_[r.What.Input] << r;
  }

  QString error;
  if (!journal_.Start(&error)) log_.WriteLogStr(error, 2);
  // Entries of archives not yet deleted stay in the journal until their archive goes.
  for (QList<TJournalRecord>& records : earlier_)
    for (TJournalRecord& r : records) r.Number = journal_.Add(r.Output, r.Identity, r.What);
  journal_.Sync();
}

void TRunDurability::Expect(const TReplacedInput& what) {
  expected_ = what;
  expecting_ = !what.Input.isEmpty();
  current_ = 0;
}

void TRunDurability::EndExpect() {
  if (expecting_ && current_ > 0 && expected_.IsEntry()) entryRecords_[expected_.Input] << current_;
  expecting_ = false;
  current_ = 0;
}

void TRunDurability::BeforeLink(const QString& path, const TFileIdentity& id) {
  if (!expecting_ || IsScratch(path)) return;
  const qint64 earlier = current_;
  current_ = journal_.Add(path, id, expected_);
  currentOutput_ = path;
  journal_.Done(earlier);
}

void TRunDurability::NotLinked(const QString& path) {
  if (!expecting_ || current_ == 0 || path != currentOutput_) return;
  journal_.Done(current_);
  current_ = 0;
}

void TRunDurability::RecordExisting(const QString& path) {
  if (!expecting_) return;
  BeforeLink(path, IdentityOfPath(path));
  // The equal file may have been written in this group: it is synced with it.
  Linked(path);
}

void TRunDurability::Linked(const QString& path) {
  if (IsScratch(path)) return;
  if (undo_) undo_->Output(path);
  if (!groupTimer_.isValid()) groupTimer_.start();
  if (outputSet_.contains(path)) return;
  outputSet_.insert(path);
  outputs_ << path;
}

void TRunDurability::AfterSync(std::function<void()> action) {
  if (!groupTimer_.isValid()) groupTimer_.start();
  actions_ << std::move(action);
}

void TRunDurability::ArchiveGone(const QString& archive) {
  for (qint64 record : entryRecords_.take(archive)) journal_.Done(record);
  for (const TJournalRecord& r : earlier_.take(archive)) journal_.Done(r.Number);
}

QString TRunDurability::EarlierOutput(const QString& archive, const QString& entry) const {
  const auto found = earlier_.constFind(archive);
  if (found == earlier_.constEnd()) return {};
  for (const TJournalRecord& r : *found)
    if (r.What.Entry == entry && IdentityOfPath(r.Output) == r.Identity) return r.Output;
  return {};
}

void TRunDurability::SyncIfDue() {
  if (std::max(outputs_.size(), actions_.size()) >= kGroupOutputs ||
      (groupTimer_.isValid() && groupTimer_.elapsed() >= kGroupMilliseconds))
    HandGroup();
  Conclude(syncer_.TakeFinished());
  if (syncer_.InFlight() > kGroupsInFlight) Conclude(syncer_.WaitUntil(kGroupsInFlight, betweenSyncs_));
}

QStringList TRunDurability::GroupFolders() const {
  QSet<QString> folders;
  for (const QString& path : outputs_) {
    // The folder of each output, and those above it up to a folder of the run, which
    // the run may have made for it.
    for (QString dir = DirectoryOf(path); !dir.isEmpty() && !folders.contains(dir); dir = ParentFolder(dir)) {
      folders.insert(dir);
      if (runFolders_.contains(dir) || dir == QLatin1String("/")) break;
    }
  }
  return folders.values();
}

void TRunDurability::HandGroup() {
  if (outputs_.isEmpty() && actions_.isEmpty()) return;
  TSyncGroup group;
  group.Folders = GroupFolders();
  group.Files = std::move(outputs_);
  group.JournalFd = journal_.Descriptor();
  group.Actions = std::move(actions_);
  outputs_.clear();
  actions_.clear();
  outputSet_.clear();
  groupTimer_.invalidate();
  syncer_.Hand(std::move(group));
}

void TRunDurability::Conclude(const QList<TSyncGroup>& groups) {
  for (const TSyncGroup& group : groups) {
    for (const QString& path : group.FailedFiles)
      log_.WriteLogStr(QStringLiteral("не могу записать на диск ") + path, 2);
    // An input goes only when what replaces it is on disk; otherwise it stays, and the
    // journal lets the next run decide.
    if (!group.Synced) continue;
    for (const std::function<void()>& action : group.Actions) action();
  }
}

void TRunDurability::Sync() {
  HandGroup();
  Conclude(syncer_.WaitUntil(0, betweenSyncs_));
}

void TRunDurability::Finish() {
  Sync();
  journal_.Finish();
}

}  // namespace shelvix
