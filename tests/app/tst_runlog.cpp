// The run log: prefixes, line splitting and the exact bytes of the log file.

#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "base/RunLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

class TestRunLog : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void prefixes_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << 0 << "text";
    QTest::newRow("warning") << 1 << "! text";
    QTest::newRow("error") << 2 << "!! text";
    QTest::newRow("suspicious") << 3 << "! text";
    QTest::newRow("trash") << 4 << "! text";
    QTest::newRow("other language") << 5 << "text";
    QTest::newRow("unknown level") << 42 << "text";
  }
  void prefixes() {
    QFETCH(int, level);
    QFETCH(QString, line);
    TRunLog log;
    log.WriteLogStr("text", level);
    // Lines() holds one entry per line written, so each row expects exactly one line: "text" with
    // the level's prefix.
    QCOMPARE(log.Lines(), QStringList{line});
  }

  // The time stamp of log lines: the locale's short date, and a Russian date where the
  // locale has no language.
  void timeText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // The C and POSIX locales expect the same text as the Russian row: day.month and a four-digit
    // year. The English and German rows instead take their locale's short date with a two-digit
    // year.
    QTest::newRow("C locale") << QLocale::c() << "13.12.2026 07:05:09";
    QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << "13.12.2026 07:05:09";
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << "13.12.2026 07:05:09";
    QTest::newRow("American English") << QLocale(QLocale::English, QLocale::UnitedStates) << "12/13/26 07:05:09";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "13.12.26 07:05:09";
  }
  void timeText() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    // 7:05:09 is expected as "07:05:09", with every part of the time padded to two digits in every
    // locale.
    QCOMPARE(TRunLog::TimeText(QDateTime(QDate(2026, 12, 13), QTime(7, 5, 9)), locale), text);
  }

  void lineBreaksMakeSeveralLines() {
    TRunLog log;
    QStringList observed;
    log.SetObserver([&](const QString& l) { observed << l; });
    // Both "\r\n" and "\n" split a message. Only the first line of a message gets the level's
    // prefix, so "second" and "third" stay bare. An empty message still yields one line, "!! ",
    // with the prefix's trailing blank kept.
    log.WriteLogStr("first\r\nsecond\nthird", 1);
    log.WriteLogStr(QString(), 2);
    const QStringList expected{"! first", "second", "third", "!! "};
    QCOMPARE(log.Lines(), expected);
    // The observer receives each line in the same order as Lines().
    QCOMPARE(observed, expected);
  }

  void savesAppendOnlyNewLinesAsUtf16() {
    QTemporaryDir dir;
    TRunLog log;
    // The folder, with its trailing slash, and the file name are passed separately.
    log.SetLogFile(dir.path() + "/", "log.txt");
    log.WriteLogStr("Старт");
    log.WriteLogStr("a", 1);
    QVERIFY(log.SaveLog());
    log.WriteLogStr("b\nc", 2);
    QVERIFY(log.SaveLog());
    // A third save with nothing new must leave the file as it is; the byte comparison below would
    // show any line written twice.
    QVERIFY(log.SaveLog());  // nothing new: nothing written
    QByteArray expected;
    for (const QString& line : {QString("Старт"), QString("! a"), QString("!! b"), QString("c")}) {
      const QString withEnd = line + "\r\n";
      for (QChar ch : withEnd) {
        // The expected bytes are UTF-16 little-endian with no byte-order mark: each code unit
        // gives its low byte, then its high byte. For example, 'a' (0x0061) becomes 0x61, 0x00,
        // and every line ends in "\r\n".
        expected.append(char(ch.unicode() & 0xFF));
        expected.append(char(ch.unicode() >> 8));
      }
    }
    QCOMPARE(ReadFile(dir.filePath("log.txt")), expected);
    // CurLogPos counts the lines in memory that are already in the file: four lines saved gives 4.
    QCOMPARE(log.CurLogPos(), 4);
  }

  // Saved lines leave memory, the last one aside; later saves go on where the file ends.
  void releasedLinesStayInTheFile() {
    QTemporaryDir dir;
    TRunLog log;
    log.SetLogFile(dir.path() + "/", "log.txt");
    log.ReleaseSaved();  // nothing saved: nothing goes
    log.WriteLogStr("one\ntwo");
    QCOMPARE(log.Lines().size(), 2);
    QVERIFY(log.SaveLog());
    log.ReleaseSaved();
    QCOMPARE(log.Lines(), QStringList{"two"});
    QCOMPARE(log.LastLine(), "two");
    // After the release, the position counts within the lines still held: "one" and "two" were
    // saved at position 2, "one" was dropped, and 1 is left.
    QCOMPARE(log.CurLogPos(), 1);
    log.WriteLogStr("three", 2);
    QVERIFY(log.SaveLog());
    log.ReleaseSaved();
    QCOMPARE(log.Lines(), QStringList{"!! three"});
    QVERIFY(log.SaveLog());  // nothing new: nothing written
    // The file holds "two" only once, so "three" is appended after the kept line and the kept line
    // is not written again.
    QCOMPARE(ReadLogLines(dir.filePath("log.txt")), QStringList({"one", "two", "!! three"}));
  }

  void failedSaveKeepsPosition() {
    QTemporaryDir dir;
    const QString logDir = dir.path() + "/logs/";
    TRunLog log;
    log.SetLogFile(logDir, "log.txt");
    log.WriteLogStr("one");
    QString error;
    // SaveLog does not create the missing "logs" folder, so the save fails and returns the reason
    // through the error pointer.
    QVERIFY(!log.SaveLog(&error));
    QCOMPARE(error, "Не могу открыть файл журнала " + logDir + "log.txt: нет такого файла или папки");
    // The position stays at 0, so the unsaved "one" goes out with "two" once the folder exists.
    QCOMPARE(log.CurLogPos(), 0);
    QDir().mkpath(logDir);
    log.WriteLogStr("two");
    QVERIFY(log.SaveLog());
    QCOMPARE(ReadLogLines(logDir + "log.txt"), QStringList({"one", "two"}));
  }

  // A disk that fills up while the log is saved: the reason is the full disk, not an
  // unknown error, and what was written of this save is taken back.
  void fullDiskNamesItsReason() {
    // The lines below need about 2000 × 27 UTF-16 units × 2 bytes ≈ 108 KB. That overflows this 64
    // KiB file system partway through the save.
    TSmallFileSystem disk(64 * 1024);
    if (!disk.IsMounted()) QSKIP("a file system cannot be mounted here");
    TRunLog log;
    log.SetLogFile(disk.Path(), "log.txt");
    log.WriteLogStr("first");
    QVERIFY(log.SaveLog());
    const qint64 saved = QFileInfo(disk.Path() + "log.txt").size();
    for (int i = 0; i < 2000; ++i) log.WriteLogStr(QString("строка журнала номер %1").arg(i));
    QString error;
    QVERIFY(!log.SaveLog(&error));
    QCOMPARE(error, "Не могу записать файл журнала " + disk.Path() + "log.txt: нет места на диске");
    // The file is back to the size the first save left, so the partial write of the failed save is
    // undone.
    QCOMPARE(QFileInfo(disk.Path() + "log.txt").size(), saved);
  }
};

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_runlog.moc"
