// The road of one book through a whole run: fates and their folders, names, encodings,
// time stamps, backups, copy and move, ZIP output, the language filter, books that cannot
// be read, descriptions that try to steer the output path, and failed writes.

#include "CorpusBooks.h"
#include "ImmutableFolder.h"
#include "RunFixture.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "archive/ArchiveZipWriter.h"
#include "base/FileOps.h"
#include "base/RunState.h"
#include "editor/EditorState.h"
#include "text/Cp1251.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;
using namespace shelvix::test::corpus;

namespace {

// The title of the kValid book as its description holds it. BookDescribedAs finds the title by
// "<book-title>" followed by exactly this text, and the renamed paths in the rows are built from
// it, so it must match the book byte for byte.
const QString kTitle = QStringLiteral("FBV Validate Smoke Test");  // of kValid
// The title of the kInvalid book, which appears in paths wherever a rename mask with #BN places
// that book.
const QString kInvalidTitle = QStringLiteral("Broken Cover Smoke Test");

// The declared encoding of a book.
QString DeclaredEncoding(const QByteArray& book) {
  // The pattern is anchored at the start and allows an optional byte order mark. The input is
  // decoded as Latin-1, so the bytes EF BB BF become the characters U+00EF U+00BB U+00BF, which
  // these escapes match. Group 1 holds the value of the encoding attribute.
  const QRegularExpression declaration(QStringLiteral("^(?:\\xEF\\xBB\\xBF)?<\\?xml[^>]*encoding=\"([^\"]+)\""));
  // Only the first 200 bytes are read, which is enough for the XML declaration. Latin-1 maps each
  // byte to one character, so any declared encoding reads the same way. A missing declaration or a
  // missing attribute gives an empty string.
  return declaration.match(QString::fromLatin1(book.left(200))).captured(1);
}

// A folder path below base of length characters (one more at most), made of long levels.
QString FolderOfLength(const QString& base, int length) {
  // The base ends in '/'. Dropping it lets each pass below add "/" followed by a level, and the
  // closing '/' is added once at the end.
  QString path = base.chopped(1);
  // Each pass adds a separator and a level of at most 200 'd's, sized so the path lands on length.
  // With a 10-character start and a length of 4088, twenty passes of 201 bring it to 4030. The
  // last pass then has room 57 and adds 58 characters, ending at exactly 4088.
  while (path.size() < length) {
    const int room = length - int(path.size()) - 1;
    // The clamp keeps every level at least one character long. When the path is already length -
    // 1, room is 0 and the pass adds "/d", ending one over. That is the "one more at most" case.
    path += QLatin1Char('/') + QString(std::clamp(room, 1, 200), QLatin1Char('d'));
  }
  // The trailing '/' lets callers append a file name directly, as the OutDir setting expects.
  return path + QLatin1Char('/');
}

// The byte length of the longest level of a path.
int LongestLevelBytes(const QString& path) {
  // Levels are measured in UTF-8 bytes, not characters: a Cyrillic letter counts as two. Empty
  // levels, such as the one before a leading '/', count as 0.
  int longest = 0;
  // The caller compares the result with 255, the usual per-level name limit in bytes on Linux file
  // systems.
  for (const QString& level : path.split(QLatin1Char('/'))) longest = std::max(longest, int(level.toUtf8().size()));
  return longest;
}

// The valid book with another title, author's last name and series name.
QByteArray BookDescribedAs(const QString& title, const QString& author, const QString& series) {
  // Starts from the bytes of the valid corpus book. Each replacement below is keyed on that book's
  // exact markup, so if the markup differs the replacement changes nothing.
  QByteArray book = DescribedBytes(Book(kValid));
  // Values are HTML-escaped so that '<', '>', '&' and '"' in a hostile title keep the book
  // well-formed XML. The run then reads the very text the row gives.
  book.replace("<book-title>" + kTitle.toUtf8(), "<book-title>" + title.toHtmlEscaped().toUtf8());
  // Only the last name in the exact original element is swapped. The first name and any other
  // author fields stay as in the corpus book.
  book.replace("<last-name>Смирнов</last-name>", "<last-name>" + author.toHtmlEscaped().toUtf8() + "</last-name>");
  // The series is an attribute in double quotes, so escaping '"' matters most here, for example in
  // the series "\"  \"" of the quotes-and-blanks row.
  book.replace("name=\"Validate Smoke Series\"", "name=\"" + series.toHtmlEscaped().toUtf8() + "\"");
  return book;
}

// A book's bytes with one of the usual markup faults put in ("prefix", "cp1251",
// "control", "amp", "lt", "entity", "utf8-as-1251", "utf8-as-koi8", combined with "+"), the text a reader
// sees kept; or "broken": a raw "&" and a tag no repair mends.
QByteArray Damaged(const QByteArray& book, const QString& faults) {
  // Works on a copy; the caller keeps the original for comparison.
  QByteArray b = book;
  // Faults are applied in the order given, so "prefix+control" first drops the declaration and
  // then adds the control bytes. An unknown name changes nothing, and the callers' check that
  // damaged != original catches that.
  for (const QString& fault : faults.split(u'+')) {
    // Removes the declaration of the xlink namespace while the l: attributes stay in the body. The
    // strict parse then refuses the undeclared prefix.
    if (fault == "prefix") b.replace(" xmlns:l=\"http://www.w3.org/1999/xlink\"", "");
    // Re-encodes the whole text, including any faults applied before it, while the declaration
    // still names the old encoding. The bytes are then no longer valid UTF-8.
    if (fault == "cp1251") b = ToCp1251(QString::fromUtf8(b));
    // QByteArray::replace changes every occurrence, so each <body> gets the bytes 0x01 and 0x1F.
    // Neither is allowed in XML 1.0.
    if (fault == "control") b.replace("<body>", "<body>\x01\x1f");
    // A raw '&' followed by a closing tag that matches no open element. The rows expect the run to
    // still fail after trying the ampersand repair.
    if (fault == "broken") b.replace("</section>", "& </sektion>");
    // Unescapes every ampersand, so entity-like text such as "& " no longer parses.
    if (fault == "amp") b.replace("&amp;", "&");
    // Only "&lt;" directly before that letter is unescaped. The raw '<' then starts what the
    // parser reads as a tag name.
    if (fault == "lt") b.replace("&lt;\xD1\x80", "<\xD1\x80");  // "<р", a Cyrillic letter
    // XML predefines only amp, lt, gt, quot and apos. These HTML names are undefined entities
    // there.
    if (fault == "entity") {
      // The UTF-8 bytes of an em dash, then of the two guillemets, are replaced by their HTML
      // names. The repair must turn them back so the text is unchanged.
      b.replace("\xE2\x80\x94", "&mdash;");
      b.replace("\xC2\xAB", "&laquo;");
      b.replace("\xC2\xBB", "&raquo;");
    }
    // Only the declaration changes; the bytes stay UTF-8. A reader that trusts the declaration
    // sees other letters, and the run must notice and declare UTF-8 again.
    if (fault == "utf8-as-1251") b.replace("encoding=\"utf-8\"", "encoding=\"windows-1251\"");
    // KOI8-R has a letter for every byte: the parser reads other letters without a word.
    if (fault == "utf8-as-koi8") b.replace("encoding=\"utf-8\"", "encoding=\"koi8-r\"");
  }
  // Returns the damaged copy; the input is untouched.
  return b;
}

}  // namespace

// Each test builds its own TRunFixture on the program folder shared by the whole class, writes
// inputs below the fixture's root, runs once and checks the log lines, the per-input codes and the
// files left behind.
class TestPipeline : public QObject {
  Q_OBJECT
  std::unique_ptr<TSharedProgramFolder> program_;

 private Q_SLOTS:
  // A single TSharedProgramFolder serves every test; each fixture receives its Path().
  void initTestCase() { program_ = std::make_unique<TSharedProgramFolder>(); }

  // Rows hold the inputs as "path=content" (a corpus book, "text:", "zip{...}" with tab-separated
  // entries, "link:", "fifo:", "dir:"), extra settings, the expected files, the expected log lines
  // with '*' as a wildcard and @R@ for the root, the expected input codes, and a count.
  void books_data() {
    SHELVIX_NEEDS_CORPUS();
    AddRunColumns();
    // The entry text after "in/" or "out/" is reused in both the input and the expected file
    // lists, so the output must hold the input's bytes unchanged.
    const QString valid = "valid.fb2=" + Book(kValid);
    // By default the input is moved: only the output remains, and the input's code is 0.
    QTest::newRow("valid book moved to OutDir")
        << QStringList{"in/" + valid} << QString() << QStringList{"out/" + valid}
        << QStringList{"valid.fb2: ok - @R@/out/valid.fb2"} << QStringList{"in/valid.fb2=0"} << 1;
    // With DoDelInpFiles=0 the input stays beside an identical output.
    QTest::newRow("copy mode keeps the input")
        << QStringList{"in/" + valid} << "DoDelInpFiles=0" << QStringList{"in/" + valid, "out/" + valid}
        << QStringList{"valid.fb2: ok - @R@/out/valid.fb2"} << QStringList{"in/valid.fb2=0"} << 1;
    // The same book in two subfolders lands once. The second gets a line saying it is already
    // there, yet both report ok for the same path, and the count is 2.
    QTest::newRow("the same book twice is placed once")
        << QStringList{"in/one/" + valid, "in/two/" + valid} << QString() << QStringList{"out/" + valid}
        << QStringList{"valid.fb2: ok - @R@/out/valid.fb2",
                       "valid.fb2 уже есть в @R@/out/valid.fb2, повторно не записан",
                       "valid.fb2: ok - @R@/out/valid.fb2"}
        << QStringList{} << 2;
    // Two different books with one name: the second is numbered before the extension, giving
    // valid.1.fb2, not valid.fb2.1.
    QTest::newRow("two books of one name: the second gets .1")
        << QStringList{"in/one/valid.fb2=" + Book(kValid), "in/two/valid.fb2=" + Book(kValid2)} << kUnparsed
        << QStringList{"out/valid.fb2", "out/valid.1.fb2"}
        << QStringList{"valid.fb2: ok - @R@/out/valid.fb2", "valid.fb2: ok - @R@/out/valid.1.fb2"} << QStringList{}
        << 2;
    // The validation error is followed by a line starting with "Строка", matched by the '*'
    // wildcard. The book goes to OutDirNotValid with its bytes unchanged.
    QTest::newRow("invalid book to OutDirNotValid")
        << QStringList{"in/invalid.fb2=" + Book(kInvalid)} << QString()
        << QStringList{"invalid/invalid.fb2=" + Book(kInvalid)}
        << QStringList{"! invalid.fb2: ошибка валидации ", "Строка *",
                       "! invalid.fb2: невалидный - @R@/invalid/invalid.fb2"}
        << QStringList{"in/invalid.fb2=0"} << 1;
    // A book that cannot be opened is logged twice, then left in place with code -6 and a count of
    // 0.
    QTest::newRow("unparsable book is skipped and stays")
        << QStringList{"in/broken.fb2=" + Book(kBroken)} << QString() << QStringList{"in/broken.fb2=" + Book(kBroken)}
        << QStringList{"!! broken.fb2 ошибка открытия : *", "!! @R@/in/broken.fb2 пропущен"}
        << QStringList{"in/broken.fb2=-6"} << 0;
    // "text:" with nothing after it makes a zero-byte file, which is handled exactly like an
    // unparsable book.
    QTest::newRow("zero-byte book is skipped and stays")
        << QStringList{"in/empty.fb2=text:"} << QString() << QStringList{"in/empty.fb2=text:"}
        << QStringList{"!! empty.fb2 ошибка открытия : *", "!! @R@/in/empty.fb2 пропущен"}
        << QStringList{"in/empty.fb2=-6"} << 0;
    // Extensions are compared without regard to case ("b.DOC", "d.TxT"). A .docx is not looked
    // into even though it is a ZIP holding a book. Every such file gets -23 and no log line.
    QTest::newRow("documents are never opened")
        << QStringList{"in/a.txt=text:x", "in/b.DOC=text:x", "in/c.docx=zip{word.fb2=" + Book(kValid) + "}",
                       "in/d.TxT=text:x", "in/e.jpg=text:JFIF"}
        << QString()
        << QStringList{"in/a.txt=text:x", "in/b.DOC=text:x", "in/c.docx=zip{word.fb2=" + Book(kValid) + "}",
                       "in/d.TxT=text:x", "in/e.jpg=text:JFIF"}
        << QStringList{} << QStringList{"in/a.txt=-23", "in/b.DOC=-23", "in/c.docx=-23", "in/d.TxT=-23", "in/e.jpg=-23"}
        << 0;
    // The capital extension is recognised and the name is written as given.
    QTest::newRow("extension in capitals")
        << QStringList{"in/UPPER.FB2=" + Book(kValid)} << QString() << QStringList{"out/UPPER.FB2=" + Book(kValid)}
        << QStringList{"UPPER.FB2: ok - @R@/out/UPPER.FB2"} << QStringList{"in/UPPER.FB2=0"} << 1;
    // A name that is only the extension still counts as a book.
    QTest::newRow("a file named .fb2 is a book")
        << QStringList{"in/.fb2=" + Book(kValid)} << QString() << QStringList{"out/.fb2=" + Book(kValid)}
        << QStringList{".fb2: ok - @R@/out/.fb2"} << QStringList{"in/.fb2=0"} << 1;
    // A folder named like a book is walked, not opened. The "dir:" entry puts a folder where the
    // output would go, so the book is numbered .1.
    QTest::newRow("folders named x.fb2 are folders")
        << QStringList{"in/x.fb2/" + valid, "out/valid.fb2=dir:"} << QString()
        << QStringList{"out/valid.1.fb2=" + Book(kValid)} << QStringList{"valid.fb2: ok - @R@/out/valid.1.fb2"}
        << QStringList{"in/x.fb2/valid.fb2=0"} << 1;
    // The dangling link, the link to itself and the named pipe are each skipped with a reason and
    // code -6. The pipe named .zip is not a book by its extension, so it gets -23 and no line. All
    // four stay in place.
    QTest::newRow("a link that leads nowhere or in a loop and a pipe are skipped with the reason")
        << QStringList{"in/ghost.fb2=link:nowhere.fb2", "in/loop.fb2=link:loop.fb2",
                       "in/pipe.fb2=fifo:", "in/pipe.zip=fifo:"}
        << QString() << QStringList{"in/ghost.fb2=link:", "in/loop.fb2=link:", "in/pipe.fb2=fifo:", "in/pipe.zip=fifo:"}
        << QStringList{"!! @R@/in/ghost.fb2 пропущен: ссылка ведёт на несуществующий файл",
                       "!! @R@/in/loop.fb2 пропущен: петля символических ссылок",
                       "!! @R@/in/pipe.fb2 пропущен: именованный канал, а не файл"}
        << QStringList{"in/ghost.fb2=-6", "in/loop.fb2=-6", "in/pipe.fb2=-6", "in/pipe.zip=-23"} << 0;
    // The link's target bytes are written under the link's own name, then the link is removed. The
    // target file outside in/ is left as it was.
    QTest::newRow("a linked book is copied out, the link removed")
        << QStringList{"in/linked.fb2=link:../elsewhere/valid.fb2", "elsewhere/" + valid} << kUnparsed
        << QStringList{"elsewhere/" + valid, "out/linked.fb2=" + Book(kValid)}
        << QStringList{"linked.fb2: ok - @R@/out/linked.fb2"} << QStringList{"in/linked.fb2=0"} << 1;
    // The characters : ? * | < > each become '_' and '"' becomes an apostrophe, one for one, so
    // the name keeps its length.
    QTest::newRow("characters a file name cannot hold on the books' home system")
        << QStringList{"in/a:b?c*d|e\"f<g>.fb2=" + Book(kValid)} << QString()
        << QStringList{"out/a_b_c_d_e'f_g_.fb2=" + Book(kValid)}
        << QStringList{"a:b?c*d|e\"f<g>.fb2: ok - @R@/out/a_b_c_d_e'f_g_.fb2"} << QStringList{} << 1;
    // A backslash stays part of the name and never splits it into folders.
    QTest::newRow("a backslash in an input name is no folder")
        << QStringList{"in/back\\slash.fb2=" + Book(kValid)} << QString()
        << QStringList{"out/back\\slash.fb2=" + Book(kValid)}
        << QStringList{"back\\slash.fb2: ok - @R@/out/back\\slash.fb2"} << QStringList{"in/back\\slash.fb2=0"} << 1;
    // In the unparsed mode even an unparsable book is placed, and its ';' is kept because
    // DoRenameUnicodeFileName is off.
    QTest::newRow("unparsed books keep their names")
        << QStringList{"in/a;b.fb2=" + Book(kBroken)} << kUnparsed + "DoRenameUnicodeFileName=0"
        << QStringList{"out/a;b.fb2=" + Book(kBroken)} << QStringList{"a;b.fb2: ok - @R@/out/a;b.fb2"} << QStringList{}
        << 1;
    // The rewritten output differs from the input, so it is listed by path alone.
    QTest::newRow("Encode2UTF rewrites a changed book")
        << QStringList{"in/upper.fb2=" + Book(kUpperUtf8)} << QString() << QStringList{"out/upper.fb2"}
        << QStringList{"upper.fb2: ok - @R@/out/upper.fb2"} << QStringList{"in/upper.fb2=0"} << 1;
    // Only the book that was rewritten gets a backup, holding its original bytes. The unchanged
    // book is moved and has no backup.
    QTest::newRow("DoBackup keeps the input of a changed book only")
        << QStringList{"in/upper.fb2=" + Book(kUpperUtf8), "in/" + valid} << "DoBackup=1"
        << QStringList{"backup/upper.fb2=" + Book(kUpperUtf8), "out/upper.fb2", "out/" + valid}
        << QStringList{"upper.fb2: ok - @R@/out/upper.fb2", "valid.fb2: ok - @R@/out/valid.fb2"} << QStringList{} << 2;
    // In a rename mask the backslash separates folder levels: #LAN gives the folder "ru" and #BN
    // the title.
    QTest::newRow("rename mask folders below OutDir")
        << QStringList{"in/" + valid} << "DoRename=1\nRenameMask=#LAN\\#BN"
        << QStringList{"out/ru/" + kTitle + ".fb2=" + Book(kValid)}
        << QStringList{"valid.fb2: ok - @R@/out/ru/" + kTitle + ".fb2"} << QStringList{} << 1;
    // A plain file named "ru" stands where the folder is needed. The run logs that it cannot
    // create the folder and places the book directly in out/ instead.
    QTest::newRow("a file where a folder of the name belongs")
        << QStringList{"in/" + valid, "out/ru=text:x"} << "DoRename=1\nRenameMask=#LAN\\#BN"
        << QStringList{"out/ru=text:x", "out/" + kTitle + ".fb2=" + Book(kValid)}
        << QStringList{"! не могу создать @R@/out/ru/", "valid.fb2: ok - @R@/out/" + kTitle + ".fb2"} << QStringList{}
        << 1;
    // With DoCutPathOnSpecDir the mask's folders are kept below OutDir only; the invalid book goes
    // flat into OutDirNotValid.
    QTest::newRow("DoCutPathOnSpecDir keeps folders in OutDir only")
        << QStringList{"in/" + valid, "in/invalid.fb2=" + Book(kInvalid)}
        << "DoRename=1\nRenameMask=#LAN\\#BN\nDoCutPathOnSpecDir=1"
        << QStringList{"out/ru/" + kTitle + ".fb2=" + Book(kValid),
                       "invalid/" + kInvalidTitle + ".fb2=" + Book(kInvalid)}
        << QStringList{"valid.fb2: ok - @R@/out/ru/" + kTitle + ".fb2", "! invalid.fb2: ошибка валидации ", "Строка *",
                       "! invalid.fb2: невалидный - @R@/invalid/" + kInvalidTitle + ".fb2"}
        << QStringList{} << 2;
    // Without it, the invalid book keeps the mask's "ru" level inside OutDirNotValid.
    QTest::newRow("without DoCutPathOnSpecDir the folders stay")
        << QStringList{"in/invalid.fb2=" + Book(kInvalid)} << "DoRename=1\nRenameMask=#LAN\\#BN"
        << QStringList{"invalid/ru/" + kInvalidTitle + ".fb2=" + Book(kInvalid)}
        << QStringList{"! invalid.fb2: ошибка валидации ", "Строка *",
                       "! invalid.fb2: невалидный - @R@/invalid/ru/" + kInvalidTitle + ".fb2"}
        << QStringList{} << 1;
    // The ZIP is named after the renamed book plus ".zip". Its single entry, addressed with "!/",
    // holds only the file name without the folder, with the unchanged bytes.
    QTest::newRow("ZIP output of an unchanged book with a folder in its name")
        << QStringList{"in/" + valid} << "OutFileMode=1\nDoRename=1\nRenameMask=#LAN\\#BN"
        << QStringList{"out/ru/" + kTitle + ".fb2.zip",
                       "out/ru/" + kTitle + ".fb2.zip!/" + kTitle + ".fb2=" + Book(kValid)}
        << QStringList{"valid.fb2: ok - @R@/out/ru/" + kTitle + ".fb2.zip"} << QStringList{"in/valid.fb2=0"} << 1;
    // A rewritten book is packed too; its entry bytes differ from the input, so only paths are
    // given.
    QTest::newRow("ZIP output of a changed book")
        << QStringList{"in/upper.fb2=" + Book(kUpperUtf8)} << "OutFileMode=1"
        << QStringList{"out/upper.fb2.zip", "out/upper.fb2.zip!/upper.fb2"}
        << QStringList{"upper.fb2: ok - @R@/out/upper.fb2.zip"} << QStringList{"in/upper.fb2=0"} << 1;
    // ';' survives in both the archive name and the entry name.
    QTest::newRow("ZIP output of a book named with ;")
        << QStringList{"in/a;b.fb2=" + Book(kValid)} << kUnparsed + "DoRenameUnicodeFileName=0\nOutFileMode=1"
        << QStringList{"out/a;b.fb2.zip", "out/a;b.fb2.zip!/a;b.fb2=" + Book(kValid)}
        << QStringList{"a;b.fb2: ok - @R@/out/a;b.fb2.zip"} << QStringList{} << 1;
    // An existing file with the archive's name is left untouched. The new archive is numbered
    // before ".zip", giving valid.fb2.1.zip.
    QTest::newRow("ZIP output next to an earlier one")
        << QStringList{"in/" + valid, "out/valid.fb2.zip=text:older"} << "OutFileMode=1"
        << QStringList{"out/valid.fb2.zip=text:older", "out/valid.fb2.1.zip",
                       "out/valid.fb2.1.zip!/valid.fb2=" + Book(kValid)}
        << QStringList{"valid.fb2: ok - @R@/out/valid.fb2.1.zip"} << QStringList{} << 1;
  }
  // The shared row runner sets up, runs and checks each books_data row against the shared program
  // folder.
  void books() { VerifyRunRow(program_->Path()); }

  // A book the strict parse refuses for a usual markup fault is repaired on load, said
  // once in the log (with or without the workers that load books ahead), and written
  // out like any changed book, also when the run copies; a book still broken after the
  // repairs, or with repairing off, is skipped and stays where it was.
  void markupRepairs_data() {
    // Rows are skipped where the corpus is absent.
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("book");   // of the corpus
    QTest::addColumn<QString>("fault");  // put into it (see Damaged)
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("log");  // the book lines of the log
    QTest::addColumn<QString>("tried");    // a piece of the failure line, when it fails
    // The two lines logged for a book that still fails to open. Rows that expect them take the
    // failure path in markupRepairs.
    const QStringList skipped{"!! book.fb2 ошибка открытия : *", "!! @R@/in/book.fb2 пропущен"};
    // The success line every repaired row ends with. The book name is fixed to book.fb2 by
    // markupRepairs.
    const QString ok = "book.fb2: ok - @R@/out/book.fb2";
    // The line for the prefix repair. Each repair is said once, as its own line, before the ok
    // line.
    const QString prefix = "! book.fb2: исправлена разметка: объявлен префикс l";
    // Each of these rows runs with one book thread and with two, so a repair made while a worker
    // loads the book ahead must still be logged once, not once per load.
    for (const QString threads : {"1", "2"}) {
      const QString workers = "BookThreads=" + threads;
      // %s takes the thread count, which keeps the row names unique across the two passes.
      QTest::addRow("undeclared prefix, %s thread(s)", qPrintable(threads))
          << kValid2 << "prefix" << workers << QStringList{prefix, ok} << QString();
      // In a copying run the repaired book is still written out, and the damaged input stays
      // beside it.
      QTest::addRow("undeclared prefix in a copying run, %s thread(s)", qPrintable(threads))
          << kValid2 << "prefix" << workers + "\nDoDelInpFiles=0" << QStringList{prefix, ok} << QString();
      // Parsed without a complaint, as other letters: the workers leave it to the run.
      QTest::addRow("UTF-8 declared KOI8-R, %s thread(s)", qPrintable(threads))
          << kValid << "utf8-as-koi8" << workers
          << QStringList{"! book.fb2: исправлена разметка: объявлена кодировка UTF-8 вместо koi8-r", ok} << QString();
    }
    // The bytes are Windows-1251 under a UTF-8 declaration; the repair declares windows-1251
    // instead of re-encoding.
    QTest::newRow("Windows-1251 bytes declared UTF-8, copying")
        << kValid << "cp1251"
        << "DoDelInpFiles=0"
        << QStringList{"! book.fb2: исправлена разметка: объявлена кодировка windows-1251 вместо utf-8", ok}
        << QString();
    // The count in parentheses is the number of removals.
    QTest::newRow("control characters")
        << kValid << "control" << QString()
        << QStringList{"! book.fb2: исправлена разметка: удалены управляющие символы (2 раза)", ok} << QString();
    // Two faults give two repair lines in the order of the faults, then one ok line.
    QTest::newRow("two faults") << kValid2 << "prefix+control" << QString()
                                << QStringList{prefix,
                                               "! book.fb2: исправлена разметка: удалены управляющие символы (2 раза)",
                                               ok}
                                << QString();
    // The repairs do not mend the book, so it is skipped. Its opening error line must list the
    // ampersand repair that was tried.
    QTest::newRow("still broken after a repair")
        << kValid << "broken" << QString() << skipped << "испробованы исправления: замена & на &amp;";
    // With DoRepairMarkup=0 the book is skipped, and an empty tried means the error line must not
    // mention tried repairs.
    QTest::newRow("repairing off") << kValid2 << "prefix"
                                   << "DoRepairMarkup=0" << skipped << QString();
  }
  void markupRepairs() {
    QFETCH(QString, book);
    QFETCH(QString, fault);
    QFETCH(QString, settings);
    QFETCH(QStringList, log);
    QFETCH(QString, tried);
    // The corpus book as bytes, kept to compare the written text with.
    const QByteArray original = DescribedBytes(Book(book));
    const QByteArray damaged = Damaged(original, fault);
    // Guards against a fault that found nothing to replace in this book.
    QVERIFY(damaged != original);
    // A book with an empty body would make the text comparisons below prove nothing.
    QVERIFY(!BookBodyText(original).isEmpty());
    QVERIFY(BookBodyText(damaged) != BookBodyText(original));  // refused, or read as other letters
    // A fresh fixture per row; the damaged bytes are written directly so nothing rewrites them on
    // the way in.
    TRunFixture f(program_->Path());
    WriteFile(f.Root() + "in/book.fb2", damaged);
    // Run's result is checked even for rows whose book fails. A skipped book does not fail the run
    // itself.
    QVERIFY(f.Run(settings));
    const QString mismatch = f.LogMismatch(log);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const QMap<QString, QByteArray> files = f.Files();
    // Which path is taken follows the expected log, not the fault's name.
    const bool failed = log.contains("!! @R@/in/book.fb2 пропущен");
    if (failed) {
      // A skipped book is the only file left and keeps its damaged bytes exactly: the repairs
      // never touch the input.
      QCOMPARE(files.keys(), QStringList{"in/book.fb2"});
      QCOMPARE(files.value("in/book.fb2"), damaged);
      // The first book line containing "ошибка открытия" is taken as the opening error line; it
      // must exist.
      const QStringList lines = f.BookLines();
      const auto opening =
          std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("ошибка открытия"); });
      QVERIFY(opening != lines.end());
      // An empty tried means no repair was attempted, so the line must not say that any were
      // tried.
      if (tried.isEmpty()) QVERIFY2(!opening->contains("испробованы"), qPrintable(*opening));
      else QVERIFY2(opening->contains(tried), qPrintable(*opening));
      return;
    }
    // Written out repaired: the text the reader sees is the corpus book's.
    QVERIFY(files.contains("out/book.fb2"));
    QCOMPARE(BookBodyText(files.value("out/book.fb2")), BookBodyText(original));
    // A copying run leaves the damaged input as it was; otherwise the input is gone.
    if (settings.contains("DoDelInpFiles=0")) QCOMPARE(files.value("in/book.fb2"), damaged);
    else QVERIFY(!files.contains("in/book.fb2"));
  }

  // A large real book made unparsable (or misread) in each of the usual ways, and
  // otherwise equal to it, comes out of a run with its text as a reader sees it:
  // nothing lost, nothing invented; the repair is said once.
  void markupRepairsKeepRealText_data() {
    // Rows hold only the fault and the end of its repair line; the book is always the same large
    // corpus book.
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("repair");  // how the book's repair line ends
    QTest::newRow("undeclared prefix") << "prefix"
                                       << "объявлен префикс l";
    QTest::newRow("raw ampersands") << "amp"
                                    << "& заменён на &amp; (2 раза)";
    QTest::newRow("a < before a word") << "lt"
                                       << "< заменён на &lt;";
    // '*' stands for the count of replaced entities, which depends on the book.
    QTest::newRow("HTML entities") << "entity"
                                   << "сущности HTML &laquo; &raquo; &mdash; заменены символами (*)";
    QTest::newRow("control characters") << "control"
                                        << "удалены управляющие символы (2 раза)";
    QTest::newRow("UTF-8 declared Windows-1251") << "utf8-as-1251"
                                                 << "объявлена кодировка UTF-8 вместо windows-1251";
  }
  void markupRepairsKeepRealText() {
    QFETCH(QString, fault);
    QFETCH(QString, repair);
    // A large real book, so the repairs meet markup as it occurs in real books.
    const QString book = CorpusBooksDir() + QStringLiteral("fb2cng__Test.fb2");
    const QByteArray original = ReadFile(book);
    const QByteArray damaged = Damaged(original, fault);
    QVERIFY(damaged != original);
    const QString text = BookBodyText(original);
    // More than 10000 characters of text, so a repair that drops or invents even a little would
    // show in the comparison below.
    QVERIFY(text.size() > 10000);
    QVERIFY(BookBodyText(damaged) != text);  // refused, or read as other letters
    TRunFixture f(program_->Path());
    WriteFile(f.Root() + "in/book.fb2", damaged);
    // Validation is off, so the repaired book is placed without a validity check. Any one output
    // folder is accepted below.
    QVERIFY(f.Run("DoValidation=0"));
    // Exactly one repair line: the repair is neither repeated nor split.
    const QStringList said = f.BookLines().filter(QStringLiteral("исправлена разметка"));
    QCOMPARE(said.size(), 1);
    // The expected text is escaped, then each escaped '*' is turned back into ".*". The anchored
    // pattern must match the whole line; for example, "заменены символами (*)" accepts any count
    // inside the parentheses.
    const QRegularExpression line(QRegularExpression::anchoredPattern(
        QRegularExpression::escape("! book.fb2: исправлена разметка: " + repair).replace("\\*", ".*")));
    QVERIFY2(line.match(said[0]).hasMatch(), qPrintable(said[0]));
    // Every file outside in/ is an output; there must be exactly one, wherever the run put it.
    QStringList written;
    const QMap<QString, QByteArray> files = f.Files();
    for (auto it = files.begin(); it != files.end(); ++it)
      if (!it.key().startsWith("in/")) written << it.key();
    QCOMPARE(written.size(), 1);
    // The written book reads exactly as the undamaged one.
    QCOMPARE(BookBodyText(files.value(written[0])), text);
  }

  void encodings_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("declared");
    QTest::addColumn<bool>("rewritten");
    // Encode2UTF is on by default here: an upper-case "UTF-8" declaration is rewritten as "utf-8",
    // so the bytes change.
    QTest::newRow("UTF-8 in capitals becomes utf-8") << kUpperUtf8 << QString() << "utf-8" << true;
    // A book already declared "utf-8" is not rewritten, and the output bytes equal the input's.
    QTest::newRow("utf-8 stays as it is") << kValid << QString() << "utf-8" << false;
    QTest::newRow("windows-1251 becomes utf-8") << kCp1251 << QString() << "utf-8" << true;
    // AlwaysRewrite rewrites the book but keeps its declared encoding when Encode2UTF is off.
    QTest::newRow("windows-1251 rewritten without Encode2UTF") << kCp1251 << "Encode2UTF=0\nAlwaysRewrite=1"
                                                               << "windows-1251" << true;
    // With neither option the book is placed as it was.
    QTest::newRow("windows-1251 untouched without Encode2UTF") << kCp1251 << "Encode2UTF=0"
                                                               << "windows-1251" << false;
  }
  void encodings() {
    QFETCH(QString, book);
    QFETCH(QString, settings);
    QFETCH(QString, declared);
    QFETCH(bool, rewritten);
    TRunFixture f(program_->Path());
    f.AddInputs({"in/book.fb2=" + Book(book)});
    QVERIFY(f.Run(settings));
    const QByteArray input = DescribedBytes(Book(book));
    // No rename is set, so the output keeps the input's name.
    const QByteArray output = ReadFile(f.Root() + "out/book.fb2");
    QCOMPARE(DeclaredEncoding(output), declared);
    // rewritten is checked as any byte difference from the input.
    QCOMPARE(output != input, rewritten);
    // The text reads the same whatever the encoding.
    QVERIFY(!BookBodyText(input).isEmpty());
    // The text must read the same in both files whatever their declared encodings are.
    QCOMPARE(BookBodyText(output), BookBodyText(input));
  }

  void fileTimes_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("packed");     // the input is a ZIP holding the book
    QTest::addColumn<bool>("elsewhere");  // OutDir on another file system (a memory file system)
    QTest::addColumn<bool>("kept");
    // A rewritten book keeps the input's modification time only with DoSaveOrigFileTime.
    QTest::newRow("rewritten, DoSaveOrigFileTime") << kUpperUtf8 << "DoSaveOrigFileTime=1" << false << false << true;
    // Without DoSaveOrigFileTime, a rewritten book gets the time of writing.
    QTest::newRow("rewritten, without DoSaveOrigFileTime")
        << kUpperUtf8 << "DoSaveOrigFileTime=0" << false << false << false;
    // A moved book keeps its time even with DoSaveOrigFileTime off.
    QTest::newRow("moved") << kValid << "DoSaveOrigFileTime=0" << false << false << true;
    // A move to another file system becomes a copy, and the time must still be kept.
    QTest::newRow("moved to another file system") << kValid << "DoSaveOrigFileTime=0" << false << true << true;
    // A copy keeps the input's time too.
    QTest::newRow("copied") << kValid << "DoSaveOrigFileTime=0\nDoDelInpFiles=0" << false << false << true;
    // A book taken from an archive gets the time stored in the archive for its entry.
    QTest::newRow("moved out of an archive") << kValid << "DoSaveOrigFileTime=0" << true << false << true;
    QTest::newRow("rewritten out of an archive") << kUpperUtf8 << "DoSaveOrigFileTime=1" << true << false << true;
  }
  void fileTimes() {
    QFETCH(QString, book);
    QFETCH(QString, settings);
    QFETCH(bool, packed);
    QFETCH(bool, elsewhere);
    QFETCH(bool, kept);
    // A fixed time far from now, so a time taken at writing can never be equal to it.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    TRunFixture f(program_->Path());
    // The folder in /dev/shm is always requested but used only by the "elsewhere" row. It is
    // skipped when the folder cannot be made.
    QTemporaryDir memory(QStringLiteral("/dev/shm/shelvix-XXXXXX"));
    if (elsewhere && !memory.isValid()) QSKIP("no memory file system at /dev/shm");
    const QString outDir = elsewhere ? memory.path() + "/" : f.Root() + "out/";
    // The book is first written to src/ so its time can be set before it becomes an input, whether
    // moved as a file or packed.
    const QString source = f.Root() + "src/book.fb2";
    f.AddInputs({"src/book.fb2=" + Book(book)});
    {
      QFile file(source);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    if (packed) {
      TZipWriter writer;  // stores the time stamp of the file it packs
      QVERIFY(writer.Create(f.Root() + "in/book.zip"));
      QVERIFY(writer.AddFile(source));
      QVERIFY(writer.Finish());
    } else {
      // A rename within one file system keeps the modification time set above.
      QVERIFY(QFile::rename(source, f.Root() + "in/book.fb2"));
    }
    // The OutDir line is added after the row's settings and points the output at the chosen
    // folder.
    QVERIFY(f.Run(settings + "\nOutDir=" + outDir));
    // The output keeps the input's name because no rename is set.
    const QDateTime written = QFileInfo(outDir + "book.fb2").lastModified();
    QVERIFY(written.isValid());
    // kept says whether the output's time must equal the old time, per the rows above.
    QCOMPARE(written == old, kept);
    // The unchanged book must also be byte-identical, so only its time is at stake.
    if (book == kValid) QCOMPARE(ReadFile(outDir + "book.fb2"), DescribedBytes(Book(kValid)));
    // The loose input remains only in the copying row. For packed rows in/book.fb2 never existed,
    // and those rows do not copy.
    QCOMPARE(QFileInfo::exists(f.Root() + "in/book.fb2"), settings.contains("DoDelInpFiles=0"));
  }

  void languageFilter_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("language");  // set in the book editor
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("output");
    // ProcessFilesLangs is ru,en, so a book set to de goes to the folder for other languages
    // without being validated.
    QTest::newRow("de is not processed") << "de" << QStringList{"book.fb2: необрабатываемый язык - @R@/other/book.fb2"}
                                         << "other/book.fb2";
    // "EN" does not match "en": codes are compared exactly, so the book counts as another
    // language.
    QTest::newRow("language codes are compared as written")
        << "EN" << QStringList{"book.fb2: необрабатываемый язык - @R@/other/book.fb2"} << "other/book.fb2";
    // A book in a listed language goes on through validation and renaming. Being kInvalid, it ends
    // in OutDirNotValid under its title.
    QTest::newRow("en is processed: validated and renamed")
        << "en"
        << QStringList{"! book.fb2: ошибка валидации ", "Строка *",
                       "! book.fb2: невалидный - @R@/invalid/" + kInvalidTitle + ".fb2"}
        << "invalid/" + kInvalidTitle + ".fb2";
  }
  void languageFilter() {
    QFETCH(QString, language);
    QFETCH(QStringList, log);
    QFETCH(QString, output);
    TRunFixture f(program_->Path());
    f.AddInputs({"in/book.fb2=" + Book(kInvalid)});
    // Counts editor calls; the editor must open exactly once.
    int shown = 0;
    f.UI().editor = true;
    // The editor stands in for the user: it sets the book's language and answers 0, which applies
    // the change.
    f.UI().dialog = [&](TEditorState& editor) {
      ++shown;
      editor.fb2Data.Language.SetNewValue(language);
      return 0;
    };
    QVERIFY(
        f.Run("BadNameMode=3\nDoShowDlgForInvalid=0\nDoRename=1\nRenameMask=#BN\nDoProcessFilesForLangs="
              "1\nProcessFilesLangs=ru,en"));
    // Once: the editor is not shown again for the invalid book, since DoShowDlgForInvalid=0.
    QCOMPARE(shown, 1);
    const QString mismatch = f.LogMismatch(log);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(f.Files().keys(), QStringList{output});
    // The edited language is written into the output, so the filter acted on the edited
    // description.
    QVERIFY(ReadFile(f.Root() + output).contains("<lang>" + language.toUtf8() + "</lang>"));
  }

  // The book editor's answers: 0 apply, 1 suspicious, 2 stop the run, 3 trash.
  void editorAnswers_data() {
    // Rows list the editor's answers in the order the dialog is expected to be asked.
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("to the folder for suspicious books")
        << kValid << "BadNameMode=3" << QList<int>{1} << QStringList{"! book.fb2: подозрительный - @R@/warn/book.fb2"}
        << QStringList{"warn/book.fb2=" + Book(kValid)};
    QTest::newRow("to the trash") << kValid << "BadNameMode=3" << QList<int>{3}
                                  << QStringList{"! book.fb2: в корзину - @R@/trash/book.fb2"}
                                  << QStringList{"trash/book.fb2=" + Book(kValid)};
    // Stopping the run logs no book line and leaves the book in place.
    QTest::newRow("stop: the book stays")
        << kValid << "BadNameMode=3" << QList<int>{2} << QStringList{} << QStringList{"in/book.fb2=" + Book(kValid)};
    // The invalid book is validated before the editor and again after the answer, so two pairs of
    // validation lines come before the fate line.
    QTest::newRow("invalid book sent to the suspicious folder is validated for the log")
        << kInvalid << "BadNameMode=0" << QList<int>{1}
        << QStringList{"! book.fb2: ошибка валидации ", "Строка *", "! book.fb2: ошибка валидации ", "Строка *",
                       "! book.fb2: подозрительный - @R@/warn/book.fb2"}
        << QStringList{"warn/book.fb2=" + Book(kInvalid)};
    // Applying the unchanged description re-validates the book; it is still invalid and goes to
    // OutDirNotValid.
    QTest::newRow("invalid book applied: validated again, still invalid")
        << kInvalid << "BadNameMode=0" << QList<int>{0}
        << QStringList{"! book.fb2: ошибка валидации ", "Строка *", "! book.fb2: ошибка валидации ", "Строка *",
                       "! book.fb2: невалидный - @R@/invalid/book.fb2"}
        << QStringList{"invalid/book.fb2=" + Book(kInvalid)};
    // With DoCutPathOnSpecDir the #AF folder level is dropped for the suspicious folder, and only
    // the title stays.
    QTest::newRow("DoCutPathOnSpecDir: a suspicious book without the initial's folder")
        << kValid << "BadNameMode=3\nDoRename=1\nRenameMask=#AF\\#BN\nDoCutPathOnSpecDir=1" << QList<int>{1}
        << QStringList{"! book.fb2: подозрительный - @R@/warn/" + kTitle + ".fb2"}
        << QStringList{"warn/" + kTitle + ".fb2=" + Book(kValid)};
  }
  void editorAnswers() {
    QFETCH(QString, book);
    QFETCH(QString, settings);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, log);
    QFETCH(QStringList, files);
    TRunFixture f(program_->Path());
    f.AddInputs({"in/book.fb2=" + Book(book)});
    // A queue of answers; the dialog takes them in order and answers -1 once they run out.
    QList<int> left = answers;
    f.UI().editor = true;
    f.UI().dialog = [&](TEditorState&) { return left.isEmpty() ? -1 : left.takeFirst(); };
    QVERIFY(f.Run(settings));
    // Every listed answer must have been asked for; a missing dialog call would leave one here.
    QVERIFY(left.isEmpty());
    const QString mismatch = f.LogMismatch(log);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const QString filesMismatch = f.FilesMismatch(files);
    QVERIFY2(filesMismatch.isEmpty(), qPrintable(filesMismatch));
    // The full log ends with the count line and the summary line, so the third line from the end
    // is the line that says the run was stopped, exactly when an answer was 2.
    const bool stopped = answers.contains(2);
    const QStringList all = f.Core().Log().Lines();
    QCOMPARE(all.at(all.size() - 3).startsWith("Прервано "), stopped);
  }

  // One book of every fate and two archives, one emptied and one that keeps a file: the
  // summary counts each, after the line of processed books.
  void fateCountsAfterTheRun() {
    SHELVIX_NEEDS_CORPUS();
    TRunFixture f(program_->Path());
    // Nine books in all: six loose and three in archives, whose entries are separated by a tab.
    // mixed.zip also holds a file that is not a book.
    f.AddInputs({"in/ok.fb2=" + Book(kValid), "in/invalid.fb2=" + Book(kInvalid), "in/broken.fb2=" + Book(kBroken),
                 "in/suspicious.fb2=" + Book(kValid), "in/trash.fb2=" + Book(kValid), "in/german.fb2=" + Book(kValid),
                 "in/books.zip=zip{a.fb2=" + Book(kValid) + "\tb.fb2=" + Book(kValid2) + "}",
                 "in/mixed.zip=zip{c.fb2=" + Book(kValid2) + "\tnotes.txt=text:x}"});
    f.UI().editor = true;
    // The editor picks each book's fate by the input's file name: 1 sends it to the suspicious
    // folder, 3 to the trash, and 0 applies. The book named german.fb2 is also given the language
    // de.
    f.UI().dialog = [](TEditorState& editor) {
      const QString name = QFileInfo(editor.OriginalFileName).fileName();
      if (name == "suspicious.fb2") return 1;
      if (name == "trash.fb2") return 3;
      if (name == "german.fb2") editor.fb2Data.Language.SetNewValue("de");
      return 0;
    };
    // With DoDelInpFromArc=0 nothing is removed from mixed.zip, so c.fb2 stays inside it beside
    // notes.txt. books.zip, all of whose entries were books, is gone from the expected files.
    QVERIFY(
        f.Run("BadNameMode=3\nDoShowDlgForInvalid=0\nDoDelInpFiles=1\nDoDelInpFromArc=0\n"
              "DoProcessFilesForLangs=1\nProcessFilesLangs=ru,en"));
    // Expected files by path only. The unparsable book stays in in/; every other loose book has
    // moved to its fate's folder.
    const QString filesMismatch =
        f.FilesMismatch({"out/ok.fb2", "out/a.fb2", "out/b.fb2", "out/c.fb2", "invalid/invalid.fb2", "in/broken.fb2",
                         "warn/suspicious.fb2", "trash/trash.fb2", "other/german.fb2", "in/mixed.zip",
                         "in/mixed.zip!/c.fb2", "in/mixed.zip!/notes.txt"});
    QVERIFY2(filesMismatch.isEmpty(), qPrintable(filesMismatch));
    const QStringList lines = f.Core().Log().Lines();
    // Accepted 4 are ok, a, b and c. One each is invalid, suspicious, in another language, trashed
    // and skipped (broken). mixed.zip is the one archive kept. The 8 processed are the nine books
    // minus the skipped one.
    QCOMPARE(lines.mid(lines.size() - 2),
             QStringList({"Обработано fb2 файлов - 8",
                          "Итог: принятых - 4, невалидных - 1, подозрительных - 1, на других языках - 1, "
                          "в корзину - 1, пропущенных - 1, оставленных архивов - 1"}));
  }

  void hostileDescriptions_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");  // last name
    QTest::addColumn<QString>("series");
    // Each row gives a mask and a description that tries to place the output outside out/ or to
    // make an impossible name.
    QTest::newRow("title climbs up") << "#BN"
                                     << "../../x"
                                     << "Смирнов"
                                     << "S";
    QTest::newRow("absolute title") << "#BN"
                                    << "/etc/x"
                                    << "Смирнов"
                                    << "S";
    // A network path written with backslashes, which the mask also reads as level separators.
    QTest::newRow("network path title") << "#BN"
                                        << "\\\\server\\x"
                                        << "Смирнов"
                                        << "S";
    QTest::newRow("title of two dots") << "#BN"
                                       << ".."
                                       << "Смирнов"
                                       << "S";
    QTest::newRow("title of one backslash") << "#BN"
                                            << "\\"
                                            << "Смирнов"
                                            << "S";
    QTest::newRow("author climbs up") << "#A2\\#BN"
                                      << "x"
                                      << "../../.."
                                      << "S";
    QTest::newRow("dots in every level") << "#SN\\#A2\\#BN"
                                         << ".."
                                         << ".."
                                         << "..";
    QTest::newRow("absolute series") << "#SN\\#BN"
                                     << "x"
                                     << "Смирнов"
                                     << "/etc";
    // 300 two-byte letters make 600 UTF-8 bytes, well over the 255-byte level limit checked below.
    QTest::newRow("300 characters") << "#BN" << QString(300, QChar(0x416)) << "Смирнов"
                                    << "S";
    // Every level is over the limit at once: the series, the author and the title.
    QTest::newRow("300 characters in every level")
        << "#SN\\#A2\\#BN" << QString(300, QChar(0x44F)) << QString(300, QChar(0x429)) << QString(300, QChar(0x436));
    // Reserved characters in both the series level and the title level.
    QTest::newRow("characters a name cannot hold") << "#SN\\#BN"
                                                   << "a;b:c?d*e|f\"g<h>i"
                                                   << "Смирнов"
                                                   << "x|y*z";
    QTest::newRow("quotes and blanks") << "#SN\\#BN"
                                       << "' '"
                                       << "Смирнов"
                                       << "\"  \"";
  }
  void hostileDescriptions() {
    QFETCH(QString, mask);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QString, series);
    TRunFixture f(program_->Path());
    // The hostile values are put into the valid book with XML escaping, so the run reads them
    // literally.
    const QByteArray book = BookDescribedAs(title, author, series);
    WriteFile(f.Root() + "in/book.fb2", book);
    // Dots and blanks stay as the description has them: the name must cope with them.
    QVERIFY(f.Run("DoRename=1\nDoWorkDot=0\nDoCheckTrim=0\nRenameMask=" + mask));

    // Exactly one file in the whole tree: the input was moved, and no stray folder or file was
    // left elsewhere.
    const QStringList files = f.Files().keys();
    QCOMPARE(files.size(), 1);
    const QString written = f.Root() + files.first();
    // The canonical path resolves "..", "." and links, so the prefix check proves the file really
    // lies inside out/.
    const QString canonical = QFileInfo(written).canonicalFilePath();
    // out/ is resolved the same way, since the root may itself lie behind a link.
    const QString outFolder = QDir(f.Root() + "out").canonicalPath() + "/";
    QVERIFY2(canonical.startsWith(outFolder), qPrintable(canonical));
    // Every level of the written path stays within 255 bytes, however long the description was.
    QVERIFY2(LongestLevelBytes(canonical) <= 255, qPrintable(canonical));
    QVERIFY(canonical.endsWith(".fb2"));
    // The result line names the file that was written, and it is the book.
    QCOMPARE(f.BookLines().join("\n"), QStringList{"book.fb2: ok - " + written}.join("\n"));
    // The content is the book itself, read as text.
    QCOMPARE(BookBodyText(written), BookBodyText(book));
  }

  // Names from the rename mask that come out empty or too long.
  void namesFromMask_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("written");                   // below out/
    // A blank and eight two-byte letters: 1 + 16 = 17 bytes.
    const QString september = QStringLiteral(" сентябрь");  // 17 bytes
    // An empty title falls back to the input's name while the mask's language folder stays.
    QTest::newRow("no title: the input's name") << "#LAN\\#BN" << QString() << "ru/book.fb2";
    // A title of blanks counts as empty, because namesFromMask trims it.
    QTest::newRow("a title of blanks: the input's name") << "#LAN\\#BN"
                                                         << "   "
                                                         << "ru/book.fb2";
    // With only #BN and no title, the output keeps the input's name directly below out/ (or
    // warn/).
    QTest::newRow("no title and no folder") << "#BN" << QString() << "book.fb2";
    // 14 + 13 × 17 bytes end in a blank at the 236th byte, where the cut falls.
    QTest::newRow("no blank before the extension")
        << "#BN"
        << "abcdefghijklmn" + september.repeated(20) << "abcdefghijklmn" + september.repeated(13) + ".fb2";
    // The title is 150 two-byte letters (300 bytes). The #SNB part is dropped entirely before the
    // title is cut, to 117 letters, which is 234 bytes and, like the row above, within 235.
    QTest::newRow("the series part goes before the title is cut")
        << "#SNB #BN" << QString(150, QChar(0x422)) << QString(117, QChar(0x422)) + ".fb2";
  }
  void namesFromMask() {
    QFETCH(QString, mask);
    QFETCH(QString, title);
    QFETCH(QString, written);
    TRunFixture f(program_->Path());
    const QByteArray book = BookDescribedAs(title, QStringLiteral("Смирнов"), QStringLiteral("Серия"));
    WriteFile(f.Root() + "in/book.fb2", book);
    // Validation is off so the fate depends only on the title. The series is fixed and matters
    // only for the #SNB row.
    QVERIFY(f.Run("DoRename=1\nDoWorkDot=0\nDoCheckTrim=0\nDoValidation=0\nRenameMask=" + mask));
    // A book without a title is named all the same, and set aside as suspicious.
    const bool untitled = title.trimmed().isEmpty();
    // Untitled books go to warn/, the suspicious folder, keeping the name the mask gave.
    const QString target = (untitled ? "warn/" : "out/") + written;
    QCOMPARE(f.Files().keys(), QStringList{target});
    // An untitled book is logged twice: first the empty title, then the suspicious fate with the
    // full path.
    const QStringList lines =
        untitled ? QStringList{"! book.fb2: Пустое название книги", "! book.fb2: подозрительный - " + f.Root() + target}
                 : QStringList{"book.fb2: ok - " + f.Root() + target};
    QCOMPARE(f.BookLines(), lines);
    // The bytes may be rewritten, but the text must be unchanged.
    QCOMPARE(BookBodyText(f.Root() + target), BookBodyText(book));
  }

  // Names copied from old Windows tools hold Windows-1251 bytes, which are no UTF-8: such
  // books and folders are walked, counted and processed, shown decoded in the log and
  // given decoded names in the output.
  void windows1251Names_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("inputsStay");
    // The three rows cover parsing, the unparsed mode and copying. Only copying leaves the
    // raw-named inputs on disk.
    QTest::newRow("parsed and moved") << QString() << false;
    QTest::newRow("unparsed and moved") << kUnparsed << false;
    QTest::newRow("copied") << "DoDelInpFiles=0" << true;
  }
  void windows1251Names() {
    QFETCH(QString, settings);
    QFETCH(bool, inputsStay);
    TRunFixture f(program_->Path());
    // Raw byte paths are built from here on, so the Windows-1251 names reach the file system
    // unchanged and Qt never decodes them.
    const QByteArray in = QFile::encodeName(f.Root() + "in/");
    const QByteArray book = DescribedBytes(Book(kValid));
    const QByteArray folder = in + ToCp1251(u"Папка");
    // Writes with POSIX calls on the raw bytes. O_EXCL makes the call fail if the name already
    // exists, and a failed check returns from the lambda and marks the test failed.
    auto writeRaw = [&](const QByteArray& path) {
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      QVERIFY(fd >= 0);
      QCOMPARE(::write(fd, book.constData(), size_t(book.size())), ssize_t(book.size()));
      ::close(fd);
    };
    // in/ must exist before the raw mkdir, which creates one level only.
    QVERIFY(QDir().mkpath(f.Root() + "in"));
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    // Qt's own removal of the temporary folder passes over names that are not UTF-8.
    const auto cleanUp = qScopeGuard([&] { ClearDirectory(f.Root() + "in/"); });
    // Files are named Windows-1251 "Книга.fb2" at the top level and "Том.fb2" inside the raw-named
    // folder.
    writeRaw(in + ToCp1251(u"Книга.fb2"));
    writeRaw(folder + "/" + ToCp1251(u"Том.fb2"));
    // The same text in UTF-8 beside it: the Windows-1251 name is numbered, nothing is lost.
    writeRaw(folder + "/" + QByteArray("Том.fb2"));
    // DoProgress is on together with the row's settings; the totals are checked below.
    QVERIFY(f.Run(settings + "\nDoProgress=1"));

    // The log shows decoded UTF-8 names. One of the two "Том" books is numbered .1, so both reach
    // out/ under decoded names.
    const QString mismatch = f.LogMismatch(
        {"Книга.fb2: ok - @R@/out/Книга.fb2", "Том.fb2: ok - @R@/out/Том.fb2", "Том.1.fb2: ok - @R@/out/Том.1.fb2"});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // All three books are found while walking the folders and counted, including the one inside
    // the raw-named folder.
    QCOMPARE(RunState.TotalFiles, 3);
    QCOMPARE(RunState.ProcessedCount, 3);
    // Each output is found by its decoded UTF-8 name and reads as the book.
    for (const char* name : {"Книга.fb2", "Том.fb2", "Том.1.fb2"})
      QCOMPARE(BookBodyText(f.Root() + "out/" + QString::fromUtf8(name)), BookBodyText(book));
    // The raw inputs are checked by their raw names: they remain exactly when the run copies.
    QCOMPARE(::access((in + ToCp1251(u"Книга.fb2")).constData(), F_OK) == 0, inputsStay);
    QCOMPARE(::access((folder + "/" + ToCp1251(u"Том.fb2")).constData(), F_OK) == 0, inputsStay);
  }

  // An archive named in Windows-1251 inside such a folder: unpacked, and replaced by the
  // ZIP of what is left beside it.
  void windows1251ArchiveIsRepacked() {
    TRunFixture f(program_->Path());
    const QByteArray folder = QFile::encodeName(f.Root() + "in/") + ToCp1251(u"Папка");
    QVERIFY(QDir().mkpath(f.Root() + "in"));
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const auto cleanUp = qScopeGuard([&] { ClearDirectory(f.Root() + "in/"); });
    // The archive holds a book and a cover that is not a book, so something is left after the book
    // is taken out.
    const QByteArray zip = DescribedBytes("zip{a.fb2=" + Book(kValid) + "\tcover.jpg=text:JFIF}");
    const QByteArray archive = folder + "/" + ToCp1251(u"Архив.zip");
    // The archive's own name is raw Windows-1251 inside the raw-named folder.
    const int fd = ::open(archive.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, zip.constData(), size_t(zip.size())), ssize_t(zip.size()));
    ::close(fd);
    // DoDelInpFromArc=1 removes the book from the archive. The archive is then rebuilt from what
    // is left.
    QVERIFY(f.Run(kUnparsed + "DoDelInpFromArc=1"));
    // The archive line names the decoded path, and its entry's result line follows indented by two
    // blanks.
    const QString mismatch = f.LogMismatch({"Архив @R@/in/Папка/Архив.zip", "  a.fb2: ok - @R@/out/a.fb2"});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The raw-named archive is gone.
    QCOMPARE(::access(archive.constData(), F_OK), -1);
    // The rebuilt archive sits in the same raw folder, under the decoded name in UTF-8 with ".zip"
    // added once more.
    const QByteArray repacked = folder + "/" + QString("Архив.zip.zip").toUtf8();
    QCOMPARE(::access(repacked.constData(), F_OK), 0);
    QCOMPARE(f.Files().keys(), QStringList{"out/a.fb2"});  // nothing was made under the decoded folder name
  }

  void longInputNameKeepsItsExtension() {
    TRunFixture f(program_->Path());
    // 123 two-byte letters make 246 bytes; with ".fb2" the name is 250 bytes.
    const QString name = QString(123, QChar(0x44F)) + ".fb2";  // 250 bytes
    f.AddInputs({"in/" + name + "=" + Book(kValid)});
    // The unparsed mode without DoRenameUnicodeFileName keeps the input's name, so only the cut is
    // tested.
    QVERIFY(f.Run(kUnparsed + "DoRenameUnicodeFileName=0"));
    const QStringList files = f.Files().keys();
    QCOMPARE(files.size(), 1);
    // The part after "out/" is the written file name.
    const QString written = files.first().section('/', 1);
    QVERIFY(files.first().startsWith("out/"));
    QVERIFY(written.endsWith(".fb2"));
    // The name is cut to at most 240 bytes, extension included.
    QVERIFY(written.toUtf8().size() <= 240);
    // Dropping ".fb2" leaves a leading part of the input name: letters are cut from the end, never
    // changed.
    QVERIFY(name.startsWith(written.chopped(4)));
    // The bytes are unchanged.
    QCOMPARE(ReadFile(f.Root() + files.first()), DescribedBytes(Book(kValid)));
  }

  // A book the output folder refuses: one line that names the file once and says why,
  // and the book stays where it was. An output folder that refuses every book keeps the
  // run from starting (tst_rundriver); here the book's own folder, made by the rename
  // mask inside the output folder, refuses it.
  void failedWrites_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("blocker");  // how the book's folder refuses the book
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("line");  // @O@: the output folder
    QTest::addColumn<int>("code");
    // The #OFN mask level puts the book in a sub/ folder below out/, which the read-only rows then
    // lock.
    const QString inSub = QStringLiteral("DoRename=1\nRenameMask=sub\\#OFN\n");
    // A write refused for permissions gives code -24. Moved, copied and rewritten books all get
    // the same line.
    QTest::newRow("read-only folder, moved")
        << "read-only" << kValid << inSub << "!! не могу записать @O@sub/book.fb2: нет прав доступа" << -24;
    QTest::newRow("read-only folder, copied") << "read-only" << kValid << inSub + "DoDelInpFiles=0"
                                              << "!! не могу записать @O@sub/book.fb2: нет прав доступа" << -24;
    QTest::newRow("read-only folder, rewritten")
        << "read-only" << kUpperUtf8 << inSub << "!! не могу записать @O@sub/book.fb2: нет прав доступа" << -24;
    // A packed write fails in the archiver with code 13. '*' covers whatever the line adds after
    // the archive path.
    QTest::newRow("read-only folder, packed")
        << "read-only" << kValid << inSub + "OutFileMode=1"
        << "!! Ошибка архивации! не могу записать архив: @O@sub/book.fb2.zip*" << 13;
    // In the too-long rows OutDir itself is the long folder, so no mask is needed.
    QTest::newRow("path too long, moved")
        << "too long" << kValid << QString() << "!! не могу записать @O@book.fb2: слишком длинное имя или путь" << -24;
    QTest::newRow("path too long, rewritten") << "too long" << kUpperUtf8 << QString()
                                              << "!! не могу записать @O@book.fb2: слишком длинное имя или путь" << -24;
    QTest::newRow("path too long, packed") << "too long" << kValid << "OutFileMode=1"
                                           << "!! Ошибка архивации! не могу записать архив: @O@book.fb2.zip*" << 13;
  }
  void failedWrites() {
    QFETCH(QString, blocker);
    QFETCH(QString, book);
    QFETCH(QString, settings);
    QFETCH(QString, line);
    QFETCH(int, code);
    TRunFixture f(program_->Path());
    f.AddInputs({"in/book.fb2=" + Book(book)});
    // A path of 4088 characters is still a folder; a file name in it is too long.
    const QString outDir = blocker == "too long" ? FolderOfLength(f.Root() + "out/", 4088) : f.Root() + "out/";
    // The folder that must stay empty afterwards: sub/ for the locked rows, and the output folder
    // otherwise.
    const QString target = blocker == "read-only" ? outDir + "sub/" : outDir;
    QVERIFY(QDir().mkpath(target));
    // An optional, so the attribute is set only for the read-only rows and only while the test
    // runs. A machine that cannot set it skips the row.
    std::optional<TImmutableFolder> readOnly;
    if (blocker == "read-only" && !readOnly.emplace(target).IsSet())
      QSKIP("the immutable attribute cannot be set here");
    // The OutDir line is added after the row's settings and points the output at the chosen
    // folder.
    QVERIFY(f.Run(settings + "\nOutDir=" + outDir));
    // A run that could place no book fails and says so.
    const QString mismatch = f.LogMismatch(
        {line.replace("@O@", outDir), "!! Ни одна книга не записана (ошибок записи: 1), книги остались на месте"});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The run is reported as failed because it placed no book.
    QCOMPARE(f.Start(), TRunStart::Failed);
    // Codes are kept per input path; the row gives the one expected for the write.
    QCOMPARE(f.UI().codes.value(f.Root() + "in/book.fb2"), code);
    QCOMPARE(RunState.ProcessedCount, 0);
    // The input is untouched and nothing, not even a part, is left in the output folder.
    QCOMPARE(f.Files().keys(), QStringList{"in/book.fb2"});
    QCOMPARE(ReadFile(f.Root() + "in/book.fb2"), DescribedBytes(Book(book)));
    // Hidden entries are listed too, so a partly written temporary file would show here.
    QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  }

  // A full disk is named as such, whichever way the book was to be written.
  void fullDisk_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("line");  // the start of the error line; @O@: the output folder
    QTest::addColumn<int>("code");
    // Only the start of the error line is fixed; its reason is checked separately.
    QTest::newRow("rewritten") << kUpperUtf8 << QString() << "!! не могу записать @O@book.fb2: " << -24;
    // The disk is a separate file system, so moving the unchanged book becomes a copy that fails
    // while writing.
    QTest::newRow("copied from another file system")
        << kValid << QString() << "!! не могу записать @O@book.fb2: " << -24;
    QTest::newRow("packed") << kValid << "OutFileMode=1"
                            << "!! Ошибка архивации! не могу записать архив: @O@book.fb2.zip" << 13;
  }
  void fullDisk() {
    QFETCH(QString, book);
    QFETCH(QString, settings);
    QFETCH(QString, line);
    QFETCH(int, code);
    // A small file system of 256 KiB to be filled completely.
    TSmallFileSystem disk(256 * 1024);
    if (!disk.IsMounted()) QSKIP("a file system cannot be mounted here");
    // After Fill, no book can be written.
    QVERIFY(disk.Fill());
    TRunFixture f(program_->Path());
    f.AddInputs({"in/book.fb2=" + Book(book)});
    // OutDir is the disk's path, with no folders below it.
    QVERIFY(f.Run(settings + "\nOutDir=" + disk.Path()));
    const QString start = line.replace("@O@", disk.Path());
    // Book lines starting with the row's text, escaped and anchored; there must be exactly one.
    const QStringList lines = f.BookLines().filter(QRegularExpression("^" + QRegularExpression::escape(start)));
    QVERIFY2(lines.size() == 1, qPrintable(f.Core().Log().Lines().join('\n')));
    // The reason must name the full disk rather than a general write failure.
    QVERIFY2(lines.first().contains("нет места на диске"), qPrintable(lines.first()));
    QCOMPARE(f.UI().codes.value(f.Root() + "in/book.fb2"), code);
    QCOMPARE(f.Files().keys(), QStringList{"in/book.fb2"});
    // Nothing visible is left on the disk: the listing has no QDir::Hidden, so this checks the
    // named output only.
    QCOMPARE(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  // A disk that fills up in the middle of a book, whichever way the book is written:
  // the run stops at that book and fails, no part of any book is left on the disk, and
  // every input, the book in hand and those after it, stays as it was.
  void diskFullMidBookStopsTheRun_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("settings");
    QTest::newRow("rewritten") << QString();
    QTest::newRow("copied unchanged") << kUnparsed;
    QTest::newRow("rewritten, packed") << "OutFileMode=1";
    QTest::newRow("unchanged, packed") << kUnparsed + "OutFileMode=1";
  }
  void diskFullMidBookStopsTheRun() {
    QFETCH(QString, settings);
    // 512 KiB in total; the filler below leaves 32 KiB of it, minus the file system's own use.
    constexpr qint64 kDisk = 512 * 1024;
    TSmallFileSystem disk(kDisk);
    if (!disk.IsMounted()) QSKIP("a file system cannot be mounted here");
    // Every destination folder is on the small disk, so whichever fate a book gets, its write
    // meets the full disk.
    const QStringList folders{"out", "invalid", "warn", "trash", "other"};
    for (const QString& folder : folders) QVERIFY(QDir().mkpath(disk.Path() + folder));
    WriteFile(disk.Path() + "filler", QByteArray(kDisk - 32 * 1024, 'x'));
    TRunFixture f(program_->Path());
    // Three corpus books, so there are inputs after the one that fails.
    const QStringList books{"coolreader_example.fb2", "fb2parser_test.fb2", "onlyoffice_test1.fb2"};
    for (const QString& book : books) f.AddInputs({"in/" + book + "=" + Book(book)});
    // A snapshot of every input, compared byte for byte after the run.
    const QMap<QString, QByteArray> before = f.Files();
    QVERIFY(f.Run(settings + "\nOutDir=" + disk.Path() + "out/\nOutDirNotValid=" + disk.Path() +
                  "invalid/\nOutDirWarning=" + disk.Path() + "warn/\nOutDirTrash=" + disk.Path() +
                  "trash/\nPathForOtherLangsFiles=" + disk.Path() + "other/"));
    // Joined only to show in a failure message.
    const QString log = f.Core().Log().Lines().join('\n');
    QCOMPARE(f.Start(), TRunStart::Failed);
    // The run stops with exactly one line saying so.
    QCOMPARE(f.Core().Log().Lines().filter(QRegularExpression("^!! Нет места на диске: обработка остановлена")).size(),
             1);
    // At least one book line names the full disk as its reason.
    QVERIFY2(!f.BookLines().filter(QRegularExpression("^!! .*нет места на диске")).isEmpty(), qPrintable(log));
    QCOMPARE(RunState.ProcessedCount, 0);
    // Every input is unchanged, both the failing book and the ones after it.
    QCOMPARE(f.Files(), before);
    // A recursive walk that includes hidden files, so no part of any book can escape the check.
    QDirIterator left(disk.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (left.hasNext()) files << left.next().mid(disk.Path().size());
    QCOMPARE(files, QStringList{"filler"});
  }

  // Failures after the output was written are warnings: the output stays. An input is
  // deleted once its output is on disk, when the group of outputs is synced after the
  // book: its failure is logged then and is no error code of the book.
  void backupAndDeleteFailures_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("frozen");  // the folder made unwritable
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("files");
    // A backup that cannot be written only warns; the book is still placed, with code 0.
    QTest::newRow("backup cannot be written")
        << "backup" << kUpperUtf8 << "DoBackup=1"
        << QStringList{"! не могу записать бекап @R@/backup/book.fb2", "book.fb2: ok - @R@/out/book.fb2"} << 0
        << QStringList{"out/book.fb2"};
    // An input that cannot be deleted stays beside its rewritten output, with code 0.
    QTest::newRow("input cannot be deleted")
        << "in" << kUpperUtf8 << QString()
        << QStringList{"! не могу удалить @R@/in/book.fb2", "book.fb2: ok - @R@/out/book.fb2"} << 0
        << QStringList{"in/book.fb2=" + Book(kUpperUtf8), "out/book.fb2"};
    // The same holds when the output is packed.
    QTest::newRow("input cannot be deleted, packed")
        << "in" << kUpperUtf8 << "OutFileMode=1"
        << QStringList{"! не могу удалить @R@/in/book.fb2", "book.fb2: ok - @R@/out/book.fb2.zip"} << 0
        << QStringList{"in/book.fb2=" + Book(kUpperUtf8), "out/book.fb2.zip", "out/book.fb2.zip!/book.fb2"};
    // An unchanged book is moved: the failing step is removing the input, not the write.
    QTest::newRow("unchanged input cannot be removed")
        << "in" << kValid << QString()
        << QStringList{"! не могу удалить @R@/in/book.fb2", "book.fb2: ok - @R@/out/book.fb2"} << 0
        << QStringList{"in/book.fb2=" + Book(kValid), "out/book.fb2=" + Book(kValid)};
  }
  void backupAndDeleteFailures() {
    QFETCH(QString, frozen);
    QFETCH(QString, book);
    QFETCH(QString, settings);
    QFETCH(QStringList, log);
    QFETCH(int, code);
    QFETCH(QStringList, files);
    TRunFixture f(program_->Path());
    f.AddInputs({"in/book.fb2=" + Book(book)});
    // Locks the row's folder before the run: backup/ or in/.
    TImmutableFolder readOnly(f.Root() + frozen);
    // Rows are skipped where the attribute cannot be set.
    if (!readOnly.IsSet()) QSKIP("the immutable attribute cannot be set here");
    QVERIFY(f.Run(settings));
    const QString mismatch = f.LogMismatch(log);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The warning never turns into an error code for the book.
    QCOMPARE(f.UI().codes.value(f.Root() + "in/book.fb2"), code);
    // The book counts as processed although a later step failed.
    QCOMPARE(RunState.ProcessedCount, 1);
    const QString filesMismatch = f.FilesMismatch(files);
    QVERIFY2(filesMismatch.isEmpty(), qPrintable(filesMismatch));
  }
};

// A test main without a GUI application, as no test opens a window.
QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
