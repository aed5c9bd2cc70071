// The archive reader on the corpus archives: formats, name encodings, nesting, encrypted
// and cut archives, the item hook and the name helpers.

#include "TestFiles.h"
#include "TestPaths.h"
#include "archive/ArchiveNames.h"
#include "archive/ArchiveReader.h"
#include "archive/GetArcType.h"
#include "base/ProcessSetup.h"

#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Names with "\" as the reader reports them, sorted.
QStringList Sorted(QStringList names) {
  // Sorting both sides makes each comparison independent of the order items come out of the
  // archive.
  names.sort();
  return names;
}

// Turns the reader's backslash separators into "/" before sorting, the form the on-disk listing is
// compared in; e.g. {"pics\\cover.jpg", "cover.fb2"} becomes {"cover.fb2", "pics/cover.jpg"}.
QStringList WithSlashes(QStringList names) {
  for (QString& n : names) n.replace('\\', '/');
  return Sorted(names);
}

// Everything one ExtractAll run reports: its return value, the files it lists afterwards, and each
// failure delivered to the hook, with codes and texts kept in step.
struct TExtraction {
  bool Ok = false;
  QStringList Files;  // ExtractedFiles
  QList<int> Codes;   // failure codes in order
  QStringList Texts;  // failure texts
};

TExtraction Extract(TArchiveReader& reader, const QString& dir) {
  TExtraction x;
  // The hook captures x by reference and appends failures in the order they are reported, so a row
  // can expect an exact sequence of codes.
  reader.SetFailureHook([&](const TArchiveFailure& f) {
    x.Codes << f.Code;
    x.Texts << f.Text();
  });
  x.Ok = reader.ExtractAll(dir);
  x.Files = reader.ExtractedFiles();
  return x;
}

// A ZIP holding the given names, each with its own name as content.
void WriteZip(const QString& path, const QStringList& names) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // Names are stored as UTF-8 so the Cyrillic names in the hook tests reach the reader unchanged.
  // Each entry's content is its own name, which lets a test tell from a file's bytes which stored
  // item it came from.
  archive_write_set_options(a, "zip:hdrcharset=UTF-8");
  archive_write_open_filename(a, QFile::encodeName(path).constData());
  for (const QString& name : names) {
    const QByteArray data = name.toUtf8();
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, data.constData());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The size is set before the header is written and equals the byte count written right after
    // it.
    archive_entry_set_size(e, data.size());
    archive_write_header(a, e);
    archive_write_data(a, data.constData(), size_t(data.size()));
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// Two book names that appear in several corpus archives; the expected lists use them verbatim.
const QString kAnna = QStringLiteral("Анна Каренина.fb2");
const QString kGuard = QStringLiteral("Белая гвардия.fb2");

}  // namespace

class TestArchiveReader : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs once before the first row, since the rows open and write files with non-ASCII names.
  void initTestCase() { EnsureUtf8Locale(); }

  void corpus_data() {
    SHELVIX_NEEDS_CORPUS();
    // Each row gives a corpus archive, the files the reader must report (folders joined by a
    // backslash), the ExtractAll result and the failure codes in order.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("codes");
    const QStringList twoBooksAndText{kAnna, kGuard, "readme.txt"};
    QTest::newRow("zip with a folder") << "book-and-picture.zip" << QStringList{"cover.fb2", "pics\\cover.jpg"} << true
                                       << QList<int>{};
    QTest::newRow("7z") << "book.7z" << QStringList{kAnna} << true << QList<int>{};
    QTest::newRow("zip, CP866 names") << "cp866-names.zip" << QStringList{kAnna, kGuard} << true << QList<int>{};
    // A nested archive comes out as an ordinary file; it is not unpacked in the same run.
    QTest::newRow("zip holding rar") << "rar-inside-zip.zip" << QStringList{"two-books-and-text.rar"} << true
                                     << QList<int>{};
    QTest::newRow("rar4, Unicode names and folders")
        << "rar4-unicode-names.rar"
        << QStringList{"表だよ\\新しいフォルダ\\新規テキスト ドキュメント.txt",
                       "表だよ\\漢字長いファイル名long-filename-in-漢字.txt"}
        << true << QList<int>{};
    // The self-extractor must yield the same three files as the plain RAR 5 archive.
    QTest::newRow("self-extractor") << "sfx-two-books.exe" << twoBooksAndText << true << QList<int>{};
    QTest::newRow("rar5") << "two-books-and-text.rar" << twoBooksAndText << true << QList<int>{};
    QTest::newRow("rar5 holding zip") << "zip-inside-rar.rar" << QStringList{"inner.zip", kGuard} << true
                                      << QList<int>{};
    // Encrypted and cut archives still open; they fail only during extraction, with one code each
    // and no file left behind.
    QTest::newRow("encrypted") << "encrypted.zip" << QStringList{} << false << QList<int>{aecEncrypted};
    QTest::newRow("cut zip") << "truncated.zip" << QStringList{} << false << QList<int>{aecDamaged};
    QTest::newRow("cut rar") << "truncated.rar" << QStringList{} << false << QList<int>{aecDamaged};
  }
  void corpus() {
    QFETCH(QString, file);
    QFETCH(QStringList, files);
    QFETCH(bool, ok);
    QFETCH(QList<int>, codes);
    QTemporaryDir dir;
    TArchiveReader reader;
    QCOMPARE(reader.Open(CorpusArchivesDir() + file), TArchiveOpenResult::Opened);
    // Extracting into a "scratch" subfolder lets the listing of the whole temporary folder show
    // any file written beside it. The expected list gets "scratch/" in front of each name by
    // replacing the start anchor, so "pics\\cover.jpg" becomes "scratch/pics/cover.jpg".
    const TExtraction x = Extract(reader, dir.filePath("scratch"));
    QCOMPARE(x.Ok, ok);
    QCOMPARE(x.Codes, codes);
    QCOMPARE(Sorted(x.Files), Sorted(files));
    // Nothing but the reported files landed; a file cut short was removed again.
    QCOMPARE(FilesBelow(dir.path()), WithSlashes(files).replaceInStrings(QRegularExpression("^"), "scratch/"));
    // Each extracted book must start with an XML declaration, which shows that its data came
    // through and not just its name.
    for (const QString& name : files)
      if (name.endsWith(".fb2"))
        QVERIFY2(ReadFile(dir.filePath("scratch/" + name)).startsWith("<?xml"), qPrintable(name));
  }

  void failureTextsNameTheItem() {
    SHELVIX_NEEDS_CORPUS();
    TArchiveReader reader;
    QTemporaryDir dir;
    QCOMPARE(reader.Open(CorpusArchivesDir() + "encrypted.zip"), TArchiveOpenResult::Opened);
    const TExtraction x = Extract(reader, dir.path());
    // The text is the code's general message, then a colon and the name of the item that failed.
    QCOMPARE(x.Texts, QStringList{ArchiveErrorText(aecEncrypted) + ": cover.fb2"});
  }

  void formatDecidedByLeadingSignature_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    // An archive holding an archive of another format must be named after the outer one; the inner
    // signature further in does not count.
    QTest::newRow("rar5 with a stored zip inside") << "zip-inside-rar.rar"
                                                   << "RAR5";
    QTest::newRow("zip with a rar inside") << "rar-inside-zip.zip"
                                           << "ZIP";
    QTest::newRow("rar4") << "rar4-unicode-names.rar"
                          << "RAR";
    QTest::newRow("7z") << "book.7z"
                        << "7-Zip";
    // The self-extractor is named after the RAR 5 archive appended to the executable.
    QTest::newRow("self-extractor") << "sfx-two-books.exe"
                                    << "RAR5";
  }
  void formatDecidedByLeadingSignature() {
    QFETCH(QString, file);
    QFETCH(QString, format);
    TArchiveReader reader;
    QCOMPARE(reader.Open(CorpusArchivesDir() + file), TArchiveOpenResult::Opened);
    // startsWith lets the reported name carry more words after the format.
    QVERIFY2(reader.FormatName().startsWith(format), qPrintable(reader.FormatName()));
  }

  void selfExtractorReadsTheAppendedArchive() {
    SHELVIX_NEEDS_CORPUS();
    QTemporaryDir dir;
    TArchiveReader sfx, rar;
    QCOMPARE(sfx.Open(CorpusArchivesDir() + "sfx-two-books.exe"), TArchiveOpenResult::Opened);
    // The offset of the appended archive must match the one FindRarArchiveOffset finds in the same
    // file.
    QCOMPARE(sfx.ArchiveOffset(), FindRarArchiveOffset(CorpusArchivesDir() + "sfx-two-books.exe"));
    QCOMPARE(rar.Open(CorpusArchivesDir() + "two-books-and-text.rar"), TArchiveOpenResult::Opened);
    QVERIFY(Extract(sfx, dir.filePath("sfx")).Ok);
    QVERIFY(Extract(rar, dir.filePath("rar")).Ok);
    const QStringList files = FilesBelow(dir.filePath("rar"));
    // Both trees must hold the same relative paths and, file for file, the same bytes.
    QCOMPARE(FilesBelow(dir.filePath("sfx")), files);
    for (const QString& f : files) QCOMPARE(ReadFile(dir.filePath("sfx/" + f)), ReadFile(dir.filePath("rar/" + f)));
  }

  void nested_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QStringList>("innerFiles");
    QTest::newRow("rar inside zip") << "rar-inside-zip.zip"
                                    << "two-books-and-text.rar" << QStringList{kAnna, kGuard, "readme.txt"};
    QTest::newRow("zip inside rar") << "zip-inside-rar.rar"
                                    << "inner.zip" << QStringList{"cover.fb2"};
  }
  void nested() {
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    QFETCH(QStringList, innerFiles);
    QTemporaryDir dir;
    TArchiveReader reader;
    QCOMPARE(reader.Open(CorpusArchivesDir() + outer), TArchiveOpenResult::Opened);
    QVERIFY(Extract(reader, dir.filePath("Tmp1")).Ok);
    // The same reader is closed and opened again on the file it just extracted, so the second
    // archive is read from the scratch folder rather than the corpus.
    reader.Close();
    QCOMPARE(reader.Open(dir.filePath("Tmp1/" + inner)), TArchiveOpenResult::Opened);
    const TExtraction x = Extract(reader, dir.filePath("Tmp2"));
    QVERIFY(x.Ok);
    QCOMPARE(Sorted(x.Files), Sorted(innerFiles));
  }

  void listsEntriesWithFolders() {
    SHELVIX_NEEDS_CORPUS();
    TArchiveReader reader;
    QCOMPARE(reader.Open(CorpusArchivesDir() + "rar4-unicode-names.rar"), TArchiveOpenResult::Opened);
    QList<TArchiveEntry> entries;
    QVERIFY(reader.ListEntries(&entries));
    QStringList folders, files;
    for (const TArchiveEntry& e : entries) (e.IsDirectory ? folders : files) << e.Name;
    // Listing returns folders as entries of their own, with "/" between parts, whereas
    // ExtractedFiles joins parts with a backslash.
    QCOMPARE(Sorted(folders), Sorted({"表だよ", "表だよ/新しいフォルダ"}));
    QCOMPARE(files.size(), 2);
    // Listing used the archive up; extraction opens it again.
    QTemporaryDir dir;
    QVERIFY(Extract(reader, dir.path()).Ok);
    // ExtractedFiles counts files only, so the two folders from the listing are not in it.
    QCOMPARE(reader.ExtractedFiles().size(), 2);
  }

  void listsEncryptedEntries() {
    SHELVIX_NEEDS_CORPUS();
    TArchiveReader reader;
    QCOMPARE(reader.Open(CorpusArchivesDir() + "encrypted.zip"), TArchiveOpenResult::Opened);
    QList<TArchiveEntry> entries;
    QVERIFY(reader.ListEntries(&entries));
    QCOMPARE(entries.size(), 1);
    // Listing succeeds even though the single entry cannot be extracted; the entry only carries
    // the IsEncrypted flag.
    QVERIFY(entries[0].IsEncrypted);
  }

  void openResults_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TArchiveOpenResult>("result");
    // Rows without a known leading signature (empty, text, a book, an executable start with no
    // archive after it) are NotAnArchive; a known signature followed by junk is Unreadable.
    QTest::newRow("empty file") << QByteArray() << TArchiveOpenResult::NotAnArchive;
    QTest::newRow("text") << QByteArray("plain text, not an archive at all\n") << TArchiveOpenResult::NotAnArchive;
    if (HasCorpus())
      QTest::newRow("book") << ReadFile(CorpusBooksDir() + "coolreader_example.fb2")
                            << TArchiveOpenResult::NotAnArchive;
    QTest::newRow("zip signature, garbage")
        << QByteArray("PK\x03\x04", 4) + QByteArray(60, '\xEE') << TArchiveOpenResult::Unreadable;
    QTest::newRow("rar signature, garbage")
        << QByteArray("Rar!\x1A\x07\x01\x00", 8) + QByteArray(60, '\xEE') << TArchiveOpenResult::Unreadable;
    QTest::newRow("7z signature, garbage")
        << QByteArray("7z\xBC\xAF\x27\x1C", 6) + QByteArray(60, '\xEE') << TArchiveOpenResult::Unreadable;
    QTest::newRow("executable without archive")
        << QByteArray("MZ") + QByteArray(200, '\0') << TArchiveOpenResult::NotAnArchive;
  }
  void openResults() {
    QFETCH(QByteArray, bytes);
    QFETCH(TArchiveOpenResult, result);
    QTemporaryDir dir;
    WriteFile(dir.filePath("file.bin"), bytes);
    TArchiveReader reader;
    QCOMPARE(reader.Open(dir.filePath("file.bin")), result);
    // A failed Open must leave IsOpen false, and its message must name the file.
    QCOMPARE(reader.IsOpen(), result == TArchiveOpenResult::Opened);
    if (result != TArchiveOpenResult::Opened) QVERIFY(reader.ErrorMessage().contains(dir.filePath("file.bin")));
  }

  void missingFileIsNoArchive() {
    TArchiveReader reader;
    // A path that does not exist counts as no archive rather than unreadable, and the message
    // still names it.
    QCOMPARE(reader.Open(QStringLiteral("/nonexistent/book.zip")), TArchiveOpenResult::NotAnArchive);
    QVERIFY(reader.ErrorMessage().contains("/nonexistent/book.zip"));
  }

  void itemHookRenamesItems_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("extracted");
    QTest::newRow("question mark and colon") << "a?b:c.fb2"
                                             << "a_b_c.fb2";
    QTest::newRow("double quotes") << "\"Кавычки\".fb2"
                                   << "'Кавычки'.fb2";
    // The rule keeps "/" as a folder separator, which the reader reports as a backslash; each of
    // *, |, < and > becomes "_".
    QTest::newRow("star, bar, angle brackets in folder and name") << "dir*/x|<y>.fb2"
                                                                  << "dir_\\x__y_.fb2";
    QTest::newRow("plain") << "book.fb2"
                           << "book.fb2";
  }
  void itemHookRenamesItems() {
    QFETCH(QString, stored);
    QFETCH(QString, extracted);
    QTemporaryDir dir;
    WriteZip(dir.filePath("names.zip"), {stored});
    TArchiveReader reader;
    QStringList seen;
    // The hook receives each stored name before extraction and may replace it; seen records what
    // it was given.
    reader.SetItemHook([&](TArchiveItem& item) {
      seen << item.Name;
      item.Name = ReplaceUnsafeNameChars(item.Name);
    });
    QCOMPARE(reader.Open(dir.filePath("names.zip")), TArchiveOpenResult::Opened);
    const TExtraction x = Extract(reader, dir.filePath("out"));
    QVERIFY(x.Ok);
    // The hook saw the stored name exactly once, not the renamed one.
    QCOMPARE(seen, QStringList{stored});
    QCOMPARE(x.Files, QStringList{extracted});
    // The renamed file holds the stored name's bytes, because WriteZip wrote each name as its own
    // content; backslashes become "/" to form the path on disk.
    QCOMPARE(ReadFile(dir.filePath("out/" + QString(extracted).replace('\\', '/'))), stored.toUtf8());
  }

  void hookCannotRenameOutOfTheFolder() {
    QTemporaryDir dir;
    WriteZip(dir.filePath("a.zip"), {"book.fb2"});
    TArchiveReader reader;
    // The hook runs before the path check, so a name the hook pushes above the target folder is
    // refused just like a stored one.
    reader.SetItemHook([](TArchiveItem& item) { item.Name = "../" + item.Name; });
    QCOMPARE(reader.Open(dir.filePath("a.zip")), TArchiveOpenResult::Opened);
    const TExtraction x = Extract(reader, dir.filePath("out"));
    QVERIFY(!x.Ok);
    QCOMPARE(x.Codes, QList<int>{aecUnsafePath});
    // Only the archive remains in the temporary folder: nothing was written inside or outside
    // "out".
    QCOMPARE(FilesBelow(dir.path()), QStringList{"a.zip"});
  }

  void duplicateItemsAreListedOnce() {
    QTemporaryDir dir;
    // The second "a.fb2" adds no failure and no second list entry; the list keeps the order in
    // which names were first seen.
    WriteZip(dir.filePath("dup.zip"), {"a.fb2", "b.fb2", "a.fb2"});
    TArchiveReader reader;
    QCOMPARE(reader.Open(dir.filePath("dup.zip")), TArchiveOpenResult::Opened);
    const TExtraction x = Extract(reader, dir.filePath("out"));
    QVERIFY(x.Ok);
    QCOMPARE(x.Files, (QStringList{"a.fb2", "b.fb2"}));
  }

  void decodesNames_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("name");
    QTest::newRow("ascii") << QByteArray("book.fb2") << "book.fb2";
    QTest::newRow("utf-8") << QString("Анна.fb2").toUtf8() << "Анна.fb2";
    QTest::newRow("utf-8 japanese") << QString("表だよ.txt").toUtf8() << "表だよ.txt";
    // The CP866 rows give raw bytes and the names they must decode to; the UTF-8 rows show that
    // valid UTF-8 is taken as is.
    QTest::newRow("cp866") << QByteArray("\x80\xad\xad\xa0.fb2") << "Анна.fb2";
    QTest::newRow("cp866 lower case and yo") << QByteArray("\xe1\xf1\xac.fb2") << "сём.fb2";
  }
  void decodesNames() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, name);
    QCOMPARE(DecodeArchiveName(raw), name);
  }

  void replacesUnsafeCharacters_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    // Each of ?, :, *, |, > and < becomes "_", and a double quote becomes a single quote;
    // separators and semicolons stay.
    QTest::newRow("each character") << "?:*|><\""
                                    << "______'";
    QTest::newRow("keeps folders and semicolons") << "a/b\\c;d.fb2"
                                                  << "a/b\\c;d.fb2";
  }
  void replacesUnsafeCharacters() {
    QFETCH(QString, name);
    QFETCH(QString, result);
    QCOMPARE(ReplaceUnsafeNameChars(name), result);
  }
};

// Runs the slots with a QCoreApplication and no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestArchiveReader)
#include "tst_archive_reader.moc"
