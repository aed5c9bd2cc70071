// Reference data import: the cases in tests/refdb/fixtures/refimport (one folder each:
// case.ini, the file to import, an optional seed file imported first, the expected
// database contents, log lines, questions and messages), hostile sizes, a large file,
// stopping, and the start-up import.

#include "RefIoSupport.h"
#include "TestFiles.h"
#include "base/IniFile.h"
#include "refdb/RefImport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>

using namespace shelvix;
using namespace shelvix::test;

namespace {

QString FixtureRoot() { return SourceDir() + QStringLiteral("tests/refdb/fixtures/refimport/"); }

// Lines equal, or the expected line ends with "*" and the actual one begins with the rest.
bool LineMatches(const QString& actual, const QString& expected) {
  // chopped(1) drops only the trailing star, so an expected "Ошибка импорта! *" accepts any error
  // text after that prefix; an expected line can never demand a literal final star.
  return expected.endsWith(QLatin1Char('*')) ? actual.startsWith(expected.chopped(1)) : actual == expected;
}

void CompareLines(const QStringList& actual, const QStringList& expected) {
  // Sizes must agree first; the loop stops at the first line that does not match.
  bool same = actual.size() == expected.size();
  for (int i = 0; same && i < actual.size(); ++i) same = LineMatches(actual[i], expected[i]);
  // A plain QCOMPARE would fail on every wildcard line, so it runs only after the wildcard-aware
  // check has already failed, and then lists both sides.
  if (!same) QCOMPARE(actual, expected);  // shows both
}

// Questions as the fixtures write them: CR LF as line ends, each one ended by a line end.
QStringList QuestionLines(const QStringList& questions) {
  QStringList lines;
  // The loop variable is a copy, so replace can change it. Example: "Продолжить?\r\n" becomes
  // "Продолжить?" and "", and the empty line stands for the closing line end in questions.txt.
  for (QString q : questions) lines << q.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
  return lines;
}

void WriteText(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // The write count must equal the byte count, so a short write fails the test instead of handing
  // a cut-off file to the import.
  QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray NamesTable(int records) {
  QByteArray xml = "<names>\n";
  for (int i = 0; i < records; ++i)
    xml += "<data><NAMEINDEX>" + QStringLiteral("ИМЯ%1").arg(i).toUtf8() + "</NAMEINDEX></data>\n";
  return xml + "</names>\n";
}

QByteArray NamesFile(int records) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<shelvix>" + NamesTable(records) + "</shelvix>\n";
}

// The value of a log line "Добавлено записей : N" (the last one).
int AddedInLog(const QStringList& lines) {
  // The search runs from the end so the last summary counts. section takes the text after the
  // first colon, so "Добавлено записей : 299" gives 299; -1 means no such line was logged.
  for (qsizetype i = lines.size() - 1; i >= 0; --i)
    if (lines[i].startsWith(QStringLiteral("Добавлено записей : ")))
      return lines[i].section(QLatin1Char(':'), 1).toInt();
  return -1;
}

}  // namespace

// Every slot builds its own TRefModule and connects it before it imports anything.
class TestRefImport : public QObject {
  Q_OBJECT
 private slots:
  void fixtures_data();
  void fixtures();
  void hostileSizes_data();
  void hostileSizes();
  void brokenFileKeepsWhatCameBefore();
  void largeFile();
  void stopKeepsWhatWasImported_data();
  void stopKeepsWhatWasImported();
  void nothingSelected();
  void startupImport_data();
  void startupImport();
};

void TestRefImport::fixtures_data() {
  QTest::addColumn<QString>("dir");
  // Sorting by name keeps the row order stable. The QVERIFY catches a wrong fixture path, which
  // would otherwise give zero rows and a silent pass.
  const QStringList cases = QDir(FixtureRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  QVERIFY(!cases.isEmpty());
  for (const QString& name : cases) QTest::newRow(qPrintable(name)) << FixtureRoot() + name + QLatin1Char('/');
}

void TestRefImport::fixtures() {
  QFETCH(QString, dir);
  const TIniFile ini(dir + QStringLiteral("case.ini"));
  const QString section = QStringLiteral("case");
  // Keys missing from case.ini fall back to seed.xml and import.xml in the case folder.
  const QString seed = dir + ini.Value(section, QStringLiteral("seed"), QStringLiteral("seed.xml"));
  const QString file = dir + ini.Value(section, QStringLiteral("import"), QStringLiteral("import.xml"));

  TRefModule m;
  QVERIFY(m.Connect());
  // The seed is optional and is imported with every table and mode 0. It must raise no message, so
  // that messages.txt holds only the messages of the import being checked.
  if (QFileInfo::exists(seed)) {
    QVERIFY(m.dm->ImportData(seed, kAllRefTables, 0));
    QVERIFY2(m.ui.messages.isEmpty(), qPrintable(m.ui.messages.join('\n')));
  }
  // LogFrom skips the log lines written so far, the seed's included, so expected.log starts at
  // this import.
  const int firstLine = static_cast<int>(m.log.Lines().size());
  // Only the exact value "yes" answers questions with yes; a missing key answers no.
  m.ui.answerYes = ini.Value(section, QStringLiteral("answer"), QString()) == QLatin1String("yes");

  // Table bits default to all tables and mode defaults to 0. Both are parsed with toInt, so a
  // non-numeric value becomes 0.
  const bool ok =
      m.dm->ImportData(file, ini.Value(section, QStringLiteral("tables"), QString::number(kAllRefTables)).toInt(),
                       ini.Value(section, QStringLiteral("mode"), QStringLiteral("0")).toInt());

  // A case expects success unless case.ini sets ok to something other than "true".
  QCOMPARE(ok, ini.Value(section, QStringLiteral("ok"), QStringLiteral("true")) == QLatin1String("true"));
  // The import flag must be cleared on every exit, whether the import failed or not.
  QVERIFY(!m.dm->InImport);
  // The database is checked through a full export, so expected.txt lists records in the same form
  // as the export tests.
  QCOMPARE(RecordLines(m.Export()), ReadLines(dir + QStringLiteral("expected.txt")));
  CompareLines(m.LogFrom(firstLine), ReadLines(dir + QStringLiteral("expected.log")));
  CompareLines(QuestionLines(m.ui.questions), ReadLines(dir + QStringLiteral("questions.txt")));
  CompareLines(m.ui.messages, ReadLines(dir + QStringLiteral("messages.txt")));
}

void TestRefImport::hostileSizes_data() {
  QTest::addColumn<QByteArray>("xml");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("names");
  QTest::addColumn<QString>("logLine");  // expected among the log lines (prefix)
  QTest::addColumn<QString>("message");  // prefix of the one message box, or empty for none

  // head opens the names table. tail adds one valid record, ПЕТР, and closes the file, so a row
  // that skips only the bad record ends with one name.
  const QByteArray head = "<?xml version=\"1.0\"?><shelvix><names>";
  const QByteArray tail = "<data><NAMEINDEX>ПЕТР</NAMEINDEX></data></names></shelvix>";
  // Expected: true and one name. The oversized record is skipped with a log line, and ПЕТР still
  // gets in.
  QTest::newRow("100 KB value") << head + "<data><NAMEINDEX>" + QByteArray(100 * 1024, 'A') + "</NAMEINDEX></data>" +
                                       tail
                                << true << 1 << "! Пропущена запись AAAA" << QString();
  // Here the parser itself gives up, so the whole import fails: no name is added, one error is
  // logged and one message is shown.
  QTest::newRow("value over the parser's limit")
      << head + "<data><NAMEINDEX>" + QByteArray(11 * 1000 * 1000, 'A') + "</NAMEINDEX></data>" + tail << false << 0
      << "!! Ошибка импорта! "
      << "Ошибка импорта! ";
  QByteArray fields;
  // 150000 empty elements sit in a single record; only that record is skipped.
  for (int i = 0; i < 150000; ++i) fields += "<F/>";
  QTest::newRow("too many fields") << head + "<data><NAMEINDEX>ИВАН</NAMEINDEX>" + fields + "</data>" + tail << true
                                   << 1 << "! Пропущена запись ИВАН: слишком много полей" << QString();
  QByteArray deep;
  for (int i = 0; i < 300; ++i) deep += "<x>";
  // The file ends inside an unfinished record with 300 nested open elements after ПЕТР's record.
  // ПЕТР is kept while the import still fails.
  QTest::newRow("too deep") << head + tail.left(tail.indexOf("</names>")) + "<data><NAMEINDEX>" + deep << false << 1
                            << "!! Ошибка импорта! "
                            << "Ошибка импорта! ";
  QTest::newRow("empty file") << QByteArray() << false << 0 << QString() << "Ошибка импорта! ";
  // The explicit length 9 keeps the leading zero byte, which would end a plain C string.
  QTest::newRow("not XML at all") << QByteArray("\x00\x01binary\xff", 9) << false << 0 << QString()
                                  << "Ошибка импорта! ";
}

void TestRefImport::hostileSizes() {
  QFETCH(QByteArray, xml);
  QFETCH(bool, ok);
  QFETCH(int, names);
  QFETCH(QString, logLine);
  QFETCH(QString, message);
  TRefModule m;
  QVERIFY(m.Connect());
  WriteText(m.Path(QStringLiteral("hostile.xml")), xml);
  QElapsedTimer timer;
  timer.start();
  QCOMPARE(m.dm->ImportData(m.Path(QStringLiteral("hostile.xml")), kAllRefTables, 0), ok);
  // Each hostile file must finish within 30 seconds, whether the import succeeds or fails.
  QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
  QCOMPARE(m.Count(QStringLiteral("select count(*) from FNAMES")), qint64(names));
  if (!logLine.isEmpty()) {
    const QStringList lines = m.log.Lines();
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(logLine); }),
             qPrintable(lines.join('\n')));
  }
  if (message.isEmpty()) QVERIFY2(m.ui.messages.isEmpty(), qPrintable(m.ui.messages.join('\n')));
  else
    QVERIFY2(m.ui.messages.size() == 1 && m.ui.messages.first().startsWith(message),
             qPrintable(m.ui.messages.join('\n')));
  // Whatever was read before, the database takes new work.
  QVERIFY(m.dm->ImportData(FixtureRoot() + QStringLiteral("all_tables/import.xml"), rtNames, 0));
}

// The reader parses a little ahead of the records it hands out, so the last few hundred
// bytes before the break are not imported; everything before stays, as the log says.
void TestRefImport::brokenFileKeepsWhatCameBefore() {
  constexpr int kBefore = 300;
  TRefModule m;
  QVERIFY(m.Connect());
  QByteArray xml = NamesFile(kBefore);
  // The bad record, whose end tag does not match, goes just before the only </names>. It is
  // followed by a nested names table of 10 records, and none of those may be added.
  xml.insert(xml.indexOf("</names>"), "<data><NAMEINDEX>ОЛЕГ</NAMEINDX></data>\n" + NamesTable(10));
  WriteText(m.Path(QStringLiteral("broken.xml")), xml);
  QVERIFY(!m.dm->ImportData(m.Path(QStringLiteral("broken.xml")), kAllRefTables, 0));
  QCOMPARE(m.ui.messages.size(), 1);
  QVERIFY2(m.ui.messages.first().startsWith(QStringLiteral("Ошибка импорта! Opening and ending tag mismatch")),
           qPrintable(m.ui.messages.first()));
  const QStringList lines = m.log.Lines();
  // The log ends with the message prefixed by "!! " and then an empty line.
  QCOMPARE(lines.mid(lines.size() - 2), QStringList({QStringLiteral("!! ") + m.ui.messages.first(), QString()}));
  const int added = AddedInLog(lines);
  // With 300 good records before the break, the count must lie from 271 to 300, and the database
  // must hold exactly what the log reports.
  QVERIFY2(added > kBefore - 30 && added <= kBefore, qPrintable(QString::number(added)));
  QCOMPARE(m.Count(QStringLiteral("select count(*) from FNAMES")), qint64(added));
}

// Many records: read in bounded time and memory. Records of a table that is not selected
// and records without their key are read and passed by; the names are all added.
void TestRefImport::largeFile() {
  constexpr int kNames = 20000;
  constexpr int kPassed = 200000;
  TRefModule m;
  QVERIFY(m.Connect());
  QByteArray xml = "<?xml version=\"1.0\"?>\n<shelvix>\n<genres>\n";
  // Only rtNames is selected, so these 200000 genre records are read and passed by.
  for (int i = 0; i < kPassed; ++i) xml += "<data><NAMEINDEX>g" + QByteArray::number(i) + "</NAMEINDEX></data>\n";
  xml += "</genres>\n<names>\n";
  // This names table's records lack NAMEINDEX, so none of them may be added.
  for (int i = 0; i < kPassed; ++i) xml += "<data><NOKEY>" + QByteArray::number(i) + "</NOKEY></data>\n";
  // A second names table follows with the 20000 records that are added.
  xml += "</names>\n" + NamesTable(kNames) + "</shelvix>\n";
  WriteText(m.Path(QStringLiteral("large.xml")), xml);
  QElapsedTimer timer;
  timer.start();
  QVERIFY(m.dm->ImportData(m.Path(QStringLiteral("large.xml")), rtNames, 0));
  const qint64 elapsed = timer.elapsed();
  QVERIFY2(elapsed < 120000, qPrintable(QString::number(elapsed)));
  QCOMPARE(m.Count(QStringLiteral("select count(*) from FNAMES")), qint64(kNames));
  QCOMPARE(m.Count(QStringLiteral("select count(*) from GENRES")), qint64(0));
  QCOMPARE(AddedInLog(m.log.Lines()), kNames);
  // 2 × 200000 + 20000 = 420000 records read in all.
  qInfo("%d records read, %d added in %lld ms", 2 * kPassed + kNames, kNames, elapsed);
}

void TestRefImport::stopKeepsWhatWasImported_data() {
  QTest::addColumn<int>("stopAtRecord");
  QTest::addColumn<int>("records");
  // Each row stops within 2500 records and expects exactly stopAtRecord names added and committed.
  QTest::newRow("in the first batch") << 300 << 2500;
  QTest::newRow("after one batch") << 1500 << 2500;
  QTest::newRow("after two batches") << 2001 << 2500;
}

// Every record ends two elements, and each end lets the window breathe once: the stop
// button is pressed while the given record is read.
void TestRefImport::stopKeepsWhatWasImported() {
  QFETCH(int, stopAtRecord);
  QFETCH(int, records);
  TRefModule m;
  QVERIFY(m.Connect());
  WriteText(m.Path(QStringLiteral("names.xml")), NamesFile(records));
  m.ui.onProcessMessages = [&](int call) {
    // Record n ends at call 2n. For stopAtRecord 1500 the flag is set on call 3000, and the log
    // must then report 1500 added.
    if (call == 2 * stopAtRecord) m.dm->stopping = true;
  };
  QVERIFY(!m.dm->ImportData(m.Path(QStringLiteral("names.xml")), kAllRefTables, 0));
  QVERIFY(m.ui.messages.isEmpty());
  const QStringList tail = m.log.Lines().mid(m.log.Lines().size() - 3);
  // After a stop the log ends with zero changed records, the stop notice and an empty line.
  QCOMPARE(tail, QStringList({QStringLiteral("Изменено записей  : 0"), QStringLiteral("Импорт прерван!"), QString()}));
  const int added = AddedInLog(m.log.Lines());
  QCOMPARE(added, stopAtRecord);
  // What the log counts is committed: another attachment sees it.
  QVERIFY(m.dm->Disconnect());
  TFbConnection other;
  TFbConnectParams params;
  params.Database = m.Path(TDataModule1::DatabaseFileName());
  other.SetParams(params);
  other.Open();
  TFbQuery q(other);
  q.SetSql(QStringLiteral("select count(*) from FNAMES"));
  q.ExecQuery();
  QCOMPARE(q.Field(0).toInt(), added);
}

void TestRefImport::nothingSelected() {
  TRefModule m;
  QVERIFY(m.Connect());
  const qsizetype lines = m.log.Lines().size();
  // With no table bits the import succeeds, writes no log line and adds no author.
  QVERIFY(m.dm->ImportData(FixtureRoot() + QStringLiteral("all_tables/import.xml"), 0, 0));
  QCOMPARE(m.log.Lines().size(), lines);
  QCOMPARE(m.Count(QStringLiteral("select count(*) from AUTHORS")), qint64(0));
}

void TestRefImport::startupImport_data() {
  QTest::addColumn<QStringList>("archived");  // already in imp_arch/
  QTest::addColumn<QString>("expected");      // the name the file gets there
  QTest::newRow("first") << QStringList() << "startimport.xml";
  QTest::newRow("second") << QStringList{"startimport.xml"} << "startimport.1.xml";
  QTest::newRow("third") << QStringList{"startimport.xml", "startimport.1.xml"} << "startimport.2.xml";
  // The lowest free number is taken: with .xml and .2 present, the new file gets .1.
  QTest::newRow("a gap") << QStringList{"startimport.xml", "startimport.2.xml"} << "startimport.1.xml";
}

void TestRefImport::startupImport() {
  QFETCH(QStringList, archived);
  QFETCH(QString, expected);
  TRefModule m;
  QVERIFY(m.Connect());
  const QString archive = m.Path(QStringLiteral("imp_arch/"));
  // Without startimport.xml, this call only creates imp_arch/.
  m.dm->ImportOnStart();  // nothing to import: only the folder is made
  QVERIFY(QFileInfo(archive).isDir());
  // Files already archived hold "old", so any overwrite shows up in the checks below.
  for (const QString& name : archived) WriteText(archive + name, "old");

  // Stored records are kept: the seed's e-mail stays.
  QVERIFY(m.dm->ImportData(FixtureRoot() + QStringLiteral("conflict_keep/seed.xml"), kAllRefTables, 0));
  const QByteArray file = ReadFile(FixtureRoot() + QStringLiteral("conflict_keep/import.xml"));
  // The start-up import reads startimport.xml from the program folder.
  WriteText(m.Path(QStringLiteral("startimport.xml")), file);
  m.dm->ImportOnStart();

  // The file must leave the program folder and reappear, byte for byte, under the expected archive
  // name.
  QVERIFY(!QFileInfo::exists(m.Path(QStringLiteral("startimport.xml"))));
  QCOMPARE(ReadFile(archive + expected), file);
  // Earlier archive files keep their content.
  for (const QString& name : archived) QCOMPARE(ReadFile(archive + name), QByteArray("old"));
  QCOMPARE(RecordLines(m.Export()), ReadLines(FixtureRoot() + QStringLiteral("conflict_keep/expected.txt")));
}

QTEST_GUILESS_MAIN(TestRefImport)
#include "tst_refimport.moc"
