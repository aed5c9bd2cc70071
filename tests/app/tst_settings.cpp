// Settings files: option record round trips, defaults and corrections, the search file.

#include "SettingsSamples.h"
#include "TestFiles.h"
#include "base/IniFile.h"
#include "base/Settings.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {}  // namespace

class TestSettings : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void everyFieldRoundTrips() {
    QTemporaryDir dir;
    const QString file = dir.filePath("profile.ini");
    const TMySettings written = NonDefaultSettings();
    // The sample must differ from the defaults, or the round trip below would prove nothing.
    QVERIFY(written != TMySettings{});
    QVERIFY(WriteSettingsFile(file, written));
    TMySettings read;
    ReadSettingsFile(file, read);
    QCOMPARE(read, written);
  }

  void missingFileGivesDefaults() {
    TMySettings s = NonDefaultSettings();
    ReadSettingsFile("/nonexistent/x.ini", s);
    // Reading does not merge: a missing file resets every field, even those the record held
    // before.
    QCOMPARE(s, TMySettings{});
  }

  void garbageGivesDefaults() {
    QTemporaryDir dir;
    const QString file = dir.filePath("bad.ini");
    // Stray bytes, unparsable booleans and numbers, an overflowing size, an empty mode and
    // malformed colors all fall back to defaults. As a result, the whole record equals a default
    // one.
    WriteFile(file,
              "\x01\x02 garbage\n[COMMON]\nDoSubDir=maybe\nOutFileMode=abc\nSuspiciousCoverSize=99999999999999\n"
              "BadNameMode=\n[COLORS]\nColorMain=$XYZ\nColorError=blue\n\xff\xfe\n");
    TMySettings s = NonDefaultSettings();
    ReadSettingsFile(file, s);
    QCOMPARE(s, TMySettings{});
  }

  void correctionsOnReading_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Each row reads one setting and compares one field. For example, MaxFileNameLength 3 is
    // raised to 8, an empty nickname becomes "shelvix", and indent index 9 or -1 becomes a tab
    // while 3 gives three spaces.
    QTest::newRow("short file name limit") << QByteArray("[COMMON]\nMaxFileNameLength=3\n") << "MaxFileNameLength"
                                           << "8";
    QTest::newRow("empty nickname") << QByteArray("[COMMON]\nDocAuthorNickname=\n") << "DANickname"
                                    << "shelvix";
    QTest::newRow("indent 9 is a tab") << QByteArray("[COMMON]\nNodeIndentStrIndex=9\n") << "NodeIndentStr"
                                       << "\t";
    QTest::newRow("indent -1 is a tab") << QByteArray("[COMMON]\nNodeIndentStrIndex=-1\n") << "NodeIndentStr"
                                        << "\t";
    QTest::newRow("indent 3 spaces") << QByteArray("[COMMON]\nNodeIndentStrIndex=3\n") << "NodeIndentStr"
                                     << "   ";
    QTest::newRow("empty dash") << QByteArray("[COMMON]\nDashSymbol=\n") << "DashSymbol"
                                << "-";
    // The value is an en dash followed by "x"; only its first character is kept as the dash.
    QTest::newRow("dash first char") << QByteArray("[COMMON]\nDashSymbol=\xe2\x80\x93x\n") << "DashSymbol"
                                     << "\u2013";
    // On reading, BadNameMode 7 is kept as it stands; only ApplyShownCorrections changes it.
    QTest::newRow("bad name mode kept") << QByteArray("[COMMON]\nBadNameMode=7\n") << "BadNameMode"
                                        << "7";
    QTest::newRow("no colors: background") << QByteArray("[COMMON]\n") << "ColorBackground"
                                           << "$FF000005";
    QTest::newRow("unquoted list") << QByteArray("[COMMON]\nProcessFilesLangs=ru,de\n") << "ProcessFilesLangs"
                                   << "ru,de";
    QTest::newRow("bool true word") << QByteArray("[COMMON]\nDoRename=true\n") << "DoRename"
                                    << "1";
  }
  void correctionsOnReading() {
    QFETCH(QByteArray, content);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    WriteFile(dir.filePath("s.ini"), content);
    TMySettings s;
    ReadSettingsFile(dir.filePath("s.ini"), s);
    // Fields are turned into text so that one comparison serves every row. A field name missing
    // from this map would come back as an empty string.
    const QMap<QString, QString> shown{
        {"MaxFileNameLength", QString::number(s.MaxFileNameLength)},
        {"DANickname", s.DANickname},
        {"NodeIndentStr", s.NodeIndentStr},
        {"DashSymbol", QString(s.DashSymbol)},
        {"BadNameMode", QString::number(s.BadNameMode)},
        {"ColorBackground", ColorToText(s.ColorBackground)},
        {"ProcessFilesLangs", s.ProcessFilesLangs},
        {"DoRename", s.DoRename ? "1" : "0"},
    };
    QCOMPARE(shown.value(field), expected);
  }

  void writingKeepsForeignKeysAndFormats() {
    QTemporaryDir dir;
    const QString file = dir.filePath("s.ini");
    // The file already holds a key the record does not know and a section of its own; writing must
    // keep both.
    WriteFile(file, "[COMMON]\nSomeOldKey=kept\n[OTHER]\nx=1\n");
    TMySettings s;
    s.ColorNotFound = 0x1234;
    QVERIFY(WriteSettingsFile(file, s));
    const TIniFile ini(file);
    QCOMPARE(ini.Value("COMMON", "SomeOldKey", ""), QString("kept"));
    QCOMPARE(ini.Value("OTHER", "x", ""), QString("1"));
    QCOMPARE(ini.Value("COMMON", "DoSubDir", ""), QString("1"));
    QCOMPARE(ini.Value("COMMON", "DoRename", ""), QString("0"));
    // Booleans are written as 0 or 1, and colors as "$" with hex digits: 0x1234 gives "$001234".
    // The default background keeps its eight digits, "$FF000005".
    QCOMPARE(ini.Value("COLORS", "ColorNotFound", ""), QString("$001234"));
    QCOMPARE(ini.Value("COLORS", "ColorBackground", ""), QString("$FF000005"));
    QVERIFY(!ini.Contains("COMMON", "NodeIndentStr"));
    // The foreign key stays first, and the record's own keys follow it, starting with an empty
    // InDir.
    QVERIFY(ReadFile(file).startsWith("[COMMON]\nSomeOldKey=kept\nInDir=\n"));
  }

  void handWrittenProfileSurvivesReadAndWrite() {
    // Values as a person types them: backslashes, ";", quotes and blanks after commas.
    const QByteArray text =
        "[COMMON]\r\nRenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN\r\nIdMask=A, B #CNT\r\n"
        "DocAuthorNickname=\"a; b\" c\r\nProcessFilesLangs=ru, en;de\r\n";
    QTemporaryDir dir;
    const QString file = dir.filePath("profile.ini");
    WriteFile(file, text);
    TMySettings s;
    ReadSettingsFile(file, s);
    QCOMPARE(s.RenameMask, QString("#AF\\#A2\\#SN\\#AN - #SNB #BN"));
    QCOMPARE(s.IdMask, QString("A, B #CNT"));
    QCOMPARE(s.DANickname, QString("\"a; b\" c"));
    QCOMPARE(s.ProcessFilesLangs, QString("ru, en;de"));
    QVERIFY(WriteSettingsFile(file, s));
    // The rewritten file starts with the original bytes, so written values are not requoted and
    // the "\r\n" line ends stay. More keys may follow.
    QVERIFY(ReadFile(file).startsWith(text));
    TMySettings again;
    ReadSettingsFile(file, again);
    QCOMPARE(again, s);
  }

  void unwritableFileReportsError() {
    // A folder that is a file cannot hold the settings file, even for root.
    QTemporaryDir dir;
    WriteFile(dir.filePath("afile"), "x");
    // A path below a regular file cannot be created by any user, so the write must fail and name
    // the target.
    const QString target = dir.filePath("afile/x.ini");
    QString error;
    QVERIFY(!WriteSettingsFile(target, TMySettings{}, &error));
    QVERIFY(error.contains(target));
  }

  void shownCorrections_data() {
    QTest::addColumn<int>("badNameMode");
    QTest::addColumn<int>("shownMode");
    QTest::newRow("7 shows first item") << 7 << 0;
    QTest::newRow("-1 shows first item") << -1 << 0;
    QTest::newRow("3 stays") << 3 << 3;
  }
  void shownCorrections() {
    QFETCH(int, badNameMode);
    QFETCH(int, shownMode);
    TMySettings s;
    s.BadNameMode = badNameMode;
    s.InDir = "";
    s.OutDir = "  /x  ";
    // A BadNameMode outside the shown range becomes 0 (7 and -1 give 0, 3 stays). An empty folder
    // becomes "/", and "  /x  " is trimmed and gets a trailing slash, giving "/x/".
    ApplyShownCorrections(s);
    QCOMPARE(s.BadNameMode, shownMode);
    QCOMPARE(s.InDir, QString("/"));
    QCOMPARE(s.OutDir, QString("/x/"));
  }

  void programIniRoundTrip() {
    QTemporaryDir dir;
    TProgramSettings p;
    // The count is beyond 32 bits, so the round trip shows that it is stored and read as a 64-bit
    // value.
    p.IdCount = 12345678901LL;
    p.TextEdit = "/usr/bin/gedit";
    p.TextEdit2 = "/usr/bin/kate";
    p.TextRead = "/usr/bin/fbreader";
    p.TextCompare = "/usr/bin/meld";
    p.CaptionEdit = "Gedit";
    p.CaptionEdit2 = "Kate";
    p.CaptionRead = "Читать";
    p.CaptionCompare = "Сравнить";
    p.ParamEdit = "--new-window";
    p.ParamEdit2 = "-n";
    p.ParamRead = "\"a b\"";
    p.ParamCompare = "--diff";
    QVERIFY(WriteProgramIni(dir.filePath("Shelvix.ini"), p));
    TProgramSettings read;
    ReadProgramIni(dir.filePath("Shelvix.ini"), read);
    QCOMPARE(read, p);
    TProgramSettings missing;
    missing.IdCount = 9;
    ReadProgramIni(dir.filePath("none.ini"), missing);
    // A missing program file sets IdCount to 1, not to what the record held before.
    QCOMPARE(missing.IdCount, 1);
  }

  void searchFileExactForm() {
    QTemporaryDir dir;
    TMySearchSettings s;
    s.InDir = "/books/";
    s.OutDir = "/found/";
    s.IniDlgDir = "/p/";
    s.DoSubDir = false;
    s.OutFileMode = 1;
    s.DoDelInpFiles = true;
    s.DoLowerCase = false;
    s.DoOrMode = true;
    s.Expressions = {"description\\title-info\\book-title=Война", "body=мир"};
    QVERIFY(WriteSearchFile(dir.filePath("CurSearch.ini"), s));
    // The expected file uses "\r\n" line ends and a fixed key order. DoDelInpFromArc is written as
    // 0 though the test never sets it. After the [EXPRESSION] header, each expression is one UTF-8
    // line.
    QCOMPARE(ReadFile(dir.filePath("CurSearch.ini")),
             QByteArray("[COMMON]\r\nInDir=/books/\r\nOutDir=/found/\r\nDoSubDir=0\r\nOutFileMode=1\r\n"
                        "DoDelInpFiles=1\r\nDoDelInpFromArc=0\r\nIniDlgDir=/p/\r\nDoLowerCase=0\r\nDoOrMode=1\r\n"
                        "[EXPRESSION]\r\n") +
                 QString("description\\title-info\\book-title=Война\r\nbody=мир\r\n").toUtf8());
    TMySearchSettings read;
    ReadSearchFile(dir.filePath("CurSearch.ini"), read);
    QCOMPARE(read, s);
  }

  void searchFileKeepsLinesAfterLastMarker() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("s.ini"),
              "[COMMON]\r\nDoOrMode=1\r\n[EXPRESSION]\r\nold\r\n[EXPRESSION]\r\nnew 1\r\n\r\nnew 3");
    TMySearchSettings s;
    ReadSearchFile(dir.filePath("s.ini"), s);
    // Only the lines after the last [EXPRESSION] marker count. An empty line among them is kept,
    // and the last line needs no line end.
    QCOMPARE(s.Expressions, QStringList({"new 1", "", "new 3"}));
    QVERIFY(s.DoOrMode);
    WriteFile(dir.filePath("none.ini"), "[COMMON]\r\nInDir=/x/\r\n");
    ReadSearchFile(dir.filePath("none.ini"), s);
    // A file without the marker clears the expressions left by the earlier read, while its
    // [COMMON] values are still read.
    QVERIFY(s.Expressions.isEmpty());
    QCOMPARE(s.InDir, QString("/x/"));
  }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
