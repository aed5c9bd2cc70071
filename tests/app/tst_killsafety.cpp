// The command-line program killed with SIGKILL at random moments over a few hundred real
// books, loose and in ZIPs, and then run to the end: every book is still where it was or
// complete in one output folder, exactly once (no numbered second copy), no temporary or
// half-written file is left anywhere, and no file of an input archive is lost.
//
// The kill moments come from a seeded generator; SHELVIX_KILL_SEED repeats a run. Besides,
// strace kills the run at the moments that matter most: at the deletion of an input whose
// output is written (a loose book, an archive), and while a group of outputs is synced.

#include "CorpusBooks.h"
#include "InputTree.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>

using namespace shelvix::test;
using namespace shelvix::test::corpus;

namespace {

// A run that went through: 0, or 7 when it skipped books (the corpus holds some).
bool Completed(int exitCode) { return exitCode == 0 || exitCode == 7; }

// Books by what happens to them: kept, rewritten (capitals, windows-1251), invalid,
// skipped; two large ones keep the writes busy for a while.
const QStringList kLooseBooks{kValid,
                              kValid2,
                              kUpperUtf8,
                              kCp1251,
                              kInvalid,
                              kBroken,
                              QStringLiteral("fbreaderj_image.fb2"),
                              QStringLiteral("onlyoffice_test2.fb2"),
                              QStringLiteral("fb3convert_hell_example_133321.fb2"),
                              QStringLiteral("fbe-next_fb2-metadata-smoke.fb2")};
// Small books that every book of a ZIP is taken from; none is skipped, so each ZIP is
// finished and repacked with its notes in the end.
const QStringList kPackedBooks{kValid, kValid2, kUpperUtf8, kCp1251, kInvalid};
constexpr int kLooseCopies = 150;
constexpr int kZips = 10;
constexpr int kBooksPerZip = 5;
constexpr int kRounds = 8;
constexpr int kMaxLinesBeforeKill = 30;  // the start of a run logs 6 lines
constexpr int kMaxKillDelayMs = 40;

const QStringList kOutputFolders{"out", "invalid", "warn", "trash"};
const QStringList kRunFolders = kOutputFolders + QStringList{"in", "backup", "other"};

QString RunFolder(const QString& listed) { return listed.section(QLatin1Char('/'), 0, 0); }
QString LastLevel(const QString& listed) { return listed.section(QLatin1Char('/'), -1); }

// One book of the input: its unique name and where its bytes come from.
struct TInputBook {
  QString name;
  QString corpus;
};

quint32 Seed() {
  bool ok = false;
  const quint32 seed = qEnvironmentVariable("SHELVIX_KILL_SEED").toUInt(&ok);
  return ok ? seed : 20261212u;
}

class TKillFixture {
 public:
  explicit TKillFixture(const QString& settings) : root_(dir_.path() + QLatin1Char('/')), prog_(root_ + "prog/") {
    PrepareRunProgramFolder(prog_);
    QFile::copy(ProgramDir() + "shelvix-cli", prog_ + "shelvix-cli");
    for (const QString& folder : kRunFolders) QDir().mkpath(root_ + folder);
    WriteRunProfile(root_ + "profile.ini", root_, settings);
  }

  // The first start creates the reference database; it runs before the books are there,
  // so that the kills fall on the work with books. Then the input is made.
  bool Prepare() {
    if (!Completed(RunToEnd().first)) return false;
    MakeInput();
    return true;
  }

  QString Root() const { return root_; }
  const QList<TInputBook>& Books() const { return books_; }

  // Starts a run and kills it delayMs after it logged its lines-th line, unless it ends
  // first; true when it was killed. Counting lines puts the kill among the books however
  // fast the machine is; the delay puts it anywhere in the work on the next book.
  bool RunAndKill(int lines, int delayMs) {
    QProcess run;
    Start(run);
    int seen = 0;
    while (seen < lines && run.state() == QProcess::Running) {
      run.waitForReadyRead(100);
      while (run.canReadLine()) seen += run.readLine().size() > 0;
    }
    if (run.waitForFinished(delayMs)) return false;
    run.kill();  // SIGKILL
    run.waitForFinished(10000);
    return true;
  }
  // Runs to the end; the exit code, and what the program printed when it was not 0.
  std::pair<int, QString> RunToEnd() {
    QProcess run;
    Start(run);
    run.waitForFinished(60000);
    const int code = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    return {code, QString::fromUtf8(run.readAll())};
  }
  // Runs under strace, which kills the run with SIGKILL at the first call of one of
  // calls (a comma-separated list) on path; true when it was killed.
  bool RunAndKillAt(const QString& calls, const QString& path) {
    QProcess run;
    run.setWorkingDirectory(root_);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("strace", {"-f", "-o", "/dev/null", "-e", "inject=" + calls + ":signal=KILL", "-P", path,
                         prog_ + "shelvix-cli", "run", "--settings", root_ + "profile.ini"});
    run.waitForStarted();
    run.waitForFinished(120000);
    // strace ends as its tracee did: killed by the same signal.
    return run.exitStatus() == QProcess::CrashExit || run.exitCode() == 128 + SIGKILL;
  }
  bool JournalLeft() const { return QFile::exists(prog_ + "shelvix.journal"); }
  QString Journal() const { return QString::fromUtf8(ReadFile(prog_ + "shelvix.journal")); }

  // Every file below the run folders, looked into archives.
  QMap<QString, QByteArray> Files() const {
    QMap<QString, QByteArray> files;
    for (const QString& folder : kRunFolders) {
      const QMap<QString, QByteArray> below = FilesWithArchives(root_ + folder);
      for (auto it = below.begin(); it != below.end(); ++it) files.insert(folder + "/" + it.key(), it.value());
    }
    return files;
  }

 private:
  void Start(QProcess& run) {
    run.setWorkingDirectory(root_);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(prog_ + "shelvix-cli", {"run", "--settings", root_ + "profile.ini"});
    run.waitForStarted();
  }

  // Books named "kNNN-<corpus name>", half of them in a subfolder, and ZIPs of books
  // with a note that is not a book; every third ZIP holds some of its books and another
  // note in a ZIP inside.
  void MakeInput() {
    for (int i = 0; i < kLooseCopies; ++i) {
      const QString corpus = kLooseBooks[i % kLooseBooks.size()];
      const TInputBook book{QStringLiteral("k%1-").arg(i, 3, 10, QLatin1Char('0')) + corpus, corpus};
      CreateDescribed(root_ + (i % 2 ? "in/sub/" : "in/") + book.name, Book(book.corpus));
      books_ << book;
    }
    for (int z = 0; z < kZips; ++z) {
      QStringList entries{QStringLiteral("notes-%1.txt=text:notes of ZIP %1").arg(z)};
      QStringList inner{QStringLiteral("notes-inner-%1.txt=text:notes of the ZIP inside ZIP %1").arg(z)};
      for (int b = 0; b < kBooksPerZip; ++b) {
        const QString corpus = kPackedBooks[(z + b) % kPackedBooks.size()];
        const TInputBook book{QStringLiteral("z%1-%2-").arg(z).arg(b) + corpus, corpus};
        (z % 3 == 2 && b < 3 ? inner : entries) << book.name + "=" + Book(corpus);
        books_ << book;
      }
      if (z % 3 == 2) entries << QStringLiteral("inner-%1.zip=zip{").arg(z) + inner.join('\t') + "}";
      CreateDescribed(root_ + QStringLiteral("in/z%1.zip").arg(z), "zip{" + entries.join('\t') + "}");
    }
  }

  QTemporaryDir dir_;
  QString root_;
  QString prog_;
  QList<TInputBook> books_;
};

// Why a file in an output folder is not a complete output, or an empty text.
QString OutputFault(const QString& listed, const QByteArray& bytes, bool packed,
                    const QMap<QString, QByteArray>& files) {
  for (const QString& level : listed.split('/'))
    if (level.startsWith('.')) return "a hidden (temporary) name";
  if (bytes.isEmpty()) return "empty";
  const bool insideArchive = IsInsideArchive(listed);
  if (listed.endsWith(".zip") && !insideArchive) {
    if (!packed) return "a ZIP where books are written unpacked";
    const QString inside = listed + "!/";
    const auto first = files.lowerBound(inside);
    if (first == files.end() || !first.key().startsWith(inside)) return "a ZIP that cannot be read";
    const auto second = std::next(first);
    if (second != files.end() && second.key().startsWith(inside)) return "a ZIP of more than one file";
    return {};
  }
  if (!listed.endsWith(".fb2")) return "not a book";
  if (packed && !insideArchive) return "an unpacked book where books are packed";
  if (BookBodyText(bytes).isEmpty()) return "a book that does not parse";
  return {};
}

}  // namespace

class TestKillSafety : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void killedRunsLoseNothing_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("packed");
    const QString common = "DoDelInpFiles=1\nDoDelInpFromArc=1\nDoValidation=1\nEncode2UTF=1\nDoRename=0\nDoProgress=0";
    QTest::newRow("unpacked output, backups") << common + "\nOutFileMode=0\nDoBackup=1" << false;
    QTest::newRow("ZIP output") << common + "\nOutFileMode=1" << true;
  }
  void killedRunsLoseNothing() {
    QFETCH(QString, settings);
    QFETCH(bool, packed);
    TKillFixture f(settings);
    QVERIFY(f.Prepare());
    const QMap<QString, QByteArray> before = f.Files();

    QRandomGenerator random(Seed());
    int killed = 0;
    for (int round = 0; round < kRounds; ++round) {
      const int lines = int(random.bounded(1, kMaxLinesBeforeKill));
      const int delay = int(random.bounded(kMaxKillDelayMs));
      const bool wasKilled = f.RunAndKill(lines, delay);
      killed += wasKilled;
      qInfo("seed %u, round %d: %s %d ms after line %d", Seed(), round, wasKilled ? "killed" : "ended", delay, lines);
    }
    QVERIFY2(killed >= kRounds / 2, "too few runs were killed in the middle; the machine is very slow or very fast");
    const auto [code, output] = f.RunToEnd();
    QVERIFY2(Completed(code), qPrintable(output));
    VerifyEveryBookOnce(f, before, packed);
  }

  // A run killed at one moment that matters, by strace, then run to the end.
  void killedAtTheMomentsThatMatter_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("packed");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resumed");  // what the next run says it completed
    const QString common = "DoDelInpFiles=1\nDoDelInpFromArc=1\nDoValidation=1\nEncode2UTF=1\nDoRename=0\nDoProgress=0";
    // k003 is a windows-1251 book, rewritten in UTF-8, in the subfolder.
    const QString rewritten = "in/sub/k003-" + kCp1251;
    // Inputs deleted for good (KeepRuns=0), and kept for taking the run back: renamed
    // into the run's keep folder instead.
    const QString forGood = "\nKeepRuns=0";
    const QString renames = "rename,renameat,renameat2";
    QTest::newRow("input deleted, unpacked output") << common + forGood + "\nOutFileMode=0" << false
                                                    << "unlink,unlinkat" << rewritten << "Прерванный запуск: удален ";
    QTest::newRow("input deleted, ZIP output") << common + forGood + "\nOutFileMode=1" << true << "unlink,unlinkat"
                                               << rewritten << "Прерванный запуск: удален ";
    QTest::newRow("repacked archive deleted") << common + forGood + "\nOutFileMode=0" << false << "unlink,unlinkat"
                                              << QString("in/z1.zip") << "Прерванный запуск: удален ";
    QTest::newRow("input kept, unpacked output")
        << common + "\nOutFileMode=0" << false << renames << rewritten << "Прерванный запуск: удален ";
    QTest::newRow("input kept, ZIP output")
        << common + "\nOutFileMode=1" << true << renames << rewritten << "Прерванный запуск: удален ";
    QTest::newRow("repacked archive kept")
        << common + "\nOutFileMode=0" << false << renames << QString("in/z1.zip") << "Прерванный запуск: удален ";
    QTest::newRow("archive's books written, repacked archive not named, ZIP output")
        << common + "\nOutFileMode=1" << true << "linkat" << QString("in/z1.zip.zip") << " прерванным запуском";
    QTest::newRow("group sync") << common + "\nOutFileMode=0" << false << "fdatasync,fsync"
                                << "out/k003-" + kCp1251 << QString();
  }
  void killedAtTheMomentsThatMatter() {
    QFETCH(QString, settings);
    QFETCH(bool, packed);
    QFETCH(QString, calls);
    QFETCH(QString, path);
    QFETCH(QString, resumed);
    if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
    TKillFixture f(settings);
    QVERIFY(f.Prepare());
    const QMap<QString, QByteArray> before = f.Files();
    QVERIFY2(f.RunAndKillAt(calls, f.Root() + path), "the run was not killed");
    QVERIFY(f.JournalLeft());
    const auto [code, output] = f.RunToEnd();
    QVERIFY2(Completed(code), qPrintable(output));
    if (!resumed.isEmpty()) QVERIFY2(output.contains(resumed), qPrintable(output));
    QVERIFY2(!f.JournalLeft(), qPrintable(f.Journal() + output));
    VerifyEveryBookOnce(f, before, packed);
  }

 private:
  // After the last run: every book exactly once where it belongs, nothing half-written.
  void VerifyEveryBookOnce(TKillFixture& f, const QMap<QString, QByteArray>& before, bool packed) {
    QMap<QString, QByteArray> original;  // book name → bytes
    for (const TInputBook& book : f.Books()) original.insert(book.name, DescribedBytes(Book(book.corpus)));

    const QMap<QString, QByteArray> after = f.Files();
    // Nothing half-written or temporary in an output folder.
    for (auto it = after.begin(); it != after.end(); ++it) {
      if (!kOutputFolders.contains(RunFolder(it.key()))) continue;
      const QString fault = OutputFault(it.key(), it.value(), packed, after);
      QVERIFY2(fault.isEmpty(), qPrintable(it.key() + ": " + fault));
    }
    // Every book: a skipped one still in the input as it was; any other complete in one
    // output folder and no longer in the input.
    for (const TInputBook& book : f.Books()) {
      QStringList inInput, outputs;
      for (auto it = after.begin(); it != after.end(); ++it) {
        if (!IsNameOrNumbered(LastLevel(it.key()), book.name)) continue;
        if (RunFolder(it.key()) == "in") inInput << it.key();
        if (kOutputFolders.contains(RunFolder(it.key()))) outputs << it.key();
      }
      const QByteArray bytes = original.value(book.name);
      if (book.corpus == kBroken) {
        const bool untouched = outputs.isEmpty() && inInput.size() == 1 && after.value(inInput.first()) == bytes;
        QVERIFY2(untouched, qPrintable(book.name));
        continue;
      }
      QVERIFY2(inInput.isEmpty(), qPrintable(book.name + " is still in the input: " + inInput.join(", ")));
      QVERIFY2(!outputs.isEmpty(), qPrintable(book.name + " is lost"));
      QVERIFY2(outputs.size() == 1, qPrintable(book.name + " is written more than once: " + outputs.join(", ")));
      QSet<QString> folders;
      for (const QString& output : outputs) {
        folders << RunFolder(output);
        const QByteArray written = after.value(output);
        const bool whole = written == bytes || BookBodyText(written) == BookBodyText(bytes);
        QVERIFY2(whole, qPrintable(output + " is not the whole book"));
      }
      QVERIFY2(folders.size() == 1, qPrintable(book.name + " is in several output folders: " + outputs.join(", ")));
    }
    // A backup is a whole copy of its book.
    for (auto it = after.begin(); it != after.end(); ++it) {
      if (RunFolder(it.key()) != "backup") continue;
      const bool whole = std::any_of(original.keyBegin(), original.keyEnd(), [&](const QString& name) {
        return IsNameOrNumbered(LastLevel(it.key()), name) && original.value(name) == it.value();
      });
      QVERIFY2(whole, qPrintable(it.key() + " is not a whole copy of its book"));
    }
    // The input keeps the books that were skipped and the notes of every ZIP, repacked.
    for (auto it = after.begin(); it != after.end(); ++it) {
      if (RunFolder(it.key()) != "in") continue;
      const QString name = LastLevel(it.key());
      const bool known = it.key().endsWith(".zip") || name.startsWith("notes-") || original.contains(name);
      QVERIFY2(known && !name.startsWith('.'), qPrintable(it.key() + " was not in the input"));
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
      if (!LastLevel(it.key()).startsWith("notes-")) continue;
      const bool kept = std::any_of(after.keyBegin(), after.keyEnd(), [&](const QString& path) {
        return RunFolder(path) == "in" && LastLevel(path) == LastLevel(it.key()) && after.value(path) == it.value();
      });
      QVERIFY2(kept, qPrintable(it.key() + " is lost"));
    }
  }
};

QTEST_GUILESS_MAIN(TestKillSafety)
#include "tst_killsafety.moc"
