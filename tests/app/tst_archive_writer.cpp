// The ZIP writer: stored names (folders, names only, override, ";" and Cyrillic), round
// trips through the reader, UTF-8 flag and deflate, and the rule that a ZIP appears under
// its final name only when it is complete.

#include "TestFiles.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveZipWriter.h"
#include "base/ProcessSetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Source files, relative to the source folder, each holding its own name.
const QStringList kSources{
    QStringLiteral("книга;1.fb2"),
    QStringLiteral("plain.txt"),
    QStringLiteral("Папка/Вложенная/Том; второй.fb2"),
};

// Tests TZipWriter through the sequence Create, an optional SetNextStoredName, AddFile or
// AddFolder, and then Finish or Abandon. Each test builds a TWriterFixture, which fills a
// temporary source tree with files holding their own relative paths, adds two links that lead
// outside it, and collects every failure code the writer reports through its hook. Results are
// read back three ways: StoredNames lists the entries through TArchiveReader, CentralRecords scans
// the raw central directory for name bytes, flags and method, and ExtractAll lets the extracted
// content be compared with the sources. The remaining tests check that a ZIP shows up under its
// name only after Finish, and which failures let Finish still succeed.
class TWriterFixture {
 public:
  TWriterFixture() {
    // Each source file holds its own relative path in UTF-8, so an extracted file shows which
    // source it came from.
    for (const QString& f : kSources) WriteFile(Source(f), f.toUtf8());
    // Links in the source folder are not followed when a folder is added.
    WriteFile(root_.filePath("elsewhere/linked.fb2"), "linked");
    // Both links lead outside the source folder; the folder rows expect only the three real files,
    // so neither link gets added.
    QFile::link(root_.filePath("elsewhere/linked.fb2"), Source("link.fb2"));
    QFile::link(root_.filePath("elsewhere"), Source("linkdir"));
    // The target folder has to exist before Create; the nofolder case aims at a missing folder
    // below it instead.
    QDir().mkpath(Out());
    // Codes are appended in the order they are reported, so tests compare the whole sequence.
    writer_.SetFailureHook([this](const TArchiveFailure& f) { codes_ << f.Code; });
  }

  // Called with no argument this is the source folder itself, which serves as the base folder that
  // stored paths are relative to.
  QString Source(const QString& relative = QString()) const { return root_.filePath("src/" + relative); }
  QString Out() const { return root_.filePath("out"); }
  QString Zip() const { return Out() + "/result.zip"; }
  TZipWriter& Writer() { return writer_; }
  const QList<int>& Codes() const { return codes_; }

 private:
  QTemporaryDir root_;
  TZipWriter writer_;
  QList<int> codes_;
};

// Stored names of a ZIP as the reader lists them, sorted.
QStringList StoredNames(const QString& zip) {
  TArchiveReader reader;
  QList<TArchiveEntry> entries;
  // A ZIP that cannot be opened or listed yields a marker name, so it never compares equal to an
  // expected list, not even an empty one.
  if (reader.Open(zip) != TArchiveOpenResult::Opened || !reader.ListEntries(&entries)) return {"<unreadable>"};
  QStringList names;
  for (const TArchiveEntry& e : entries) names << e.Name;
  // Sorted so that comparisons do not depend on the order the writer stores entries in.
  names.sort();
  return names;
}

struct TCentralRecord {
  QByteArray Name;
  int Flags = 0;
  int Method = 0;
};

// Name bytes, general-purpose flags and method of every central directory record.
QList<TCentralRecord> CentralRecords(const QByteArray& zip) {
  // Reads a little-endian 16-bit field at a byte offset.
  auto u16 = [&](qsizetype at) { return int(quint8(zip[at])) | int(quint8(zip[at + 1])) << 8; };
  QList<TCentralRecord> result;
  // Central directory records start with PK\x01\x02 and have a 46-byte fixed part, with flags at
  // +8, method at +10 and name length at +28; a record whose fixed part would run past the end
  // stops the scan.
  for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0 && at + 46 <= zip.size();
       at = zip.indexOf("PK\x01\x02", at + 4))
    result.append({zip.mid(at + 46, u16(at + 28)), u16(at + 8), u16(at + 10)});
  return result;
}

// A name made only of ASCII bytes is expected without the UTF-8 flag.
bool IsAscii(const QByteArray& bytes) {
  for (char ch : bytes)
    if (quint8(ch) > 0x7F) return false;
  return true;
}

}  // namespace

class TestArchiveWriter : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { EnsureUtf8Locale(); }

  void roundTrip_data() {
    QTest::addColumn<QString>("source");  // empty: the whole source folder
    QTest::addColumn<bool>("storeFolders");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QString>("storedOverride");
    QTest::addColumn<QStringList>("stored");  // "stored name|source file"
    // With folders stored and recursion on, each file keeps its path below the base; without
    // storeFolders the nested file keeps only its name, and without recursion the subfolder is
    // skipped.
    QTest::newRow("folder with folders, recursive")
        << QString() << true << true << QString()
        << QStringList{"plain.txt|plain.txt", "Папка/Вложенная/Том; второй.fb2|Папка/Вложенная/Том; второй.fb2",
                       "книга;1.fb2|книга;1.fb2"};
    QTest::newRow("folder, names only, recursive")
        << QString() << false << true << QString()
        << QStringList{"plain.txt|plain.txt", "Том; второй.fb2|Папка/Вложенная/Том; второй.fb2",
                       "книга;1.fb2|книга;1.fb2"};
    QTest::newRow("folder with folders, top level only")
        << QString() << true << false << QString() << QStringList{"plain.txt|plain.txt", "книга;1.fb2|книга;1.fb2"};
    QTest::newRow("one file, name only") << "Папка/Вложенная/Том; второй.fb2" << false << false << QString()
                                         << QStringList{"Том; второй.fb2|Папка/Вложенная/Том; второй.fb2"};
    QTest::newRow("one file with its folders")
        << "Папка/Вложенная/Том; второй.fb2" << true << false << QString()
        << QStringList{"Папка/Вложенная/Том; второй.fb2|Папка/Вложенная/Том; второй.fb2"};
    // The override replaces the stored name of the one file added, while the content still comes
    // from книга;1.fb2.
    QTest::newRow("one file under another name")
        << "книга;1.fb2" << false << false << "Новое; имя.fb2" << QStringList{"Новое; имя.fb2|книга;1.fb2"};
  }
  void roundTrip() {
    QFETCH(QString, source);
    QFETCH(bool, storeFolders);
    QFETCH(bool, recurse);
    QFETCH(QString, storedOverride);
    QFETCH(QStringList, stored);
    TWriterFixture fx;
    TZipWriter& w = fx.Writer();
    QVERIFY(w.Create(fx.Zip()));
    // Set before the add, so the override applies to the single file of this row.
    if (!storedOverride.isEmpty()) w.SetNextStoredName(storedOverride);
    if (source.isEmpty()) QVERIFY(w.AddFolder(fx.Source(), fx.Source(), storeFolders, recurse));
    else QVERIFY(w.AddFile(fx.Source(source), fx.Source(), storeFolders));
    QVERIFY(w.Finish());
    // No failure was reported, and each expected file was added once.
    QVERIFY(fx.Codes().isEmpty());
    QCOMPARE(w.AddedCount(), stored.size());

    QStringList names;
    for (const QString& pair : stored) names << pair.section('|', 0, 0);
    names.sort();
    QCOMPARE(StoredNames(fx.Zip()), names);

    const QByteArray zip = ReadFile(fx.Zip());
    const QList<TCentralRecord> records = CentralRecords(zip);
    QCOMPARE(records.size(), stored.size());
    for (const TCentralRecord& r : records) {
      // Names beyond ASCII are stored as UTF-8 and flagged so; ASCII reads the same anyway.
      QCOMPARE(bool(r.Flags & 0x0800), !IsAscii(r.Name));
      QVERIFY(!QString::fromUtf8(r.Name).contains(QChar::ReplacementCharacter));
      QCOMPARE(r.Method, 8);  // deflate
    }

    QTemporaryDir back;
    TArchiveReader reader;
    QCOMPARE(reader.Open(fx.Zip()), TArchiveOpenResult::Opened);
    QVERIFY(reader.ExtractAll(back.path()));
    // The extracted content must be the source path, which ties each stored name to the file it
    // came from.
    for (const QString& pair : stored)
      QCOMPARE(ReadFile(back.filePath(pair.section('|', 0, 0))), pair.section('|', 1, 1).toUtf8());
  }

  void storedNameOverrideIsUsedOnce() {
    TWriterFixture fx;
    TZipWriter& w = fx.Writer();
    QVERIFY(w.Create(fx.Zip()));
    w.SetNextStoredName("первый.fb2");
    // Only this first AddFile takes the override; the second one keeps its own name.
    QVERIFY(w.AddFile(fx.Source("plain.txt")));
    QVERIFY(w.AddFile(fx.Source("книга;1.fb2")));
    QVERIFY(w.Finish());
    QCOMPARE(StoredNames(fx.Zip()), (QStringList{"книга;1.fb2", "первый.fb2"}));
  }

  void zipAppearsOnlyWhenComplete() {
    TWriterFixture fx;
    TZipWriter& w = fx.Writer();
    QVERIFY(w.Create(fx.Zip()));
    QVERIFY(w.AddFile(fx.Source("plain.txt")));
    // While it is written the ZIP has no name in the folder at all.
    QVERIFY(!QFile::exists(fx.Zip()));
    QVERIFY(QDir(fx.Out()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(w.Finish());
    QCOMPARE(QDir(fx.Out()).entryList(QDir::Files | QDir::Hidden), QStringList{"result.zip"});
    // After Finish the writer no longer counts as holding a created archive.
    QVERIFY(!w.IsCreated());
  }

  void unfinishedZipLeavesNothing_data() {
    QTest::addColumn<bool>("explicitAbandon");
    QTest::newRow("abandoned") << true;
    QTest::newRow("writer destroyed") << false;
  }
  void unfinishedZipLeavesNothing() {
    QFETCH(bool, explicitAbandon);
    QTemporaryDir dir;
    WriteFile(dir.filePath("book.fb2"), "book");
    {
      TZipWriter w;
      QVERIFY(w.Create(dir.filePath("out.zip")));
      QVERIFY(w.AddFile(dir.filePath("book.fb2")));
      // Whether the writer is abandoned or just destroyed without Finish, the folder afterwards
      // holds only the source file.
      if (explicitAbandon) w.Abandon();
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.fb2"});
  }

  // A failure on one file reports one code but leaves the archive usable, so the good file is
  // still added and Finish succeeds; a failure on the target makes Create or Finish fail.
  void failures_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("finished");
    QTest::newRow("missing file") << "missing" << QList<int>{aecSourceUnreadable} << true;
    QTest::newRow("file outside the base folder") << "outside" << QList<int>{aecSourceOutsideBase} << true;
    QTest::newRow("stored name leaving the folder") << "badname" << QList<int>{aecUnsafePath} << true;
    QTest::newRow("target exists") << "exists" << QList<int>{aecTargetExists} << false;
    QTest::newRow("target folder missing") << "nofolder" << QList<int>{aecArchiveWriteFailed} << false;
    QTest::newRow("target made by someone else meanwhile") << "race" << QList<int>{aecTargetExists} << false;
  }
  void failures() {
    QFETCH(QString, what);
    QFETCH(QList<int>, codes);
    QFETCH(bool, finished);
    TWriterFixture fx;
    TZipWriter& w = fx.Writer();
    QString target = fx.Zip();
    if (what == "exists") WriteFile(target, "old");
    if (what == "nofolder") target = fx.Out() + "/missing/result.zip";
    bool ok = w.Create(target);
    if (ok) {
      if (what == "missing") QVERIFY(!w.AddFile(fx.Source("no such file.fb2")));
      // plain.txt does not lie under the base folder Папка.
      if (what == "outside") QVERIFY(!w.AddFile(fx.Source("plain.txt"), fx.Source("Папка"), true));
      if (what == "badname") {
        // A stored name starting with ../ would leave the folder the archive is extracted into.
        w.SetNextStoredName("../plain.txt");
        QVERIFY(!w.AddFile(fx.Source("plain.txt")));
      }
      QVERIFY(w.AddFile(fx.Source("книга;1.fb2")));
      // The target appears after Create but before Finish; Finish then fails and the file still
      // reads old, so it was not replaced.
      if (what == "race") WriteFile(target, "old");
      ok = w.Finish();
    }
    QCOMPARE(fx.Codes(), codes);
    QCOMPARE(ok, finished);
    // Only the one good file gets stored.
    if (finished) QCOMPARE(StoredNames(target), QStringList{"книга;1.fb2"});
    if (what == "exists" || what == "race") QCOMPARE(ReadFile(target), QByteArray("old"));
    if (what == "nofolder") QVERIFY(!QFile::exists(target));
    // No temporary file stays behind.
    QCOMPARE(QDir(fx.Out()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")), QStringList{});
  }

  void emptyZipIsReadable() {
    QTemporaryDir dir;
    TZipWriter w;
    QVERIFY(w.Create(dir.filePath("empty.zip")));
    QVERIFY(w.Finish());
    // Even with no entries, the finished ZIP holds bytes and lists as empty.
    QVERIFY(QFileInfo(dir.filePath("empty.zip")).size() > 0);
    QCOMPARE(StoredNames(dir.filePath("empty.zip")), QStringList{});
  }
};

QTEST_GUILESS_MAIN(TestArchiveWriter)
#include "tst_archive_writer.moc"
