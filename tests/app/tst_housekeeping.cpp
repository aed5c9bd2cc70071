// Deleting empty folders (the cleaner and shelvix-cli clean-empty-dirs) on trees with
// files, links, link loops, unreadable folders and the program folder; and shelvix-cli
// search with a search settings file.

#include "CorpusBooks.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/Settings.h"
#include "housekeeping/EmptyDirs.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Which file a name leads to and when it was last written: a file written anew (even
// with the same bytes) gets another inode or modification time.
QString FileStamp(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("missing");
  return QStringLiteral("%1 %2.%3").arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

// Builds a tree from items "path/" (folder), "path" (file), "path->target" (link).
void MakeTree(const QString& root, const QStringList& items) {
  for (const QString& item : items) {
    const QString path = root + QLatin1Char('/') + item.section(QStringLiteral("->"), 0, 0);
    if (item.contains(QStringLiteral("->"))) {
      QDir().mkpath(QFileInfo(path).path());
      QVERIFY(QFile::link(item.section(QStringLiteral("->"), 1), path));
    } else if (item.endsWith(QLatin1Char('/'))) {
      QVERIFY(QDir().mkpath(path));
    } else {
      QDir().mkpath(QFileInfo(path).path());
      WriteFile(path, "x");
    }
  }
}

// Everything below root, folders with a trailing "/", links as "name@", without
// following links.
QStringList Listing(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi(path);
    const QString rel = QDir(root).relativeFilePath(path);
    out << (fi.isSymLink() ? rel + "@" : fi.isDir() ? rel + "/" : rel);
  }
  out.sort();
  return out;
}

struct TCliResult {
  int exitCode = -1;
  QString out, err;
};

// asNobody: as the user "nobody" (through setpriv), so that the superuser running the
// tests meets folders it may not read.
TCliResult RunCli(const QString& prog, const QStringList& args, bool asNobody = false) {
  QProcess p;
  if (asNobody)
    p.start(QStringLiteral("setpriv"),
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", prog + "shelvix-cli"} + args);
  else p.start(prog + "shelvix-cli", args);
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

class TestHousekeeping : public QObject {
  Q_OBJECT
  QTemporaryDir progRoot_;
  QString prog_;

 private Q_SLOTS:
  void initTestCase() {
    prog_ = progRoot_.path() + "/prog/";
    QDir().mkpath(prog_);
    QVERIFY(QFile::copy(ProgramDir() + "shelvix-cli", prog_ + "shelvix-cli"));
    PrepareProgramFolder(prog_);
  }

  // Rows: the tree, what remains, the number removed.
  void emptyDirs_data() {
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("remains");
    QTest::addColumn<int>("removed");
    QTest::newRow("a/b/c of empty folders: b and c go, a stays") << QStringList{"b/c/"} << QStringList{} << 2;
    QTest::newRow("a folder with a file and an empty subfolder")
        << QStringList{"f/book.fb2", "f/empty/"} << QStringList{"f/", "f/book.fb2"} << 1;
    QTest::newRow("a hidden file keeps its folder")
        << QStringList{"h/.keep", "h/x/y/"} << QStringList{"h/", "h/.keep"} << 2;
    QTest::newRow("a link to a file is something the folder holds")
        << QStringList{"t/real/", "l/ln->../t/real"} << QStringList{"l/", "l/ln@"} << 2;
    QTest::newRow("a link loop is neither followed nor removed")
        << QStringList{"loop/self->.", "loop/up->..", "e/"} << QStringList{"loop/", "loop/self@", "loop/up@"} << 1;
    QTest::newRow("a link to a folder holding empty folders is not followed")
        << QStringList{"d/link->../t2", "t2/deep/deeper/"} << QStringList{"d/", "d/link@"} << 3;
  }
  void emptyDirs() {
    QFETCH(QStringList, tree);
    QFETCH(QStringList, remains);
    QFETCH(int, removed);
    QTemporaryDir dir;
    MakeTree(dir.path() + "/a", tree);
    QDir().mkpath(dir.path() + "/a");
    const TCliResult r = RunCli(prog_, {"clean-empty-dirs", dir.path() + "/a"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.trimmed(), QStringLiteral("Удалено папок: ") + QString::number(removed));
    QVERIFY(QFileInfo(dir.path() + "/a").isDir());
    QCOMPARE(Listing(dir.path() + "/a"), remains);
  }

  // A folder that cannot be read keeps itself and its parents, with a line that says why.
  void unreadableFolder() {
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
      QSKIP("the superuser reads every folder, and setpriv is missing");
    QTemporaryDir dir;
    MakeTree(dir.path(), {"a/locked/inner/", "a/open/"});
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                     QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Another user needs to reach the program and the tree.
    for (const QString& d : {progRoot_.path(), prog_, dir.path(), dir.path() + "/a", dir.path() + "/a/open"})
      QFile::setPermissions(d, all);
    QVERIFY(QFile::setPermissions(dir.path() + "/a/locked", QFileDevice::WriteOwner | QFileDevice::WriteOther));
    const TCliResult r = RunCli(prog_, {"clean-empty-dirs", dir.path() + "/a"}, root);
    QFile::setPermissions(dir.path() + "/a/locked",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(r.exitCode, 5);
    QVERIFY2(r.err.contains("не могу открыть папку " + dir.path() + "/a/locked/"), qPrintable(r.err));
    QCOMPARE(Listing(dir.path() + "/a"), (QStringList{"locked/", "locked/inner/"}));
  }

  void givenFolderAndProgramFolder() {
    // The given folder stays even when empty; a link given as the folder is refused.
    QTemporaryDir dir;
    MakeTree(dir.path(), {"empty/", "target/sub/", "link->target"});
    TCliResult r = RunCli(prog_, {"clean-empty-dirs", dir.path() + "/empty"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFileInfo(dir.path() + "/empty").isDir());
    r = RunCli(prog_, {"clean-empty-dirs", dir.path() + "/link"});
    QCOMPARE(r.exitCode, 5);
    QVERIFY(QFileInfo(dir.path() + "/target/sub").isDir());

    // The program folder is left alone, also when it lies below the given folder.
    QDir().mkpath(prog_ + "TEMP/ZIP");
    r = RunCli(prog_, {"clean-empty-dirs", prog_});
    QVERIFY2(r.err.contains(QStringLiteral("папка программы не очищается")), qPrintable(r.err));
    QVERIFY(QFileInfo(prog_ + "TEMP/ZIP").isDir());
    r = RunCli(prog_, {"clean-empty-dirs", progRoot_.path()});
    QVERIFY(QFileInfo(prog_ + "TEMP/ZIP").isDir());
  }

  // The stop button: the work ends after the entry in progress; the text says so.
  void stop() {
    QTemporaryDir dir;
    MakeTree(dir.path(), {"a/", "b/", "c/", "d/"});
    TEmptyDirCleaner cleaner;
    int calls = 0;
    cleaner.stopRequested = [&calls] { return ++calls >= 2; };
    QVERIFY(!cleaner.DeleteEmptyDirs(dir.path()));
    QVERIFY(cleaner.Stopped());
    QCOMPARE(cleaner.DeletedCount(), 2);
    QCOMPARE(EmptyDirsResultText(cleaner.Stopped(), cleaner.DeletedCount()),
             QStringLiteral("Удаление прервано. Удалено папок: 2"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
  }

  void cliSearch() {
    SHELVIX_NEEDS_CORPUS();
    QTemporaryDir dir;
    const QString r = dir.path();
    QDir().mkpath(r + "/in/sub");
    QDir().mkpath(r + "/found");
    QVERIFY(QFile::copy(CorpusBooksDir() + corpus::kValid, r + "/in/" + corpus::kValid));
    QVERIFY(QFile::copy(CorpusBooksDir() + corpus::kValid2, r + "/in/sub/" + corpus::kValid2));
    QVERIFY(QFile::copy(CorpusArchivesDir() + "two-books-and-text.rar", r + "/in/two.rar"));
    TMySearchSettings kept;
    kept.Expressions = {"kept=as it is"};
    QVERIFY(WriteSearchFile(prog_ + "CurSearch.ini", kept));
    const QByteArray curSearchBefore = ReadFile(prog_ + "CurSearch.ini");

    TMySearchSettings s;
    s.InDir = r + "/in/";
    s.OutDir = r + "/found/";
    s.DoLowerCase = false;
    s.DoOrMode = true;
    s.Expressions = {"description\\title-info\\book-title=Smoke Test", "=Облонских"};
    QVERIFY(WriteSearchFile(r + "/search.ini", s));
    TCliResult res = RunCli(prog_, {"search", "--settings", r + "/search.ini"});
    QCOMPARE(res.exitCode, 0);
    // The RAR holds Anna Karenina (windows-1251), White Guard and a text.
    for (const QString& name : {corpus::kValid, corpus::kValid2, QStringLiteral("Анна Каренина.fb2")}) {
      QVERIFY2(res.out.contains(name + ": найден - " + s.OutDir + name), qPrintable(res.out));
      QVERIFY(QFileInfo::exists(s.OutDir + name));
    }
    QVERIFY(res.out.contains("Найдено fb2 файлов - 3"));
    QVERIFY(QFileInfo::exists(r + "/in/two.rar"));
    QCOMPARE(ReadFile(prog_ + "CurSearch.ini"), curSearchBefore);

    // The same search again changes no setting: the settings files are not written at
    // all, while the books are delivered and the log is written as before.
    const QStringList settingsFiles{prog_ + "CurSettings.ini", prog_ + "CurSearch.ini", prog_ + "Shelvix.ini"};
    QStringList stamps;
    for (const QString& f : settingsFiles) {
      QVERIFY2(QFileInfo(f).isFile(), qPrintable(f));
      stamps << FileStamp(f);
    }
    QVERIFY(QDir(s.OutDir).removeRecursively());
    QVERIFY(QDir().mkpath(s.OutDir));
    QTest::qWait(20);  // a rewrite would get a later modification time
    res = RunCli(prog_, {"search", "--settings", r + "/search.ini"});
    QCOMPARE(res.exitCode, 0);
    QVERIFY(res.out.contains("Найдено fb2 файлов - 3"));
    for (const QString& name : {corpus::kValid, corpus::kValid2, QStringLiteral("Анна Каренина.fb2")})
      QVERIFY(QFileInfo::exists(s.OutDir + name));
    for (qsizetype i = 0; i < settingsFiles.size(); ++i) QCOMPARE(FileStamp(settingsFiles[i]), stamps[i]);

    // Refusals: a pattern that does not compile, no condition, a missing folder, no file.
    s.Expressions = {"=(unclosed"};
    QVERIFY(WriteSearchFile(r + "/bad.ini", s));
    res = RunCli(prog_, {"search", "--settings", r + "/bad.ini"});
    QCOMPARE(res.exitCode, 3);
    QVERIFY2(res.err.contains("Ошибка в регулярном выражении =(unclosed"), qPrintable(res.err));
    s.Expressions = {"no equals sign", " = "};
    QVERIFY(WriteSearchFile(r + "/none.ini", s));
    res = RunCli(prog_, {"search", "--settings", r + "/none.ini"});
    QCOMPARE(res.exitCode, 3);
    QVERIFY(res.err.contains("Не заданы шаблоны поиска"));
    s.Expressions = {"=x"};
    s.OutDir = r + "/missing/";
    QVERIFY(WriteSearchFile(r + "/noout.ini", s));
    res = RunCli(prog_, {"search", "--settings", r + "/noout.ini"});
    QCOMPARE(res.exitCode, 3);
    QVERIFY(res.err.contains("Не указана или не существует директория для выходных fb2 файлов"));
    QCOMPARE(RunCli(prog_, {"search"}).exitCode, 64);
    QCOMPARE(RunCli(prog_, {"search", "--settings", r + "/nothing.ini"}).exitCode, 3);
  }
};

QTEST_GUILESS_MAIN(TestHousekeeping)
#include "tst_housekeeping.moc"
