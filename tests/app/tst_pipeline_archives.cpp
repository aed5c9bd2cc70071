// Archives in a whole run: unpacking, nesting, deleting, keeping and repacking, broken and
// encrypted archives, entry names, the corpus archives, stopping in the middle, and the
// rule that no file of an input archive is ever lost.

#include "CorpusBooks.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/RunState.h"

#include <QDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;
using namespace shelvix::test::corpus;

namespace {

// A ZIP description from entries "stored name=description".
QString Zip(const QStringList& entries) {
  // Entries are joined by tab characters inside "zip{...}", so a name or description holding a tab
  // would split into two entries. An empty list gives "zip{}".
  return QStringLiteral("zip{") + entries.join(QLatin1Char('\t')) + QLatin1Char('}');
}

// Neither description is a book, so wherever a row keeps or repacks its archive these must stay in
// the input folder.
const QString kPicture = QStringLiteral("text:JFIF picture");
const QString kNotes = QStringLiteral("text:notes");

// The inner archives of the nesting rows: a ZIP made here, and a RAR of the corpus.
const QString kInnerZip = Zip({"inner.fb2=" + Book(kValid2), "notes.txt=" + kNotes});
// Refers to a corpus archive by name, so only the rows that run with the corpus present can use
// it.
const QString kInnerRar = QStringLiteral("arc:two-books-and-text.rar");

// Compares without case, so "A.FB2" counts as a book too.
bool IsBook(const QString& listed) { return listed.endsWith(QLatin1String(".fb2"), Qt::CaseInsensitive); }

// Where a listed file lies: its run folder, the first level of the path.
QString RunFolder(const QString& listed) { return listed.section(QLatin1Char('/'), 0, 0); }

// Files that hold nothing else (archives are looked into, so they are not leaves).
QMap<QString, QByteArray> Leaves(const QMap<QString, QByteArray>& files) {
  // Leaves are what a run must never lose. Archives themselves may be deleted, renamed or
  // repacked, so they are left out of the comparison.
  QMap<QString, QByteArray> leaves;
  for (auto it = files.begin(); it != files.end(); ++it) {
    const QString inside = it.key() + QStringLiteral("!/");
    // QMap keeps its keys sorted, so all keys that start with "K!/" form one run starting at
    // lowerBound, and the first key found is enough to decide. For {"in/a.zip",
    // "in/a.zip!/b.fb2"}, "in/a.zip" finds "in/a.zip!/b.fb2" and is dropped. "in/a.zip!/b.fb2"
    // finds nothing at "in/a.zip!/b.fb2!/" and is kept.
    const auto first = files.lowerBound(inside);
    if (first == files.end() || !first.key().startsWith(inside)) leaves.insert(it.key(), it.value());
  }
  return leaves;
}

}  // namespace

// Drives the program over archive inputs and checks the files, the log and RunState afterwards.
// Each test makes its own TRunFixture over the one program folder, so a test's inputs and outputs
// never reach another test.
class TestPipelineArchives : public QObject {
  Q_OBJECT
  std::unique_ptr<TSharedProgramFolder> program_;

 private Q_SLOTS:
  // Made once before any test and shared by every row and test, so each TRunFixture runs the same
  // program folder.
  void initTestCase() { program_ = std::make_unique<TSharedProgramFolder>(); }

  // A row gives the input files, the settings, the files expected after the run, the book lines of
  // the log, a list naming input archives with a value each, and the number of books processed.
  // VerifyRunRow checks one run against all of these.
  void archives_data() {
    SHELVIX_NEEDS_CORPUS();
    AddRunColumns();
    const QString twoBooks = Zip({"a.fb2=" + Book(kValid), "b.fb2=" + Book(kValid2)});
    const QString bookAndPicture = Zip({"a.fb2=" + Book(kValid), "pics/cover.jpg=" + kPicture});
    // When appended to an expected path, that file must also hold the exact bytes of the corpus
    // book. Other corpus outputs are checked by path only.
    const QString whiteGuard = "=" + Book(kWhiteGuard);
    // The archive is not among the expected files: both of its entries were books, and both went
    // out.
    QTest::newRow("ZIP of two books is deleted")
        << QStringList{"in/two.zip=" + twoBooks} << QString()
        << QStringList{"out/a.fb2=" + Book(kValid), "out/b.fb2=" + Book(kValid2)}
        << QStringList{"Архив @R@/in/two.zip", "  a.fb2: ok - @R@/out/a.fb2", "  b.fb2: ok - @R@/out/b.fb2"}
        << QStringList{"in/two.zip=0"} << 2;
    // The picture is not a book. With DoDelInpFromArc=1 it stays in a new archive named by adding
    // ".zip", while the book moves out.
    QTest::newRow("book and picture: repacked with DoDelInpFromArc")
        << QStringList{"in/bp.zip=" + bookAndPicture} << "DoDelInpFromArc=1"
        << QStringList{"in/bp.zip.zip", "in/bp.zip.zip!/pics/cover.jpg=" + kPicture, "out/a.fb2=" + Book(kValid)}
        << QStringList{"Архив @R@/in/bp.zip", "  a.fb2: ok - @R@/out/a.fb2"} << QStringList{} << 1;
    // Same input as the row above. Here the original archive stays with its bytes and both of its
    // entries, while the book is still copied out.
    QTest::newRow("book and picture: kept without DoDelInpFromArc")
        << QStringList{"in/bp.zip=" + bookAndPicture} << "DoDelInpFromArc=0"
        << QStringList{"in/bp.zip=" + bookAndPicture, "in/bp.zip!/a.fb2", "in/bp.zip!/pics/cover.jpg",
                       "out/a.fb2=" + Book(kValid)}
        << QStringList{"Архив @R@/in/bp.zip", "  a.fb2: ok - @R@/out/a.fb2"} << QStringList{} << 1;
    QTest::newRow("corpus book and picture: repacked")
        << QStringList{"in/book-and-picture.zip=arc:book-and-picture.zip"} << kUnparsed + "DoDelInpFromArc=1"
        << QStringList{"in/book-and-picture.zip.zip", "in/book-and-picture.zip.zip!/pics/cover.jpg", "out/cover.fb2"}
        << QStringList{"Архив @R@/in/book-and-picture.zip", "  cover.fb2: ok - @R@/out/cover.fb2"} << QStringList{}
        << 1;
    // DoDelInpFiles=0 wins over DoDelInpFromArc=1: the archive stays whole with its bytes, and
    // both books are still placed.
    QTest::newRow("copy mode keeps the archive")
        << QStringList{"in/two.zip=" + twoBooks} << "DoDelInpFiles=0\nDoDelInpFromArc=1"
        << QStringList{"in/two.zip=" + twoBooks, "in/two.zip!/a.fb2", "in/two.zip!/b.fb2", "out/a.fb2", "out/b.fb2"}
        << QStringList{"Архив @R@/in/two.zip", "  a.fb2: ok - @R@/out/a.fb2", "  b.fb2: ok - @R@/out/b.fb2"}
        << QStringList{} << 2;
    // Nothing is placed and nothing is repacked: the archive stays as it is, with a processed
    // count of 0.
    QTest::newRow("only files that are not books: kept")
        << QStringList{"in/texts.zip=" + Zip({"readme.txt=" + kNotes, "cover.jpg=" + kPicture})} << "DoDelInpFromArc=1"
        << QStringList{"in/texts.zip", "in/texts.zip!/readme.txt", "in/texts.zip!/cover.jpg"}
        << QStringList{"Архив @R@/in/texts.zip"} << QStringList{"in/texts.zip=-23"} << 0;
    // One entry that cannot be parsed keeps the whole archive with that entry's bytes. The good
    // book beside it is still placed.
    QTest::newRow("a book that cannot be parsed keeps its archive")
        << QStringList{"in/mixed.zip=" + Zip({"a.fb2=" + Book(kValid), "broken.fb2=" + Book(kBroken)})}
        << "DoDelInpFromArc=1"
        << QStringList{"in/mixed.zip", "in/mixed.zip!/a.fb2", "in/mixed.zip!/broken.fb2=" + Book(kBroken), "out/a.fb2"}
        << QStringList{"Архив @R@/in/mixed.zip", "  a.fb2: ok - @R@/out/a.fb2", "!! broken.fb2 ошибка открытия : *",
                       "!!   @T@Tmp1/broken.fb2 пропущен", "! Обработаны не все файлы в архиве mixed.zip"}
        << QStringList{"in/mixed.zip=-3"} << 1;
    // With DoRenameUnicodeFileName=0 the Cyrillic stays. Each of : ? * | < > becomes "_", and the
    // double quote becomes a single quote.
    QTest::newRow("entry names with : and ? are unpacked with _")
        << QStringList{"in/names.zip=" + Zip({"Том: a?b*c|d\"e<f>.fb2=" + Book(kValid)})}
        << kUnparsed + "DoRenameUnicodeFileName=0" << QStringList{"out/Том_ a_b_c_d'e_f_.fb2=" + Book(kValid)}
        << QStringList{"Архив @R@/in/names.zip", "  Том_ a_b_c_d'e_f_.fb2: ok - @R@/out/Том_ a_b_c_d'e_f_.fb2"}
        << QStringList{} << 1;
    // Holds two clashes: one made by character replacement and one where the same name is stored
    // twice. In stored order, the second of each pair gets ".1" before its extension.
    QTest::newRow("entries that end up under one name are both kept")
        << QStringList{"in/same.zip=" + Zip({"ab:cd.fb2=" + Book(kValid), "ab?cd.fb2=" + Book(kValid2),
                                             "d.fb2=" + Book(kValid), "d.fb2=" + Book(kValid2)})}
        << QString()
        << QStringList{"out/ab_cd.fb2=" + Book(kValid), "out/ab_cd.1.fb2=" + Book(kValid2), "out/d.fb2=" + Book(kValid),
                       "out/d.1.fb2=" + Book(kValid2)}
        << QStringList{"Архив @R@/in/same.zip", "  ab_cd.fb2: ok - @R@/out/ab_cd.fb2",
                       "  ab_cd.1.fb2: ok - @R@/out/ab_cd.1.fb2", "  d.fb2: ok - @R@/out/d.fb2",
                       "  d.1.fb2: ok - @R@/out/d.1.fb2"}
        << QStringList{} << 4;
    // OutFileMode=1 wraps each placed book in its own ZIP, named after the book with ".zip" added.
    // The ";" survives in both the wrapper and the entry name.
    QTest::newRow("ZIP output from an archive, names with ;")
        << QStringList{"in/semi.zip=" + Zip({"a;b.fb2=" + Book(kValid)})}
        << kUnparsed + "DoRenameUnicodeFileName=0\nOutFileMode=1"
        << QStringList{"out/a;b.fb2.zip", "out/a;b.fb2.zip!/a;b.fb2=" + Book(kValid)}
        << QStringList{"Архив @R@/in/semi.zip", "  a;b.fb2: ok - @R@/out/a;b.fb2.zip"} << QStringList{} << 1;
    // The entry cannot be read, so nothing is placed. The archive keeps its corpus bytes and gets
    // the same closing line as other incomplete archives.
    QTest::newRow("encrypted archive stays")
        << QStringList{"in/encrypted.zip=arc:encrypted.zip"} << QString()
        << QStringList{"in/encrypted.zip=arc:encrypted.zip"}
        << QStringList{"Архив @R@/in/encrypted.zip",
                       "!! Ошибка распаковки! элемент зашифрован, пароли не поддерживаются: cover.fb2",
                       "! Обработаны не все файлы в архиве encrypted.zip"}
        << QStringList{"in/encrypted.zip=-3"} << 0;
    QTest::newRow("truncated ZIP stays")
        << QStringList{"in/truncated.zip=arc:truncated.zip"} << QString()
        << QStringList{"in/truncated.zip=arc:truncated.zip"}
        << QStringList{"Архив @R@/in/truncated.zip",
                       "!! Ошибка распаковки! архив повреждён или обрезан: Анна Каренина.fb2 (*",
                       "! Обработаны не все файлы в архиве truncated.zip"}
        << QStringList{"in/truncated.zip=-3"} << 0;
    QTest::newRow("truncated RAR stays")
        << QStringList{"in/truncated.rar=arc:truncated.rar"} << QString()
        << QStringList{"in/truncated.rar=arc:truncated.rar"}
        << QStringList{"Архив @R@/in/truncated.rar",
                       "!! Ошибка распаковки! архив повреждён или обрезан: Анна Каренина.fb2 (*",
                       "! Обработаны не все файлы в архиве truncated.rar"}
        << QStringList{"in/truncated.rar=-3"} << 0;
    // The RAR signature is followed by plain text, so the RAR reader fails on the headers. The log
    // repeats the reader's own error text.
    QTest::newRow("RAR whose headers cannot be read stays")
        << QStringList{"in/bad.rar=text:Rar!\x1a\x07\x01 these are not the headers of a RAR archive"} << QString()
        << QStringList{"in/bad.rar"}
        << QStringList{"Архив @R@/in/bad.rar", "!! UnRar Error bad.rar - Error 1",
                       "! Обработаны не все файлы в архиве bad.rar"}
        << QStringList{"in/bad.rar=-3"} << 0;
    // Unlike the RAR row, no "Архив" line and no closing line are logged: the file is refused
    // before it is handled as an archive.
    QTest::newRow("ZIP whose headers cannot be read is no archive, and the log says why")
        << QStringList{"in/bad.zip=text:PK\x03\x04 these are not ZIP headers"} << QString() << QStringList{"in/bad.zip"}
        << QStringList{"!! Не могу прочитать архив @R@/in/bad.zip: *"} << QStringList{"in/bad.zip=-23"} << 0;
    // Each nesting level adds two spaces of indentation. The inner archive is named by its path
    // after unpacking, not by its path inside the outer one.
    QTest::newRow("ZIP inside RAR: logged two levels deep")
        << QStringList{"in/zr.rar=arc:zip-inside-rar.rar"} << kUnparsed
        << QStringList{"out/cover.fb2", "out/Белая гвардия.fb2" + whiteGuard}
        << QStringList{"Архив @R@/in/zr.rar", "  Архив @T@Tmp1/inner.zip", "    cover.fb2: ok - @R@/out/cover.fb2",
                       "  Белая гвардия.fb2: ok - @R@/out/Белая гвардия.fb2"}
        << QStringList{"in/zr.rar=0"} << 2;
    // Both levels hold a non-book. The inner RAR is repacked as a ZIP and stored inside the
    // repacked outer ZIP, and only the text remains in it.
    QTest::newRow("RAR inside ZIP: both repacked")
        << QStringList{"in/rz.zip=arc:rar-inside-zip.zip"} << kUnparsed + "DoDelInpFromArc=1"
        << QStringList{"in/rz.zip.zip", "in/rz.zip.zip!/two-books-and-text.rar.zip",
                       "in/rz.zip.zip!/two-books-and-text.rar.zip!/readme.txt", "out/Анна Каренина.fb2",
                       "out/Белая гвардия.fb2" + whiteGuard}
        << QStringList{"Архив @R@/in/rz.zip", "  Архив @T@Tmp1/two-books-and-text.rar",
                       "    Анна Каренина.fb2: ok - @R@/out/Анна Каренина.fb2",
                       "    Белая гвардия.fb2: ok - @R@/out/Белая гвардия.fb2"}
        << QStringList{} << 2;
    // Entry names in this corpus ZIP must come out as the same Cyrillic names as in the other
    // corpus archives.
    QTest::newRow("CP866 names") << QStringList{"in/cp866.zip=arc:cp866-names.zip"} << kUnparsed
                                 << QStringList{"out/Анна Каренина.fb2", "out/Белая гвардия.fb2" + whiteGuard}
                                 << QStringList{"Архив @R@/in/cp866.zip",
                                                "  Анна Каренина.fb2: ok - @R@/out/Анна Каренина.fb2",
                                                "  Белая гвардия.fb2: ok - @R@/out/Белая гвардия.fb2"}
                                 << QStringList{"in/cp866.zip=0"} << 2;
    QTest::newRow("7-Zip") << QStringList{"in/book.7z=arc:book.7z"} << kUnparsed << QStringList{"out/Анна Каренина.fb2"}
                           << QStringList{"Архив @R@/in/book.7z", "  Анна Каренина.fb2: ok - @R@/out/Анна Каренина.fb2"}
                           << QStringList{} << 1;
    QTest::newRow("RAR 4 with Unicode names, no books: kept")
        << QStringList{"in/r4.rar=arc:rar4-unicode-names.rar"} << kUnparsed + "DoDelInpFromArc=1"
        << QStringList{"in/r4.rar=arc:rar4-unicode-names.rar", "in/r4.rar!/*"} << QStringList{"Архив @R@/in/r4.rar"}
        << QStringList{"in/r4.rar=-23"} << 0;
    // An executable holding an archive is handled like the archive itself, so it is repacked under
    // its own name with ".zip" added.
    QTest::newRow("self-extractor: repacked")
        << QStringList{"in/sfx.exe=arc:sfx-two-books.exe"} << kUnparsed + "DoDelInpFromArc=1"
        << QStringList{"in/sfx.exe.zip", "in/sfx.exe.zip!/readme.txt", "out/Анна Каренина.fb2",
                       "out/Белая гвардия.fb2" + whiteGuard}
        << QStringList{"Архив @R@/in/sfx.exe", "  Анна Каренина.fb2: ok - @R@/out/Анна Каренина.fb2",
                       "  Белая гвардия.fb2: ok - @R@/out/Белая гвардия.fb2"}
        << QStringList{} << 2;
    // With DoDelInpFromArc=0, all three entries stay in the original RAR even though both books
    // were placed.
    QTest::newRow("RAR 5 with a text: kept")
        << QStringList{"in/two.rar=arc:two-books-and-text.rar"} << kUnparsed + "DoDelInpFromArc=0"
        << QStringList{"in/two.rar=arc:two-books-and-text.rar",
                       "in/two.rar!/Анна Каренина.fb2",
                       "in/two.rar!/Белая гвардия.fb2",
                       "in/two.rar!/readme.txt",
                       "out/Анна Каренина.fb2",
                       "out/Белая гвардия.fb2" + whiteGuard}
        << QStringList{"Архив @R@/in/two.rar", "  Анна Каренина.fb2: ok - @R@/out/Анна Каренина.fb2",
                       "  Белая гвардия.fb2: ok - @R@/out/Белая гвардия.fb2"}
        << QStringList{} << 2;
  }
  // Runs one row of archives_data against the shared program folder.
  void archives() { VerifyRunRow(program_->Path()); }

  // An archive kept because one of its books cannot be read hands out its good books on
  // every run; a book already in its target folder with the same bytes is not written again.
  void keptArchiveRunAgainPlacesItsBooksOnce_data() {
    SHELVIX_NEEDS_CORPUS();
    // Per row: extra settings, the out/ files expected after the first run, and the count each
    // later run must report.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("outputs");  // the first one is a.fb2's
    QTest::addColumn<int>("processed");
    // Books that are not parsed are all placed, the broken one too.
    QTest::newRow("unchanged, unpacked") << kUnparsed << QStringList{"out/a.fb2", "out/broken.fb2"} << 2;
    // With parsing on, broken.fb2 is refused and never placed. Even with AlwaysRewrite=1, the
    // later runs must report a.fb2 as already there and not write it again.
    QTest::newRow("rewritten, unpacked") << "AlwaysRewrite=1\nDoSaveOrigFileTime=1" << QStringList{"out/a.fb2"} << 1;
    // In ZIP mode the check for an existing copy has to look inside each book's wrapper ZIP.
    QTest::newRow("unchanged, ZIP") << kUnparsed + "OutFileMode=1"
                                    << QStringList{"out/a.fb2.zip", "out/a.fb2.zip!/a.fb2", "out/broken.fb2.zip",
                                                   "out/broken.fb2.zip!/broken.fb2"}
                                    << 2;
    QTest::newRow("rewritten, ZIP") << "AlwaysRewrite=1\nDoSaveOrigFileTime=1\nOutFileMode=1"
                                    << QStringList{"out/a.fb2.zip", "out/a.fb2.zip!/a.fb2"} << 1;
  }
  void keptArchiveRunAgainPlacesItsBooksOnce() {
    QFETCH(QString, settings);
    QFETCH(QStringList, outputs);
    QFETCH(int, processed);
    TRunFixture f(program_->Path());
    // Kept for its unreadable book, or, where books are not parsed, for its picture.
    const QString mixed = Zip({"a.fb2=" + Book(kValid), "broken.fb2=" + Book(kBroken), "cover.jpg=" + kPicture});
    f.AddInputs({"in/mixed.zip=" + mixed});
    // Added to every row so the archive always stays, and its books are offered again on each
    // later run.
    settings += "\nDoDelInpFromArc=0";
    QVERIFY(f.Run(settings));
    // Taken after the first run. Every later run must leave the whole tree the same, name for name
    // and byte for byte.
    const QMap<QString, QByteArray> first = f.Files();
    // ProcessedCount equals the row value on both the second and the third run, so it counts one
    // run, not a running total.
    for (int run = 2; run <= 3; ++run) {
      QVERIFY(f.Run(settings));
      QCOMPARE(f.Files(), first);
      // The first expected output belongs to a.fb2, because its path sorts first in QMap order.
      const QString placed = f.Root() + outputs.first();
      QVERIFY2(f.BookLines().contains("  a.fb2 уже есть в " + placed + ", повторно не записан"),
               qPrintable(f.BookLines().join('\n')));
      // Both lines must appear: the book counts as placed even though it is not written again.
      QVERIFY(f.BookLines().contains("  a.fb2: ok - " + placed));
      QCOMPARE(RunState.ProcessedCount, processed);
    }
    QStringList files = first.keys();
    // first.keys() comes out sorted, so each row must list its outputs in sorted order for this
    // comparison to hold.
    files.removeIf([](const QString& path) { return !path.startsWith("out/"); });
    QCOMPARE(files, outputs);
    // After the run the input archive holds exactly the bytes it was described with.
    QCOMPARE(first.value("in/mixed.zip"), DescribedBytes(mixed));
  }

  // One entry that would leave the scratch folder costs that entry only: the other books
  // go out, the archive stays because not all of it was processed.
  void hostileEntries_data() {
    AddRunColumns();
    // Three good books follow the hostile entry. The third has a.fb2's content under another name,
    // so each must be placed under its own name.
    const QString good = "a.fb2=" + Book(kValid) + "\tb.fb2=" + Book(kValid2) + "\tc.fb2=" + Book(kValid);
    const QString outputs[] = {"out/a.fb2=" + Book(kValid), "out/b.fb2=" + Book(kValid2), "out/c.fb2=" + Book(kValid)};
    const QStringList bookLines{"  a.fb2: ok - @R@/out/a.fb2", "  b.fb2: ok - @R@/out/b.fb2",
                                "  c.fb2: ok - @R@/out/c.fb2"};
    // The reader hands a stored "\" over as "/", so the log names the entry so.
    const struct {
      // Row name, the name as stored in the archive, the name as the log shows it, and the reason
      // the log gives.
      const char* row;
      QString entry;
      QString logged;
      QString reason;
    } hostile[] = {
        {"parent folder", "../up.fb2", "../up.fb2", "\"..\" в пути"},
        {"parent folder with backslashes", "sub\\..\\..\\up.fb2", "sub/../../up.fb2", "\"..\" в пути"},
        {"absolute path", "/tmp/up.fb2", "/tmp/up.fb2", "абсолютный путь"},
    };
    for (const auto& h : hostile) {
      // The hostile entry is stored first. The good books placed after it show that refusing one
      // entry does not stop the rest of the archive.
      const QString archive = "rawzip{" + h.entry + "=" + Book(kValid2) + "\t" + good + "}";
      // The parentheses are needed: without them each later << would hand an output or log line to
      // the row as its own column value, instead of appending it to the list.
      QTest::newRow(h.row) << QStringList{"in/h.zip=" + archive} << kUnparsed + "DoDelInpFromArc=1"
                           << (QStringList{"in/h.zip=" + archive} << outputs[0] << outputs[1] << outputs[2])
                           << (QStringList{"Архив @R@/in/h.zip",
                                           "!! Ошибка распаковки! путь элемента выходит за папку распаковки: " +
                                               h.logged + " (" + h.reason + ")",
                                           "! Обработаны не все файлы в архиве h.zip"}
                               << bookLines)
                           << QStringList{"in/h.zip=-3"} << 3;
    }
    // ":" becomes "_" before the name is judged, so "Z:" is no drive.
    QTest::newRow("a name that looks like a drive")
        << QStringList{"in/d.zip=rawzip{Z: Title.fb2=" + Book(kValid2) + "\t" + good + "}"} << kUnparsed
        << (QStringList{"out/Z_ Title.fb2=" + Book(kValid2)} << outputs[0] << outputs[1] << outputs[2])
        << (QStringList{"Архив @R@/in/d.zip", "  Z_ Title.fb2: ok - @R@/out/Z_ Title.fb2"} << bookLines)
        << QStringList{"in/d.zip=0"} << 4;
  }
  // Runs one row of hostileEntries_data.
  void hostileEntries() { VerifyRunRow(program_->Path()); }

  // A ZIP whose central directory is said to lie beyond the end of the file stays where
  // it is, with a line that says so.
  void zipDirectoryOutsideTheFile() {
    TRunFixture f(program_->Path());
    // The end record alone: one entry, its directory 1 KB long at 2 GB.
    const QByteArray zip("PK\x05\x06\0\0\0\0\x01\0\x01\0\0\x04\0\0\xFF\xFF\xFF\x7F\0\0", 22);
    // Written with WriteFile rather than added through AddInputs, so the exact bytes reach the
    // input folder.
    WriteFile(f.Root() + "in/far.zip", zip);
    QVERIFY(f.Run(kUnparsed));
    const QStringList lines = f.BookLines();
    // The refusal must be the only book line. No "Архив" line follows, so the archive was never
    // opened.
    QVERIFY2(lines.size() == 1 && lines.first().startsWith("!! Не могу прочитать архив " + f.Root() + "in/far.zip: "),
             qPrintable(lines.join('\n')));
    // The file must keep its bytes, and RunState must show no book processed.
    QCOMPARE(ReadFile(f.Root() + "in/far.zip"), zip);
    QCOMPARE(RunState.ProcessedCount, 0);
  }

  // An entry whose path in the scratch folder passes the system's path limit is unpacked
  // under its file name, and the scratch folder is emptied after the archive.
  void entryPathBeyondThePathLimit() {
    TRunFixture f(program_->Path());
    // 21 folders of 200 'd' plus "/" each give 4221 characters, and "deep.fb2" brings the path to
    // 4229. That is before the scratch folder's own path is put in front.
    const QString deep = (QString(200, QLatin1Char('d')) + QLatin1Char('/')).repeated(21) + "deep.fb2";
    // The deep entry comes first, so a.fb2 shows that the archive goes on after it.
    const QString archive = "rawzip{" + deep + "=" + Book(kValid2) + "\ta.fb2=" + Book(kValid) + "}";
    f.AddInputs({"in/deep.zip=" + archive});
    QVERIFY(f.Run(kUnparsed));
    const QString mismatch =
        f.LogMismatch({"Архив @R@/in/deep.zip", "  deep.fb2: ok - @R@/out/deep.fb2", "  a.fb2: ok - @R@/out/a.fb2"});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const QString files = f.FilesMismatch({"out/deep.fb2=" + Book(kValid2), "out/a.fb2=" + Book(kValid)});
    QVERIFY2(files.isEmpty(), qPrintable(files));
    // After the run the scratch folder, hidden entries included, must hold only an entry named
    // ZIP, so none of the deep entry's folders are left behind.
    QCOMPARE(QDir(f.Core().TempDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"ZIP"});
  }

  // A file named as an archive that none can read is said and counted among the archives
  // left; inside an archive it keeps its archive, which is counted instead.
  void damagedArchiveIsSaidAndCounted_data() {
    // Each row gives one input file and the book lines expected. No files may change, and one
    // archive must be counted as left.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("a text named .zip")
        << "in/text.zip=text:not an archive"
        << QStringList{"!! Не могу прочитать архив @R@/in/text.zip: не архив или архив поврежден, оставлен"};
    // Only a ZIP local header signature, with nothing after it.
    QTest::newRow("a ZIP cut before its headers")
        << "in/cut.zip=text:PK\x03\x04" << QStringList{"!! Не могу прочитать архив *"};
    // The outer archive reads, but its inner one does not. The refusal is indented under the outer
    // "Архив" line, and the outer archive is the one counted.
    QTest::newRow("inside an archive") << "in/outer.zip=zip{inner.zip=text:not an archive}"
                                       << QStringList{"Архив @R@/in/outer.zip", "!!   Не могу прочитать архив @T@*"};
  }
  void damagedArchiveIsSaidAndCounted() {
    QFETCH(QString, input);
    QFETCH(QStringList, log);
    TRunFixture f(program_->Path());
    f.AddInputs({input});
    // Snapshot taken before the run. Every file, the outer archive included, must be byte for byte
    // the same afterwards.
    const QMap<QString, QByteArray> before = f.Files();
    QVERIFY(f.Run(QString()));
    const QString mismatch = f.LogMismatch(log);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The run's last log line is its summary, and it must end with a count of one kept archive.
    QVERIFY2(f.Core().Log().Lines().last().endsWith(", оставленных архивов - 1"),
             qPrintable(f.Core().Log().Lines().last()));
    QCOMPARE(f.Files(), before);
  }

  // An entry whose file name is longer than the file system takes is unpacked under a
  // shortened name (its extension kept) with a line that says so, and processed.
  void entryNameBeyondTheNameLimit() {
    TRunFixture f(program_->Path());
    // U+0434 takes two bytes in UTF-8, so 300 of them plus ".fb2" pass the 255-byte limit that the
    // log line names.
    const QString longName = QString(300, QChar(0x0434)) + ".fb2";   // 604 bytes
    const QString shortName = QString(117, QChar(0x0434)) + ".fb2";  // 239 bytes
    // The long name comes first, so a.fb2 shows that the archive goes on after the shortening.
    const QString archive = "rawzip{" + longName + "=" + Book(kValid2) + "\ta.fb2=" + Book(kValid) + "}";
    f.AddInputs({"in/long.zip=" + archive});
    QVERIFY(f.Run(kUnparsed));
    // The warning line gives both the stored name and the shortened one. The shortened name is
    // then used for both the log and the output file.
    const QString mismatch = f.LogMismatch(
        {"Архив @R@/in/long.zip",
         "! Слишком длинное имя в архиве (больше 255 байт): " + longName + " - распаковано как " + shortName,
         "  " + shortName + ": ok - @R@/out/" + shortName, "  a.fb2: ok - @R@/out/a.fb2"});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const QString files = f.FilesMismatch({"out/" + shortName + "=" + Book(kValid2), "out/a.fb2=" + Book(kValid)});
    QVERIFY2(files.isEmpty(), qPrintable(files));
  }

  // The stop button pressed after the first book of an archive.
  void stopWhileArchiveIsProcessed() {
    SHELVIX_NEEDS_CORPUS();
    TRunFixture f(program_->Path());
    const QString three = Zip({"a.fb2=" + Book(kValid), "b.fb2=" + Book(kValid2), "c.fb2=" + Book(kValid)});
    f.AddInputs({"in/three.zip=" + three});
    // Called while the run handles events. The stop is requested once the first book is counted,
    // so b.fb2 and c.fb2 are never reached.
    f.UI().onProcessMessages = [&](int) {
      if (RunState.ProcessedCount == 1) f.Core().RequestStop();
    };
    // DoDelInpFromArc=1 would otherwise let the archive be removed after its books. The stop must
    // leave it whole.
    QVERIFY(f.Run("DoProgress=0\nDoDelInpFromArc=1"));
    QCOMPARE(f.BookLines(),
             QStringList({"Архив " + f.Root() + "in/three.zip", "  a.fb2: ok - " + f.Root() + "out/a.fb2",
                          "! Обработаны не все файлы в архиве three.zip"}));
    const QStringList lines = f.Core().Log().Lines();
    // Two lines follow the stop note. The last of them is the summary checked next.
    QVERIFY(lines.at(lines.size() - 3).startsWith("Прервано "));
    // The archive stays whole: its other books were not reached.
    QVERIFY(lines.last().startsWith("Итог: принятых - 1, ") && lines.last().endsWith(", оставленных архивов - 1"));
    QCOMPARE(ReadFile(f.Root() + "in/three.zip"), DescribedBytes(three));
    // Only a.fb2 is counted. The archive holds the bytes it was described with.
    QCOMPARE(RunState.ProcessedCount, 1);
  }

  // Archives inside archives holding files that are not books: whatever is not moved out
  // stays in the input folder, inside some archive, with its bytes.
  void nestedArchivesKeepEveryFile_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("inputUnchanged");
    const QString outerZip = Zip({"top.fb2=" + Book(kValid), "inner.zip=" + kInnerZip, "cover.jpg=" + kPicture});
    const QString outerRar = Zip({"top.fb2=" + Book(kValid), "inner.rar=" + kInnerRar});
    const QString deep =
        Zip({"mid.zip=" + Zip({"inner.rar=" + kInnerRar, "inner.zip=" + kInnerZip, "note.txt=" + kNotes}),
             "top.fb2=" + Book(kValid)});
    // The only book sits one level down, while the outer ZIP holds just a picture beside it.
    const QString booksOnlyInside = Zip({"inner.zip=" + Zip({"a.fb2=" + Book(kValid)}), "cover.jpg=" + kPicture});
    // The inner archive holds a book that cannot be parsed next to a good one and a text, so it
    // cannot be emptied.
    const QString brokenInside =
        Zip({"inner.zip=" + Zip({"a.fb2=" + Book(kValid), "b.fb2=" + Book(kBroken), "n.txt=" + kNotes}),
             "top.fb2=" + Book(kValid2)});
    const struct {
      const char* name;
      QString input;
    } inputs[] = {{"ZIP in ZIP", outerZip},
                  {"RAR in ZIP", outerRar},
                  {"three levels", deep},
                  {"books only inside", booksOnlyInside},
                  {"unparsable book inside", brokenInside}};
    // 5 inputs with 2 values each of DoDelInpFiles and DoDelInpFromArc give 20 rows.
    for (const auto& in : inputs) {
      for (int del = 0; del < 2; ++del) {
        for (int arc = 0; arc < 2; ++arc) {
          // Books go through as they are (a repaired book would be written changed: see
          // repairedBookInAnArchive).
          const QString settings =
              QStringLiteral("DoDelInpFiles=%1\nDoDelInpFromArc=%2\nEncode2UTF=0\nDoRepairMarkup=0").arg(del).arg(arc);
          // Only with both options on may an archive be replaced; otherwise it stays as it was.
          QTest::addRow("%s, DoDelInpFiles=%d, DoDelInpFromArc=%d", in.name, del, arc)
              << in.input << settings << !(del && arc);
        }
      }
    }
  }
  void nestedArchivesKeepEveryFile() {
    QFETCH(QString, input);
    QFETCH(QString, settings);
    QFETCH(bool, inputUnchanged);
    TRunFixture f(program_->Path());
    f.AddInputs({"in/outer.zip=" + input});
    // Snapshot taken before the run. Its leaves are the files that must all be found again
    // afterwards.
    const QMap<QString, QByteArray> before = f.Files();
    QVERIFY(f.Run(settings));
    const QMap<QString, QByteArray> after = f.Files();

    const QMap<QString, QByteArray> kept = Leaves(after);
    const QMap<QString, QByteArray> original = Leaves(before);
    // The input must hold at least two leaves inside archives, otherwise the loop below would have
    // little to check.
    QVERIFY(std::count_if(original.keyBegin(), original.keyEnd(), IsInsideArchive) >= 2);
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
      // Found with its name and bytes: a book in the input or in an output folder, any
      // other file in the input only.
      const QString name = it.key().section('/', -1);
      const bool found = std::any_of(kept.keyBegin(), kept.keyEnd(), [&](const QString& path) {
        return IsNameOrNumbered(path.section('/', -1), name) && kept.value(path) == it.value() &&
               (IsBook(name) || RunFolder(path) == "in");
      });
      QVERIFY2(found, qPrintable(it.key() + " is lost"));
    }
    // Only where the row expects no replacement must the outer archive's bytes match exactly.
    // Otherwise it may be repacked, as long as its leaves survive.
    if (inputUnchanged) QCOMPARE(after.value("in/outer.zip"), before.value("in/outer.zip"));
  }

  // A book of an archive that the strict parse refuses for an undeclared prefix (the
  // corpus archives' "Белая гвардия.fb2") is repaired, said once, indented as the
  // archive's books are, and written out with the text of the book declared by hand;
  // the archive is kept when the run copies.
  void repairedBookInAnArchive_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("settings");
    QTest::newRow("copying") << "DoDelInpFiles=0";
    QTest::newRow("copying, no workers") << "DoDelInpFiles=0\nBookThreads=1";
  }
  void repairedBookInAnArchive() {
    QFETCH(QString, settings);
    // Builds by hand the book as it should read once prefix l is declared. Its body text is what
    // the written book must match.
    QByteArray declared = DescribedBytes(Book(kWhiteGuard));
    // Makes sure the tag is present, so the replace really changes something before expected is
    // taken.
    QVERIFY(declared.contains("<FictionBook>"));
    declared.replace("<FictionBook>", "<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\">");
    const QString expected = BookBodyText(declared);
    QVERIFY(!expected.isEmpty());
    TRunFixture f(program_->Path());
    f.AddInputs({"in/two.rar=arc:two-books-and-text.rar"});
    // The archive's bytes before the run, to check that copying leaves them untouched.
    const QByteArray archive = f.Files().value("in/two.rar");
    QVERIFY(f.Run(settings));
    // Exactly one repair line must appear, indented as entries of an archive are, both with
    // workers and with BookThreads=1.
    const QStringList repairs = f.BookLines().filter(QStringLiteral("исправлена разметка"));
    QCOMPARE(repairs, QStringList{"!   Белая гвардия.fb2: исправлена разметка: объявлен префикс l"});
    QVERIFY2(f.BookLines().filter(QStringLiteral("ошибка открытия")).isEmpty(), qPrintable(f.BookLines().join('\n')));
    const QMap<QString, QByteArray> files = f.Files();
    QString written;
    // The written book may lie in any folder outside "in"; if several match, the last one in key
    // order is kept.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      if (RunFolder(it.key()) != "in" && it.key().endsWith("/Белая гвардия.fb2")) written = it.key();
    QVERIFY2(!written.isEmpty(), qPrintable(files.keys().join('\n')));
    // Body text is compared with the hand-declared version, not the whole bytes of the file.
    QCOMPARE(BookBodyText(files.value(written)), expected);
    QCOMPARE(files.value("in/two.rar"), archive);
  }
};

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestPipelineArchives)
#include "tst_pipeline_archives.moc"
