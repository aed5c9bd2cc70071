#pragma once
// The run journal: the outputs a moving run has written whose inputs are not deleted yet.
// A run killed meanwhile leaves it behind, and the next run completes or undoes what it
// lists before it walks (see docs/decisions.md, "Journal of a run").
//
// A text file in the program folder, one record a line, fields separated by tabs, paths
// as the bytes the file system has them, percent-encoded:
//   shelvix-journal 1 <program folder>                      the first line
//   W <n> <output> <device> <inode> <size> <input> <entry> <input size> <input mtime>
//   D <n>                                                   record n is done
// <entry> is empty for a loose input; otherwise <input> is an archive and <entry> the
// path of the book inside it, with "!/" between the levels of archives inside archives.
// The input's (or archive's) size and modification time in nanoseconds tell whether it
// is still the file that was processed.

#include "base/NewFile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace shelvix {

// What an output replaces: a loose input file, or an entry of an archive.
struct TReplacedInput {
  QString Input;  // the loose file, or the archive
  QString Entry;  // empty for a loose file
  qint64 InputSize = 0;
  qint64 InputModifiedNs = 0;
  bool IsEntry() const { return !Entry.isEmpty(); }
};

// A loose input file, or an entry of an archive, with the size and modification time of
// the file (the input, or the archive) as the journal keeps them; size -1 when there is
// no file.
TReplacedInput ReplacedInputOf(const QString& input, const QString& entry);
inline TReplacedInput LooseInput(const QString& path) { return ReplacedInputOf(path, QString()); }

struct TJournalRecord {
  qint64 Number = 0;
  QString Output;
  TFileIdentity Identity;
  TReplacedInput What;
};

class TOutputJournal {
 public:
  TOutputJournal(const QString& file, const QString& programDir);
  ~TOutputJournal();
  TOutputJournal(const TOutputJournal&) = delete;
  TOutputJournal& operator=(const TOutputJournal&) = delete;

  QString FileName() const { return file_; }

  // The records of an earlier run not marked done. What does not read (another program
  // folder's journal, a cut last line, a line that does not parse) is said in *problems
  // and left out; a journal that is not ours gives no records at all.
  QList<TJournalRecord> ReadPending(QStringList* problems) const;

  // Starts a fresh journal; false with the reason in *error.
  bool Start(QString* error);
  // Appends a record; its number.
  qint64 Add(const QString& output, const TFileIdentity& identity, const TReplacedInput& what);
  void Done(qint64 number);
  // The records so far reach the disk.
  bool Sync();
  // The open journal file, for a sync on another thread (-1 when none is open).
  int Descriptor() const { return fd_; }
  // Ends the journal: the file goes when nothing is pending, else it stays for the next run.
  void Finish();
  int PendingCount() const { return pending_; }

 private:
  void Append(const QByteArray& line);

  QString file_;
  QString programDir_;
  int fd_ = -1;
  qint64 next_ = 1;
  int pending_ = 0;
};

}  // namespace shelvix
