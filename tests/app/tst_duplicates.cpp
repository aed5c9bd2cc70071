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
