// The book index and the duplicates report (shelvix-cli index, duplicates) over a small
// library written by the test: the same book under another name and inside an archive,
// the same text under another description, a newer version of one id, another edition
// of the same author, title and series, and books changed or deleted by hand.

#include "CliRunner.h"
#include "DuplicateLibrary.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

namespace {

struct TLibrary {
  QTemporaryDir dir;
  QString root = dir.path() + "/";
  QString lib = root + "lib/";
  QString cli;

  TLibrary() {
    cli = CopyCliProgram(root + "prog/");
    WriteDuplicateLibrary(lib);
  }
  TCliResult Cli(const QStringList& args) const { return RunCli(cli, root, args, 120000); }
  // A profile for runs of in/ into out/ and the other fate folders, with the options given.
  QString Profile(const QString& options) const {
    for (const char* folder : {"in", "out", "bad", "warn", "trash", "dups"}) QDir().mkpath(root + folder);
    WriteFile(root + "profile.ini",
              QString("[COMMON]\nInDir=%1in/\nOutDir=%1out/\nOutDirNotValid=%1bad/\nOutDirWarning=%1warn/\n"
                      "OutDirTrash=%1trash/\nOutDirDuplicates=%1dups/\nDoRename=0\nDoValidation=0\nBadNameMode=1\n"
                      "LangDetectMode=0\nDoProgress=0\n%2\n")
                  .arg(root, options)
                  .toUtf8());
    return "profile.ini";
  }
  TCliResult Run(const QString& options) const { return Cli({"run", "--settings", Profile(options)}); }
  QStringList Files(const QString& folder) const {
    return QDir(root + folder).entryList(QDir::Files, QDir::Name);
  }
  QJsonArray Groups() const {
    const TCliResult r = Cli({"duplicates", lib, "--json"});
    if (r.exitCode != 0) qWarning() << r.err;
    return QJsonDocument::fromJson(r.out.join('\n').toUtf8()).array();
  }
};

// kind → the sorted file lists of its groups, relative to the library.
QMultiMap<QString, QStringList> ByKind(const QJsonArray& groups, const QString& lib) {
  QMultiMap<QString, QStringList> byKind;
  for (const QJsonValue& g : groups) {
    QStringList files;
    for (const QJsonValue& f : g.toObject()["files"].toArray()) files << f.toString().mid(lib.size());
    byKind.insert(g.toObject()["kind"].toString(), files);
  }
  return byKind;
}

}  // namespace

class TestDuplicates : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void indexFindsEveryKindOfDuplicate() {
    TLibrary l;
    const TCliResult indexed = l.Cli({"index", l.lib});
    QCOMPARE(indexed.exitCode, 5);  // the broken book is named, the others indexed
    QVERIFY2(indexed.err.contains(l.lib + "broken.fb2: книга не читается"), qPrintable(indexed.err));
    QVERIFY2(indexed.out.contains("Прочитано книг: 7, без изменений: 0, убрано из индекса: 0, не читаются: 1"),
             qPrintable(indexed.out.join('\n')));

    const QMultiMap<QString, QStringList> groups = ByKind(l.Groups(), l.lib);
    QCOMPARE(groups.values("text"),
             (QList<QStringList>{{"a.fb2", "arc.zip!/inner/a.fb2", "other-description.fb2", "sub/renamed.fb2"}}));
    QCOMPARE(groups.values("id"), (QList<QStringList>{{"v1.fb2", "v2.fb2"}}));
    // The other edition shares the key with the Russian copies, not their text.
    QCOMPARE(groups.values("key"),
             (QList<QStringList>{{"a.fb2", "arc.zip!/inner/a.fb2", "edition.fb2", "sub/renamed.fb2"}}));

    // Again: nothing read, nothing changed.
    const TCliResult again = l.Cli({"index", l.lib});
    QVERIFY2(again.out.contains("Прочитано книг: 0, без изменений: 7, убрано из индекса: 0, не читаются: 1"),
             qPrintable(again.out.join('\n')));
  }

  // Books deleted and changed by hand after indexing: the report notices and corrects the
  // index; the next indexing reads only what changed.
  void handMadeChangesAreNoticed() {
    TLibrary l;
    QVERIFY(l.Cli({"index", l.lib}).exitCode == 5);
    QVERIFY(QFile::remove(l.lib + "sub/renamed.fb2"));
    WriteFile(l.lib + "v2.fb2", IndexedBook("id-v2", "2.0", "Пушкин", "Повести Белкина", "Новый текст."));
    const TCliResult report = l.Cli({"duplicates", l.lib});
    QCOMPARE(report.exitCode, 0);
    const QString out = report.out.join('\n');
    QVERIFY2(out.contains("больше нет, убрана из индекса: " + l.lib + "sub/renamed.fb2"), qPrintable(out));
    QVERIFY2(out.contains("изменилась после индексации, прочитана снова: " + l.lib + "v2.fb2"), qPrintable(out));
    const QMultiMap<QString, QStringList> groups = ByKind(l.Groups(), l.lib);
    QCOMPARE(groups.values("text"), (QList<QStringList>{{"a.fb2", "arc.zip!/inner/a.fb2", "other-description.fb2"}}));
    QVERIFY(groups.values("id").isEmpty());  // v2 has another id now

    const TCliResult again = l.Cli({"index", l.lib});
    QVERIFY2(again.out.contains("Прочитано книг: 0, без изменений: 6, убрано из индекса: 0, не читаются: 1"),
             qPrintable(again.out.join('\n')));
  }

  // A run with the check on: what it says of each kind of book, and where the books go.
  void runsCheckAgainstTheIndex_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QStringList>("dups");
    QTest::addColumn<QStringList>("lib");  // the library's loose books at the top after the run
    const QStringList all{"a.fb2", "arc.zip", "broken.fb2", "edition.fb2", "other-description.fb2", "v1.fb2", "v2.fb2"};
    QTest::newRow("log only") << 1 << QStringList{"copy.fb2", "newer.fb2", "older.fb2", "sequel.fb2"}
                              << QStringList{} << all;
    QTest::newRow("to the duplicates folder") << 2 << QStringList{"sequel.fb2"}
                                              << QStringList{"copy.fb2", "newer.fb2", "older.fb2"} << all;
    // The newer version stays and the library's best copy goes; the older one and the
    // copy no larger than the library's go themselves.
    QTest::newRow("keep the better copy")
        << 3 << QStringList{"newer.fb2", "sequel.fb2"} << QStringList{"copy.fb2", "older.fb2", "v2.fb2"}
        << QStringList{"a.fb2", "arc.zip", "broken.fb2", "edition.fb2", "other-description.fb2", "v1.fb2"};
  }
  void runsCheckAgainstTheIndex() {
    QFETCH(int, mode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, dups);
    QFETCH(QStringList, lib);
    TLibrary l;
    QVERIFY(l.Cli({"index", l.lib}).exitCode == 5);
    l.Profile("");
    WriteFile(l.root + "in/copy.fb2", IndexedBook("id-c", "1.0", "Толстой", "Анна Каренина", kDuplicateLibraryText));  // same text as a.fb2
    WriteFile(l.root + "in/newer.fb2", IndexedBook("id-v", "2.0", "Пушкин", "Повести Белкина", "Новая редакция."));
    WriteFile(l.root + "in/older.fb2", IndexedBook("id-v", "0.5", "Пушкин", "Повести Белкина", "Старая редакция."));
    WriteFile(l.root + "in/sequel.fb2", IndexedBook("id-s", "1.0", "Толстой", "Анна Каренина", "Продолжение."));
    const TCliResult run = l.Run(QString("DuplicatesMode=%1\nDoDelInpFiles=1").arg(mode));
    const QString log = run.out.join('\n');
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(log.contains("copy.fb2: дубликат: уже есть "), qPrintable(log));
    QVERIFY2(log.contains("sequel.fb2: возможный дубликат: " + l.lib + "a.fb2"), qPrintable(log));
    QVERIFY2(!log.contains("sequel.fb2: дубликат"), qPrintable(log));
    QCOMPARE(l.Files("out"), out);
    QCOMPARE(l.Files("dups"), dups);
    QCOMPARE(l.Files("lib"), lib);
    QVERIFY(l.Files("in").isEmpty());
    // What the run placed is in the index: indexing the output folder reads nothing new.
    const TCliResult indexed = l.Cli({"index", l.root + "out"});
    QVERIFY2(indexed.out.contains(QString("Прочитано книг: 0, без изменений: %1, убрано из индекса: 0, не читаются: 0")
                                      .arg(out.size())),
             qPrintable(indexed.out.join('\n')));
  }

  // Off, the run neither reads nor fills the index.
  void offChangesNothing() {
    TLibrary l;
    QVERIFY(l.Cli({"index", l.lib}).exitCode == 5);
    l.Profile("");
    WriteFile(l.root + "in/copy.fb2", IndexedBook("id-c", "1.0", "Толстой", "Анна Каренина", kDuplicateLibraryText));
    const TCliResult run = l.Run("DoDelInpFiles=1");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.out.join('\n').contains("дубликат"));
    QCOMPARE(l.Files("out"), QStringList{"copy.fb2"});
    const TCliResult indexed = l.Cli({"index", l.root + "out"});
    QVERIFY2(indexed.out.contains("Прочитано книг: 1, без изменений: 0, убрано из индекса: 0, не читаются: 0"),
             qPrintable(indexed.out.join('\n')));
  }

  // A moving run killed after some books were placed, before the index learnt of all of
  // them: the next run catches the index up, and it holds every book the disk holds.
  void killedRunKeepsTheIndexWithTheDisk() {
    TLibrary l;
    l.Profile("DuplicatesMode=1\nDoDelInpFiles=1\nKeepRuns=0");
    constexpr int kBooks = 400;
    for (int i = 0; i < kBooks; ++i)
      WriteFile(l.root + QString("in/b%1.fb2").arg(i, 3, 10, QChar('0')),
                IndexedBook(QString("id-%1").arg(i), "1.0", "Автор", QString("Книга %1").arg(i), QString("Текст %1.").arg(i)));
    QProcess killed;
    killed.setWorkingDirectory(l.root);
    killed.start(l.cli, {"run", "--settings", "profile.ini"});
    QByteArray out;
    while (out.count(" - " + l.root.toUtf8()) < 100 && killed.waitForReadyRead(60000)) out += killed.readAllStandardOutput();
    QVERIFY(killed.state() == QProcess::Running);
    killed.kill();
    QVERIFY(killed.waitForFinished(60000));
    QVERIFY2(l.Files("out").size() < kBooks, "the run was not killed in its middle");

    const TCliResult rerun = l.Cli({"run", "--settings", "profile.ini"});
    QCOMPARE(rerun.exitCode, 0);
    QVERIFY2(rerun.out.join('\n').contains("Прерванный запуск: индекс книг сверен с папкой " + l.root + "out/"),
             qPrintable(rerun.out.join('\n')));
    QCOMPARE(l.Files("out").size(), kBooks);
    QVERIFY(l.Files("in").isEmpty());
    const TCliResult indexed = l.Cli({"index", l.root + "out"});
    QVERIFY2(indexed.out.contains(QString("Прочитано книг: 0, без изменений: %1, убрано из индекса: 0, не читаются: 0")
                                      .arg(kBooks)),
             qPrintable(indexed.out.join('\n') + rerun.out.join('\n')));
  }

  // Two program folders over one database: what one indexed, the other reports.
  void programFoldersShareTheIndex() {
    TLibrary l;
    QVERIFY(l.Cli({"index", l.lib}).exitCode == 5);
    const QString second = CopyCliProgram(l.root + "prog2/");
    QFile::remove(l.root + "prog2/shelvixdata.fdb");
    QVERIFY(QFile::link(l.root + "prog/shelvixdata.fdb", l.root + "prog2/shelvixdata.fdb"));
    const TCliResult r = RunCli(second, l.root, {"duplicates", "--json"}, 120000);
    QCOMPARE(r.exitCode, 0);
    const QMultiMap<QString, QStringList> groups =
        ByKind(QJsonDocument::fromJson(r.out.join('\n').toUtf8()).array(), l.lib);
    QCOMPARE(groups.values("id"), (QList<QStringList>{{"v1.fb2", "v2.fb2"}}));
  }
};

QTEST_GUILESS_MAIN(TestDuplicates)
#include "tst_duplicates.moc"
