// Plain settings files: values read as written, written so they read back unchanged,
// everything else in the file left as it was.

#include "TestFiles.h"
#include "base/IniFile.h"

#include <sys/stat.h>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

class TestIniFile : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void valuesReadAsWritten_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes") << QByteArray("K=#AF\\#A2\\#SN") << "#AF\\#A2\\#SN";
    QTest::newRow("semicolon") << QByteArray("K=#AN; #BN") << "#AN; #BN";
    QTest::newRow("hash") << QByteArray("K=a #b") << "a #b";
    QTest::newRow("equals") << QByteArray("K=a=b=c") << "a=b=c";
    QTest::newRow("commas and blanks") << QByteArray("K=A, B #CNT") << "A, B #CNT";
    QTest::newRow("inner quotes") << QByteArray("K=say \"hi\" now") << "say \"hi\" now";
    QTest::newRow("enclosing quotes dropped") << QByteArray("K=\"  padded  \"") << "  padded  ";
    // Only the outer pair is removed: ""x"" reads as "x" with its quotes.
    QTest::newRow("one pair only") << QByteArray("K=\"\"x\"\"") << "\"x\"";
    QTest::newRow("lone quote") << QByteArray("K=\"") << "\"";
    QTest::newRow("blanks trimmed") << QByteArray("  K  =   v w   ") << "v w";
    QTest::newRow("non-ASCII") << QByteArray("K=Книги/Фантастика") << "Книги/Фантастика";
    QTest::newRow("empty") << QByteArray("K=") << "";
    QTest::newRow("key case") << QByteArray("k=lower") << "lower";
    QTest::newRow("backslash at end") << QByteArray("K=C:\\") << "C:\\";
  }
  void valuesReadAsWritten() {
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.ini"), "[S]\n" + line + "\n");
    // The expected value is an engaged optional, so even "K=" gives an empty string, not a missing
    // value.
    QCOMPARE(TIniFile(dir.filePath("a.ini")).Value("S", "K"), std::optional<QString>(expected));
  }

  void hostileValuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    // Values with blanks at either end, quotes, an empty string, a tab or trailing backslashes,
    // each of which must read back exactly as set.
    for (const char* v : {"#AF\\#A2\\#SN\\#AN - #SNB #BN", "a;b", "#x", "a=b", "\"quoted\"", "\"", "\"\"", "a, b,c",
                          "  both ends  ", " ", "", "Ёжик в тумане", "tab\tinside", "\\\\server\\share\\"})
      QTest::newRow(v) << QString::fromUtf8(v);
  }
  void hostileValuesRoundTrip() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString file = dir.filePath("a.ini");
    TIniFile ini(file);
    ini.SetValue("COMMON", "Key", value);
    QVERIFY(ini.Save());
    QCOMPARE(TIniFile(file).Value("COMMON", "Key"), std::optional<QString>(value));
    // Written again unchanged, the file stays byte for byte the same.
    const QByteArray first = ReadFile(file);
    TIniFile again(file);
    again.SetValue("COMMON", "Key", *again.Value("COMMON", "Key"));
    QVERIFY(again.Save());
    // Loading, setting the same value and saving again must reproduce the file byte for byte.
    QCOMPARE(ReadFile(file), first);
  }

  void lineBreakInValueBecomesBlank() {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("a.ini"));
    // Each line break, CR LF or LF, becomes one blank, so the value reads as "one two three" and
    // the following key L keeps its own line.
    ini.SetValue("S", "K", "one\r\ntwo\nthree");
    ini.SetValue("S", "L", "after");
    QVERIFY(ini.Save());
    const TIniFile read(dir.filePath("a.ini"));
    QCOMPARE(read.Value("S", "K", "?"), QString("one two three"));
    QCOMPARE(read.Value("S", "L", "?"), QString("after"));
  }

  void writingKeepsTheRestOfTheFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Rows: bytes before and after setting COMMON/Key to "new;value" and adding Added; a changed
    // key is edited in its own line, and a new key goes at the end of its section, before the
    // blank line.
    QTest::newRow("LF, comments, foreign keys and sections")
        << QByteArray("; my profile\n[COMMON]\nOld=1\nKey=x\n# note\nZ=2\n\n[OTHER]\nKey=other\n")
        << QByteArray("; my profile\n[COMMON]\nOld=1\nKey=new;value\n# note\nZ=2\nAdded=a\\b\n\n[OTHER]\nKey=other\n");
    // The byte-order mark and CR LF line endings are kept, and new lines use CR LF too.
    QTest::newRow("CR LF and byte-order mark") << QByteArray("\xEF\xBB\xBF[COMMON]\r\nKey=x\r\n")
                                               << QByteArray("\xEF\xBB\xBF[COMMON]\r\nKey=new;value\r\nAdded=a\\b\r\n");
    // On writing, the first line of a key, matched without case, takes the value and is written as
    // "Key"; later lines of that key are removed.
    QTest::newRow("duplicate key: keeps its first place, later lines go")
        << QByteArray("[COMMON]\nKey=first\nOther=o\nkey=second\n")
        << QByteArray("[COMMON]\nKey=new;value\nOther=o\nAdded=a\\b\n");
    // A key before any section belongs to the unnamed section, so COMMON gets a Key line of its
    // own.
    QTest::newRow("key outside any section is not the section's")
        << QByteArray("Key=loose\n[COMMON]\nOld=1\n")
        << QByteArray("Key=loose\n[COMMON]\nOld=1\nKey=new;value\nAdded=a\\b\n");
    // A last line without a line break gets one, then a blank line and the new section.
    QTest::newRow("missing section appended")
        << QByteArray("[OTHER]\nx=1") << QByteArray("[OTHER]\nx=1\n\n[COMMON]\nKey=new;value\nAdded=a\\b\n");
    // Section names match without case and outer blanks; the header stays as written, while the
    // rewritten key line takes the given name with no blanks.
    QTest::newRow("section name case and blanks")
        << QByteArray("[ common ]\nKEY = x\n") << QByteArray("[ common ]\nKey=new;value\nAdded=a\\b\n");
  }
  void writingKeepsTheRestOfTheFile() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath("a.ini");
    WriteFile(file, before);
    TIniFile ini(file);
    ini.SetValue("COMMON", "Key", "new;value");
    ini.SetValue("COMMON", "Added", "a\\b");
    QVERIFY(ini.Save());
    QCOMPARE(ReadFile(file), after);
  }

  void duplicateKeyAndLooseKeyOnReading() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.ini"), "Key=loose\n[COMMON]\nKey=first\nKEY=second\n[OTHER]\nKey=other\n");
    const TIniFile ini(dir.filePath("a.ini"));
    // On reading, the last line of a duplicate key wins, while writing keeps the place of the
    // first.
    QCOMPARE(ini.Value("COMMON", "Key", ""), QString("second"));
    QCOMPARE(ini.Value("", "Key", ""), QString("loose"));
    QCOMPARE(ini.Value("OTHER", "Key", ""), QString("other"));
    QVERIFY(!ini.Contains("NONE", "Key"));
  }

  void pipeIsNeitherReadNorWritten() {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.ini");
    QCOMPARE(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // The constructor does not open the pipe, and Save then fails with an error naming the path.
    TIniFile ini(fifo);  // returns at once: a pipe would block reading
    QVERIFY(!ini.Contains("COMMON", "Key"));
    ini.SetValue("COMMON", "Key", "v");
    QString error;
    QVERIFY(!ini.Save(&error));
    QVERIFY(error.contains(fifo));
  }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
