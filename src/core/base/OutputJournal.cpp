/*
 * Writes the run journal as lines appended to one file and reads it back. Start truncates the file
 * and writes the header. Add writes a W record for each output and counts it as pending, and Done
 * writes a D line and uncounts it. Finish closes the file and deletes it when nothing is pending.
 * ReadPending parses an earlier file independently of the writing side, dropping every W record
 * whose number has a D line. Paths go through EncodedPathField and DecodedPathField, so names with
 * non-UTF-8 bytes survive the trip.
 */
#include "base/OutputJournal.h"

#include "base/NativeNames.h"
#include "text/Util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>

namespace shelvix {

namespace {

const QByteArray kMagic = "shelvix-journal";
const QByteArray kVersion = "1";

}  // namespace

TReplacedInput ReplacedInputOf(const QString& input, const QString& entry) {
  TReplacedInput what;
  what.Input = input;
  what.Entry = entry;
  struct stat st {};
  // stat follows links, so the size and time are those of the file a link leads to; a missing
  // input keeps a time of 0.
  if (::stat(NativePath(input).constData(), &st) != 0) {
    what.InputSize = -1;
    return what;
  }
  what.InputSize = qint64(st.st_size);
  // 12 s and 5 ns give 12000000005.
  what.InputModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return what;
}

TOutputJournal::TOutputJournal(const QString& file, const QString& programDir) : file_(file), programDir_(programDir) {}

TOutputJournal::~TOutputJournal() {
  if (fd_ >= 0) ::close(fd_);
}

QList<TJournalRecord> TOutputJournal::ReadPending(QStringList* problems) const {
  QFile f;
  // A journal that cannot be opened, a missing one included, gives no records and no problems.
  if (!OpenNativeForReading(f, file_)) return {};
  const QByteArray content = f.readAll();
  QList<QByteArray> lines = content.split('\n');
  // The last element is what follows the last line end: empty, or a line cut short.
  if (!lines.last().isEmpty()) problems->append(QStringLiteral("последняя запись оборвана"));
  lines.removeLast();
  // Empty content is a journal with nothing in it and is no problem; any other content without a
  // complete header line is reported.
  if (lines.isEmpty()) {
    if (!content.isEmpty()) problems->append(QStringLiteral("нет заголовка"));
    return {};
  }
  const QList<QByteArray> header = lines.first().split('\t');
  if (header.size() != 3 || header[0] != kMagic || header[1] != kVersion) {
    problems->append(QStringLiteral("это не журнал Shelvix"));
    return {};
  }
  // The journal must belong to this program folder; the decoded texts are compared.
  if (DecodedPathField(header[2]) != programDir_) {
    problems->append(QStringLiteral("журнал другой папки программы ") + DecodedPathField(header[2]));
    return {};
  }
  QList<TJournalRecord> records;
  QSet<qint64> done;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].split('\t');
    // Every line needs a kind and a number; a number that does not parse makes the line
    // unreadable.
    bool ok = f.size() >= 2;
    const qint64 number = ok ? f[1].toLongLong(&ok) : 0;
    if (ok && f[0] == "D" && f.size() == 2) {
      done.insert(number);
      continue;
    }
    if (ok && f[0] == "W" && f.size() == 10) {
      TJournalRecord r;
      r.Number = number;
      bool n[6];
      r.Output = DecodedPathField(f[2]);
      // Each of the five numbers records its parse result in n, and n[5] requires both paths to be
      // non-empty; a single false makes the whole line unreadable.
      r.Identity = {f[3].toULongLong(&n[0]), f[4].toULongLong(&n[1]), f[5].toLongLong(&n[2])};
      r.What.Input = DecodedPathField(f[6]);
      // The entry is no path on disk, so it is plain percent-encoded UTF-8 and records no bytes.
      r.What.Entry = QString::fromUtf8(QByteArray::fromPercentEncoding(f[7]));
      r.What.InputSize = f[8].toLongLong(&n[3]);
      r.What.InputModifiedNs = f[9].toLongLong(&n[4]);
      n[5] = !r.Output.isEmpty() && !r.What.Input.isEmpty();
      if (std::all_of(std::begin(n), std::end(n), [](bool b) { return b; })) {
        records << r;
        continue;
      }
    }
    problems->append(QStringLiteral("запись %1 не читается").arg(i + 1));
  }
  // Done marks are applied after every line has been read, so a D line counts wherever it stands.
  records.removeIf([&done](const TJournalRecord& r) { return done.contains(r.Number); });
  return records;
}

bool TOutputJournal::Start(QString* error) {
  if (fd_ >= 0) ::close(fd_);
  // O_APPEND puts each write at the end of the file, and O_NOFOLLOW refuses a link at the
  // journal's name. Mode 0600 gives no access to group or others.
  fd_ = ::open(NativePath(file_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    if (error)
      *error = QStringLiteral("не могу записать журнал ") + file_ + QStringLiteral(": ") + SystemErrorText(errno);
    return false;
  }
  // A fresh journal numbers from 1 again; numbers from an earlier file do not carry over.
  next_ = 1;
  pending_ = 0;
  Append(kMagic + '\t' + kVersion + '\t' + EncodedPathField(programDir_) + '\n');
  return true;
}

void TOutputJournal::Append(const QByteArray& line) {
  if (fd_ < 0) return;
  // One write a record: a process killed meanwhile leaves whole lines; only a power cut
  // may cut the last one, which the next run leaves aside.
  for (qsizetype done = 0; done < line.size();) {
    const ssize_t w = ::write(fd_, line.constData() + done, size_t(line.size() - done));
    if (w < 0 && errno == EINTR) continue;
    // On an error or a zero-byte write the rest of the line is not written and nothing is
    // reported.
    if (w <= 0) return;
    done += w;
  }
}

qint64 TOutputJournal::Add(const QString& output, const TFileIdentity& identity, const TReplacedInput& what) {
  // Numbers rise by one from 1 after each Start; pending_ is the number of Add calls minus the
  // Done calls that count.
  const qint64 number = next_++;
  ++pending_;
  QByteArray line = "W\t" + QByteArray::number(number) + '\t' + EncodedPathField(output) + '\t' +
                    QByteArray::number(identity.Device) + '\t' + QByteArray::number(identity.Inode) + '\t' +
                    QByteArray::number(identity.Size) + '\t' + EncodedPathField(what.Input) + '\t' +
                    what.Entry.toUtf8().toPercentEncoding("/") + '\t' + QByteArray::number(what.InputSize) + '\t' +
                    QByteArray::number(what.InputModifiedNs) + '\n';
  Append(line);
  return number;
}

void TOutputJournal::Done(qint64 number) {
  // Numbers below 1, which Add never gives, are ignored and leave pending_ as it is.
  if (number <= 0) return;
  --pending_;
  Append("D\t" + QByteArray::number(number) + '\n');
}

// With no journal open there is nothing to sync, which counts as success.
bool TOutputJournal::Sync() { return fd_ < 0 || ::fdatasync(fd_) == 0; }

void TOutputJournal::Finish() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  // A journal with records still pending stays for ReadPending in the next run.
  if (pending_ <= 0) ::unlink(NativePath(file_).constData());
}

}  // namespace shelvix
