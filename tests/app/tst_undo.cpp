// Taking a run back (shelvix-cli undo): after a moving run over the corpus with archives,
// the input tree and the output folders are as they were, byte for byte; an output
// changed by hand stays and is named; a run killed in its middle is taken back as well.

#include "CliRunner.h"
#include "InputTree.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

namespace {

const QStringList kFolders{"in", "out", "invalid", "warn", "trash", "lang"};

struct TUndoRun {
  QTemporaryDir dir;
  QString root = dir.path() + "/";
  QString cli = root + "prog/shelvix-cli";

  explicit TUndoRun(const QString& options) {
    PrepareRunProgramFolder(root + "prog/");
    QFile::copy(ProgramDir() + "shelvix-cli", cli);
    for (const QString& folder : kFolders) QDir().mkpath(root + folder);
    // What the output folders held before: it must stay.
    WriteFile(root + "out/earlier/kept.fb2", PlainBook());
    WriteFile(root + "warn/notes.txt", "notes");
    WriteFile(root + "profile.ini",
              QString("[COMMON]\nInDir=%1in/\nOutDir=%1out/\nOutDirNotValid=%1invalid/\nOutDirWarning=%1warn/\n"
                      "OutDirTrash=%1trash/\nPathForOtherLangsFiles=%1lang/\nDoSubDir=1\nDoRename=1\n"
                      "RenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN\nDoRenameExtendedMode=0\nDoDelInpFiles=1\n"
                      "LangDetectMode=0\n%2\n")
                  .arg(root, options)
                  .toUtf8());
  }
  TCliResult Cli(const QStringList& args) const { return RunCli(cli, root, args, 300000); }

  // Every file (archives with their items) and every folder of the run's folders.
  QMap<QString, QByteArray> Tree() const { return RunTree(root, kFolders); }
};

// count books b0.fb2, b1.fb2, ... of their own titles into dir.
void WriteTitledBooks(const QString& dir, int count) {
  for (int i = 0; i < count; ++i) {
    QByteArray book = PlainBook();
    book.replace("Война и мир", QString("Книга %1").arg(i).toUtf8());
    WriteFile(dir + QString("b%1.fb2").arg(i), book);
  }
}

void CompareTrees(const QMap<QString, QByteArray>& after, const QMap<QString, QByteArray>& before) {
  QStringList differ;
  for (auto it = before.begin(); it != before.end(); ++it)
    if (after.value(it.key()) != it.value()) differ << it.key();
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key())) differ << "new: " + it.key();
  QVERIFY2(differ.isEmpty(), qPrintable(differ.mid(0, 20).join('\n')));
}

}  // namespace

class TestUndo : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void undoPutsEverythingBack_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("options");
    QTest::newRow("renamed, validated") << "OutFileMode=0\nDoValidation=1\nEncode2UTF=1";
    QTest::newRow("packed, archives repacked") << "OutFileMode=1\nDoValidation=1\nDoDelInpFromArc=1";
    QTest::newRow("as found, moved by rename") << "DoRename=0\nDoValidation=0\nDoCheckName=0\nDoCheckGenres=0\n"
                                                  "DoCheckSeries=0\nDoLat2Cyr=0\nEncode2UTF=0\nDoRepairMarkup=0";
  }
  void undoPutsEverythingBack() {
    QFETCH(QString, options);
    TUndoRun run(options);
    CopyTree(CorpusBooksDir(), run.root + "in/books");
    CopyTree(CorpusArchivesDir(), run.root + "in/archives");
    const QMap<QString, QByteArray> before = run.Tree();
    const TCliResult done = run.Cli({"run", "--settings", "profile.ini"});
    QVERIFY2(done.exitCode == 0 || done.exitCode == 7, qPrintable(done.err));
    QVERIFY(done.out.join('\n').contains("Для отмены обработки сохранено входных файлов - "));
    QVERIFY(run.Tree() != before);
    QVERIFY(!QFileInfo::exists(run.root + "in/" + kKeptName()));

    const TCliResult undone = run.Cli({"undo"});
    QVERIFY2(undone.exitCode == 0, qPrintable(undone.out.join('\n') + undone.err));
    QVERIFY(undone.out.join('\n').contains("Изменения справочника не отменяются"));
    CompareTrees(run.Tree(), before);
    // Nothing left to take back.
    QCOMPARE(run.Cli({"undo"}).exitCode, 5);
  }

  // An output changed by hand after the run stays, and the undo says so; the rest goes back.
  void changedOutputStays() {
    TUndoRun run("DoValidation=0");
    WriteTitledBooks(run.root + "in/", 5);
    const QMap<QString, QByteArray> before = run.Tree();
    QCOMPARE(run.Cli({"run", "--settings", "profile.ini"}).exitCode, 0);
    QStringList written;
    for (const QString& folder : {QString("out"), QString("warn")})
      for (const QString& file : FilesBelow(run.root + folder))
        if (file.endsWith(".fb2") && !file.startsWith("earlier/")) written << run.root + folder + "/" + file;
    QCOMPARE(written.size(), 5);
    WriteFile(written.first(), "changed by hand");
    const TCliResult undone = run.Cli({"undo"});
    QCOMPARE(undone.exitCode, 5);  // not everything could be put back
    QVERIFY2(undone.out.join('\n').contains("изменён после обработки, оставлен: " + written.first()),
             qPrintable(undone.out.join('\n')));
    QCOMPARE(ReadFile(written.first()), QByteArray("changed by hand"));
    QCOMPARE(FilesBelow(run.root + "in").size(), 5);  // every input back
    for (const QString& file : FilesBelow(run.root + "in"))
      QCOMPARE(ReadFile(run.root + "in/" + file), before.value("in/" + file));
  }

  // A run killed in its middle: its undo puts the input tree and the output folders back.
  void killedRunIsTakenBack() {
    TUndoRun run("DoValidation=0");
    WriteTitledBooks(run.root + "in/", 800);
    const QMap<QString, QByteArray> before = run.Tree();
    QProcess process;
    process.setWorkingDirectory(run.root);
    process.start(run.cli, {"run", "--settings", "profile.ini"});
    QByteArray out;
    // Killed once books are placed and inputs have gone (after their outputs were synced).
    auto inputsLeft = [&] { return FilesBelow(run.root + "in").size(); };
    while ((out.count(" - " + run.root.toUtf8()) < 300 || inputsLeft() >= 800) && process.waitForReadyRead(60000))
      out += process.readAllStandardOutput();
    QVERIFY(process.state() == QProcess::Running);
    process.kill();
    QVERIFY(process.waitForFinished(60000));
    QVERIFY(inputsLeft() < 800);
    const TCliResult undone = run.Cli({"undo"});
    QVERIFY2(undone.exitCode == 0, qPrintable(undone.out.join('\n') + undone.err));
    CompareTrees(run.Tree(), before);
  }

  // An input folder on another file system than the program folder: its inputs are kept
  // beside them, in a folder the next run does not walk, and come back from there.
  void inputOnAnotherFileSystem() {
    QTemporaryDir shm(QStringLiteral("/dev/shm/shelvix-undo-XXXXXX"));
    TUndoRun run("DoValidation=0");
    struct stat a {
    }, b{};
    if (!shm.isValid() || ::stat("/dev/shm", &a) != 0 || ::stat(qPrintable(run.root), &b) != 0 || a.st_dev == b.st_dev)
      QSKIP("no folder on another file system than the temporary folder (/dev/shm)");
    const QString in = shm.path() + "/in/";
    QByteArray profile = ReadFile(run.root + "profile.ini");
    profile.replace(QString("InDir=%1in/").arg(run.root).toUtf8(), ("InDir=" + in).toUtf8());
    WriteFile(run.root + "profile.ini", profile);
    WriteTitledBooks(in, 3);
    const QMap<QString, QByteArray> before = FilesWithArchives(in);
    QCOMPARE(run.Cli({"run", "--settings", "profile.ini"}).exitCode, 0);
    QStringList kept = FilesBelow(in);
    QCOMPARE(kept.size(), 3);
    for (const QString& file : kept) QVERIFY2(file.startsWith(".shelvix-kept/"), qPrintable(file));
    // A second run over the same folder leaves the kept inputs alone (and, keeping one
    // run, lets the first run's go).
    const TCliResult second = run.Cli({"run", "--settings", "profile.ini"});
    QCOMPARE(second.exitCode, 0);
    QVERIFY(!second.out.join('\n').contains(".shelvix-kept"));
    QCOMPARE(FilesBelow(in).size(), 0);
    // The books once more, run again and taken back: they return from beside them.
    WriteTitledBooks(in, 3);
    QCOMPARE(run.Cli({"run", "--settings", "profile.ini"}).exitCode, 0);
    QCOMPARE(run.Cli({"undo"}).exitCode, 0);
    QCOMPARE(FilesWithArchives(in), before);
  }

  // A name that is not UTF-8 (Windows-1251 bytes, as archives and old disks have them)
  // comes back under its own bytes.
  void nameInAnotherEncodingComesBack() {
    TUndoRun run("DoValidation=0");
    const QByteArray name = QFile::encodeName(run.root + "in/") + "\xea\xed\xe8\xe3\xe0.fb2";
    QFile raw(QFile::decodeName(name));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QVERIFY(raw.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(raw.write(PlainBook()), qint64(PlainBook().size()));
    raw.close();
    QCOMPARE(run.Cli({"run", "--settings", "profile.ini"}).exitCode, 0);
    QVERIFY(::access(name.constData(), F_OK) != 0);
    QCOMPARE(run.Cli({"undo"}).exitCode, 0);
    QFile back;
    const int again = ::open(name.constData(), O_RDONLY);
    QVERIFY2(again >= 0, "the input is not back under its own bytes");
    QVERIFY(back.open(again, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(back.readAll(), PlainBook());
  }

  // KeepRuns=0: inputs go for good, as runs always did, and there is nothing to take back.
  void keepingSwitchedOff() {
    TUndoRun run("DoValidation=0\nKeepRuns=0");
    WriteFile(run.root + "in/a.fb2", PlainBook());
    QCOMPARE(run.Cli({"run", "--settings", "profile.ini"}).exitCode, 0);
    QCOMPARE(FilesBelow(run.root + "in").size(), 0);
    QVERIFY(!QFileInfo::exists(run.root + "prog/UNDO") || QDir(run.root + "prog/UNDO").isEmpty());
    const TCliResult undone = run.Cli({"undo"});
    QCOMPARE(undone.exitCode, 5);
    QVERIFY2(undone.err.contains("Нет обработки, которую можно отменить"), qPrintable(undone.err));
  }

 private:
  static QString kKeptName() { return QStringLiteral(".shelvix-kept"); }
};

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
