// Reference data export: the file's layout, the round trip through a fresh database,
// stopping, values XML cannot carry, failures, the command frames with their status
// texts, and the statistics lines.

#include "RefIoSupport.h"
#include "TestFiles.h"
#include "base/RunState.h"
#include "refdb/RefDataCommands.h"
#include "refdb/RefStats.h"

#include <QDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

QString Fixture(const QString& name) { return SourceDir() + QStringLiteral("tests/refdb/fixtures/") + name; }
QString RichSeed() { return Fixture(QStringLiteral("refexport/rich.xml")); }
QString AllTablesSeed() { return Fixture(QStringLiteral("refimport/all_tables/import.xml")); }

// Element names below the root, and for each table the element names of its first record.
struct TLayout {
  QStringList tables;
  QStringList firstRecordFields;  // "table:FIELD"
};

TLayout ReadLayout(const QByteArray& xml) {
  TLayout layout;
  QXmlStreamReader r(xml);
  int depth = 0;
  int records = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isEndElement()) --depth;
    if (!r.isStartElement()) continue;
    ++depth;
    const QString name = r.name().toString();
    if (depth == 2) {
      layout.tables << name;
      records = 0;
    } else if (depth == 3) {
      ++records;
    } else if (depth == 4 && records == 1) {
      layout.firstRecordFields << layout.tables.last() + QLatin1Char(':') + name;
    }
  }
  return layout;
}

QByteArray NamesFile(int records) {
  QByteArray xml = "<shelvix><names>";
  for (int i = 0; i < records; ++i) xml += "<data><NAMEINDEX>N" + QByteArray::number(i) + "</NAMEINDEX></data>";
  return xml + "</names></shelvix>";
}

}  // namespace

class TestRefExport : public QObject {
  Q_OBJECT
 private slots:
  void layout_data();
  void layout();
  void records();
  void roundTrip();
  void stopLeavesEarlierFile_data();
  void stopLeavesEarlierFile();
  void charactersXmlCannotCarry();
  void failures_data();
  void failures();
  void commandFrames_data();
  void commandFrames();
  void statLines_data();
  void statLines();
};

void TestRefExport::layout_data() {
  QTest::addColumn<int>("tables");
  QTest::newRow("all") << int(kAllRefTables);
  QTest::newRow("authors and names") << 3;
  QTest::newRow("series only") << int(rtSeries);
  QTest::newRow("exclusions and script variables") << 48;
}

// The declaration, the root, the selected tables in bit order, and every column of a
// record (never the ID) in the table's column order.
void TestRefExport::layout() {
  QFETCH(int, tables);
  TRefModule m;
  QVERIFY(m.Connect());
  QVERIFY(m.dm->ImportData(AllTablesSeed(), kAllRefTables, 0));
  const QByteArray xml = m.Export(tables);
  QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<shelvix>\n"));
  const TLayout layout = ReadLayout(xml);
  QStringList expectedTables;
  QStringList expectedFields;
  for (const TRefTable& t : RefTables()) {
    if ((tables & t.Bit) == 0) continue;
    expectedTables << t.Element;
    for (const QString& c : t.Columns) expectedFields << t.Element + QLatin1Char(':') + c;
  }
  QCOMPARE(layout.tables, expectedTables);
  // The first series of the seed has no link.
  QCOMPARE(layout.firstRecordFields, expectedFields);
}

// Records in the tables' order, links in the order of their authors, the author's language
// only where it is not the series' one, values exactly as stored; a link to an author that
// is gone is left out.
void TestRefExport::records() {
  TRefModule m;
  QVERIFY(m.Connect());
  QVERIFY(m.dm->ImportData(RichSeed(), kAllRefTables, 0));
  TFbQuery orphan(m.dm->pFIBDatabase1);
  orphan.SetSql(
      QStringLiteral("insert into SERIES_AUTHOR (SERIES_ID, AUTHOR_ID, TARGNAME) "
                     "select ID, -1, 'orphan' from SERIES where NAMEINDEX = 'Одна'"));
  orphan.ExecQuery();
  QCOMPARE(m.Count(QStringLiteral("select count(*) from SERIES_AUTHOR where AUTHOR_ID = -1")), qint64(1));
  QCOMPARE(RecordLines(m.Export()), ReadLines(Fixture(QStringLiteral("refexport/rich.txt"))));
}

// Export, import into a fresh database, export again: the same bytes, the same sound codes.
void TestRefExport::roundTrip() {
  TRefModule first;
  QVERIFY(first.Connect());
  QVERIFY(first.dm->ImportData(AllTablesSeed(), kAllRefTables, 0));
  QVERIFY(first.dm->ImportData(RichSeed(), kAllRefTables, 0));
  const QByteArray exported = first.Export();
  QVERIFY(!exported.isEmpty());
  QVERIFY(exported.contains("&#13;"));

  TRefModule second;
  QVERIFY(second.Connect());
  QVERIFY(second.dm->ImportData(first.Path(QStringLiteral("export.xml")), kAllRefTables, 0));
  QVERIFY2(second.ui.messages.isEmpty(), qPrintable(second.ui.messages.join('\n')));
  const QByteArray again = second.Export();
  if (again != exported) QCOMPARE(RecordLines(again), RecordLines(exported));
  QCOMPARE(again, exported);
  const QString soundCodes = QStringLiteral("select count(*) from SOUNDEX S join AUTHORS A on A.ID = S.AUTHOR_ID");
  QCOMPARE(second.Count(soundCodes), first.Count(soundCodes));
}

void TestRefExport::stopLeavesEarlierFile_data() {
  QTest::addColumn<int>("stopAtRecord");
  QTest::newRow("first record") << 1;
  QTest::newRow("after a flush") << 1500;
  QTest::newRow("last record") << 2500;
}

void TestRefExport::stopLeavesEarlierFile() {
  QFETCH(int, stopAtRecord);
  TRefModule m;
  QVERIFY(m.Connect());
  WriteFile(m.Path(QStringLiteral("names.xml")), NamesFile(2500));
  QVERIFY(m.dm->ImportData(m.Path(QStringLiteral("names.xml")), kAllRefTables, 0));
  const QString folder = m.Path(QStringLiteral("out/"));
  QDir().mkpath(folder);
  WriteFile(folder + QStringLiteral("export.xml"), "earlier");
  m.ui.processMessagesCalls = 0;
  m.ui.onProcessMessages = [&](int call) {
    if (call == stopAtRecord) m.dm->stopping = true;
  };
  QVERIFY(!m.dm->ExportData(folder + QStringLiteral("export.xml"), rtNames | rtGenres));
  QCOMPARE(m.ui.processMessagesCalls, stopAtRecord);
  QVERIFY(m.ui.messages.isEmpty());
  QCOMPARE(ReadFile(folder + QStringLiteral("export.xml")), QByteArray("earlier"));
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("export.xml")});
}

// A control character (stored through the dataset, a file could not bring it) is left
// out with a warning; the file stays well-formed and imports.
void TestRefExport::charactersXmlCannotCarry() {
  TRefModule m;
  QVERIFY(m.Connect());
  m.dm->tblFNames.Append();
  m.dm->tblFNames.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("ИВ\u0001АН\uFFFF"));
  m.dm->tblFNames.Post();
  const QByteArray xml = m.Export(rtNames);
  QCOMPARE(RecordLines(xml), QStringList{QStringLiteral("names | NAMEINDEX=ИВАН")});
  QCOMPARE(m.log.LastLine(),
           QStringLiteral("! Из поля NAMEINDEX записи ИВ АН\uFFFF удалены символы, недопустимые в XML"));
  TRefModule other;
  QVERIFY(other.Connect());
  QVERIFY(other.dm->ImportData(m.Path(QStringLiteral("export.xml")), kAllRefTables, 0));
  QCOMPARE(other.Count(QStringLiteral("select count(*) from FNAMES")), qint64(1));
}

void TestRefExport::failures_data() {
  QTest::addColumn<QString>("target");  // relative to the program folder
  QTest::addColumn<int>("tables");
  QTest::addColumn<QString>("message");
  QTest::newRow("missing folder") << "nowhere/export.xml" << int(kAllRefTables) << "Ошибка экспорта! ";
  QTest::newRow("a folder in the way") << "SQL" << int(kAllRefTables) << "Ошибка экспорта! ";
  QTest::newRow("no table selected") << "export.xml" << 0 << "";
}

void TestRefExport::failures() {
  QFETCH(QString, target);
  QFETCH(int, tables);
  QFETCH(QString, message);
  TRefModule m;
  QVERIFY(m.Connect());
  const QStringList before = FilesBelow(m.dir.Dir());
  QVERIFY(!m.dm->ExportData(m.Path(target), tables));
  if (message.isEmpty()) QVERIFY(m.ui.messages.isEmpty());
  else
    QVERIFY2(m.ui.messages.size() == 1 && m.ui.messages.first().startsWith(message),
             qPrintable(m.ui.messages.join('\n')));
  QCOMPARE(FilesBelow(m.dir.Dir()), before);
}

void TestRefExport::commandFrames_data() {
  QTest::addColumn<bool>("isImport");
  QTest::addColumn<bool>("stop");
  QTest::addColumn<QString>("during");
  QTest::addColumn<QString>("after");
  QTest::newRow("import") << true << false << "Импорт справочников"
                          << "";
  QTest::newRow("import stopped") << true << true << "Импорт справочников"
                                  << "Импорт прерван";
  QTest::newRow("export") << false << false << "Экспорт справочников"
                          << "Экспорт завершен";
  QTest::newRow("export stopped") << false << true << "Экспорт справочников"
                                  << "Экспорт прерван";
}

// The stop flag is cleared first, InProcess and the busy state hold for the work, and the
// status tells how it ended.
void TestRefExport::commandFrames() {
  QFETCH(bool, isImport);
  QFETCH(bool, stop);
  QFETCH(QString, during);
  QFETCH(QString, after);
  TRefModule m;
  QVERIFY(m.Connect());
  QVERIFY(m.dm->ImportData(AllTablesSeed(), kAllRefTables, 0));
  m.ui.statusTexts.clear();
  m.dm->stopping = true;  // left from an earlier stop
  bool inProcess = false;
  m.ui.onProcessMessages = [&](int) {
    inProcess = RunState.InProcess;
    if (stop) m.dm->stopping = true;
  };
  const QString file = m.Path(QStringLiteral("frame.xml"));
  const bool ok = isImport ? RunRefImport(*m.dm, m.ui, AllTablesSeed(), kAllRefTables, 0)
                           : RunRefExport(*m.dm, m.ui, file, kAllRefTables);
  QCOMPARE(ok, !stop);
  QVERIFY(inProcess);
  QVERIFY(!RunState.InProcess);
  QCOMPARE(m.ui.busyChanges, 2);
  QCOMPARE(m.ui.statusTexts.first(), during);
  QCOMPARE(m.ui.statusTexts.last(), after);
}

void TestRefExport::statLines_data() {
  QTest::addColumn<QString>("seed");
  QTest::addColumn<QList<int>>("counts");  // authors, genres, series, names, script variables, exceptions
  QTest::newRow("empty") << QString() << QList<int>{0, 0, 0, 0, 0, 0};
  QTest::newRow("rich seed") << RichSeed() << QList<int>{3, 1, 2, 2, 1, 1};
}

void TestRefExport::statLines() {
  QFETCH(QString, seed);
  QFETCH(QList<int>, counts);
  TRefModule m;
  QVERIFY(m.Connect());
  if (!seed.isEmpty()) QVERIFY(m.dm->ImportData(seed, kAllRefTables, 0));
  const QStringList labels{"Авторы", "Жанры", "Серии", "Имена", "Переменные скрипта", "Слова-исключения"};
  QStringList expected{QStringLiteral("Версия базы данных ") + m.dm->GetBDVersion(),
                       QStringLiteral("Число записей в таблицах")};
  for (int i = 0; i < labels.size(); ++i) expected << labels[i] + QLatin1Char(' ') + QString::number(counts[i]);
  QCOMPARE(RefDataStatLines(*m.dm), expected);
}

QTEST_GUILESS_MAIN(TestRefExport)
#include "tst_refexport.moc"
