// The content search over corpus books: a table of expressions with the set of books each
// finds (tag paths, attributes, negation, OR mode, lower case, whole text, a book inside
// an archive), delivery plain and as ZIP, moving with repacking of an archive, patterns
// that do not compile, a pattern that backtracks without end on a large book, and the run
// options left as they were.

#include "CorpusBooks.h"
#include "RunFixture.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "search/ContentSearch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;
using namespace shelvix::test::corpus;

namespace {

const QString kChurchill = QStringLiteral("fb2rs_minimal.fb2");  // last name Черчилль, annotation, cover l:href
const QString kPushkin = QStringLiteral("fb3convert_142286_gibelpush.fb2");  // "Пушкин" in title and text
const QString kKarenina = QStringLiteral("fbreaderj_karenina.fb2");          // windows-1251, no description
const QString kRegexBook = QStringLiteral("fbe-next_regex-regression.fb2");  // windows-1251, last name Test

// The input tree of every row: six books, a broken one, a ZIP with a book and a text, and
// two archives that cannot be unpacked (kept as they are).
QStringList SearchInputs() {
  return {"in/" + kValid + "=" + Book(kValid),
          "in/" + kValid2 + "=" + Book(kValid2),
          "in/" + kChurchill + "=" + Book(kChurchill),
          "in/sub/" + kRegexBook + "=" + Book(kRegexBook),
          "in/sub/" + kPushkin + "=" + Book(kPushkin),
          "in/" + kKarenina + "=" + Book(kKarenina),
          "in/" + kBroken + "=" + Book(kBroken),
          "in/packed.zip=zip{pz.fb2=" + Book(kPushkin) + "\tnotes.txt=text:Пушкин}",
          "in/sub/truncated.zip=arc:truncated.zip",
          "in/encrypted.zip=arc:encrypted.zip"};
}

// A program run in a test: the fixture's folders, a core started with a run profile.
struct TSearchRun {
  TRunFixture fixture;
  std::unique_ptr<TShelvixCore> core;
  bool started = false;

  TSearchRun(const QString& program, const QStringList& inputs, const QString& settings = QString())
      : fixture(program) {
    fixture.AddInputs(inputs);
    const QString profile = fixture.Root() + QStringLiteral("profile.ini");
    WriteRunProfile(profile, fixture.Root(), settings);
    core = std::make_unique<TShelvixCore>(program, fixture.UI());
    started = core->Startup({QStringLiteral("/I=") + profile});
  }
  TMySearchSettings Search(const QStringList& expressions, const QString& options) const {
    TMySearchSettings s;
    s.InDir = fixture.Root() + QStringLiteral("in/");
    s.OutDir = fixture.Root() + QStringLiteral("found/");
    s.Expressions = expressions;
    for (const QString& o : options.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString key = o.section(QLatin1Char('='), 0, 0);
      const bool on = o.section(QLatin1Char('='), 1) == QLatin1String("1");
      if (key == QLatin1String("DoLowerCase")) s.DoLowerCase = on;
      else if (key == QLatin1String("DoOrMode")) s.DoOrMode = on;
      else if (key == QLatin1String("DoDelInpFiles")) s.DoDelInpFiles = on;
      else if (key == QLatin1String("DoDelInpFromArc")) s.DoDelInpFromArc = on;
      else if (key == QLatin1String("DoSubDir")) s.DoSubDir = on;
      else if (key == QLatin1String("OutFileMode")) s.OutFileMode = on ? 1 : 0;
    }
    QDir().mkpath(s.OutDir);
    return s;
  }
  QStringList LinesWith(const QString& part) const {
    QStringList lines;
    for (const QString& line : core->Log().Lines())
      if (line.contains(part)) lines << line;
    return lines;
  }
};

// The files directly in a folder, sorted.
QStringList FileNames(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
  return names;
}

}  // namespace

class TestContentSearch : public QObject {
  Q_OBJECT
  std::unique_ptr<TSharedProgramFolder> program_;

 private Q_SLOTS:
  void initTestCase() { program_ = std::make_unique<TSharedProgramFolder>(); }

  void foundSets_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QStringList>("expressions");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("found");
    const QString lastName = QStringLiteral("description\\title-info\\author\\last-name=");
    const QString annotation = QStringLiteral("description\\title-info\\annotation=");
    const QStringList all = {kValid, kValid2, kChurchill, kRegexBook, kPushkin, kKarenina, "pz.fb2"};

    QTest::newRow("tag path") << QStringList{lastName + "^Смирнов"} << "DoLowerCase=0" << QStringList{kValid};
    QStringList notSmirnov = all;
    notSmirnov.removeOne(kValid);
    QTest::newRow("negated tag path: every other readable book, archives too")
        << QStringList{"!" + lastName + "^Смирнов"} << "DoLowerCase=0" << notSmirnov;
    QTest::newRow("windows-1251 book") << QStringList{lastName + "^Test$"} << "DoLowerCase=0"
                                       << QStringList{kRegexBook};
    // Patterns written for the line ends as CR LF keep working.
    QTest::newRow("CR before the line end")
        << QStringList{lastName + "^Test\\r$"} << "DoLowerCase=0" << QStringList{kRegexBook};
    QTest::newRow("whole text, book in a ZIP")
        << QStringList{"=Пушкин"} << "DoLowerCase=0" << QStringList{kPushkin, "pz.fb2"};
    QTest::newRow("lower case: lower-case pattern matches")
        << QStringList{"=пушкин"} << "DoLowerCase=1" << QStringList{kPushkin, "pz.fb2"};
    QTest::newRow("lower case: the pattern is not lower-cased")
        << QStringList{"=Пушкин"} << "DoLowerCase=1" << QStringList{};
    QTest::newRow("lower case on a tag") << QStringList{"description\\title-info\\book-title=^вторая мировая"}
                                         << "DoLowerCase=1" << QStringList{kChurchill};
    QTest::newRow("tag exists (empty pattern)") << QStringList{annotation} << "DoLowerCase=0"
                                                << QStringList{kValid, kChurchill, kRegexBook, kPushkin, "pz.fb2"};
    QTest::newRow("prefixed attribute with value")
        << QStringList{"description\\title-info\\coverpage\\image\\l:href=^#cover\\.png$"} << "DoLowerCase=0"
        << QStringList{kValid2};
    QTest::newRow("attribute exists") << QStringList{"description\\title-info\\coverpage\\image\\l:href="}
                                      << "DoLowerCase=0" << QStringList{kValid2, kChurchill};
    QTest::newRow("attribute of a repeated element") << QStringList{"description\\title-info\\genre\\match=^100$"}
                                                     << "DoLowerCase=0" << QStringList{kValid, kRegexBook};
    QTest::newRow("names are exact: no prefix, no match")
        << QStringList{"description\\title-info\\coverpage\\image\\href="} << "DoLowerCase=0" << QStringList{};
    QTest::newRow("and mode: both") << QStringList{annotation, lastName + "^Черчилль"} << "DoLowerCase=0"
                                    << QStringList{kChurchill};
    QTest::newRow("and mode with a negation") << QStringList{annotation, "!" + lastName + "^Черчилль"}
                                              << "DoLowerCase=0" << QStringList{kValid, kRegexBook, kPushkin, "pz.fb2"};
    QTest::newRow("or mode: either") << QStringList{lastName + "^Смирнов", lastName + "^Черчилль"}
                                     << "DoLowerCase=0 DoOrMode=1" << QStringList{kValid, kChurchill};
    QTest::newRow("Unicode properties: \\p{Cyrillic} and \\w")
        << QStringList{"description\\title-info\\book-title=^\\p{Cyrillic}+\\s\\w+"} << "DoLowerCase=0"
        << QStringList{kChurchill, kRegexBook, kPushkin, "pz.fb2"};
    QTest::newRow("expression without = is skipped")
        << QStringList{"description", lastName + "^Test\\s*$"} << "DoLowerCase=0" << QStringList{kRegexBook};
    QTest::newRow("without subfolders") << QStringList{annotation} << "DoLowerCase=0 DoSubDir=0"
                                        << QStringList{kValid, kChurchill, "pz.fb2"};
  }

  void foundSets() {
    QFETCH(QStringList, expressions);
    QFETCH(QString, options);
    QFETCH(QStringList, found);
    TSearchRun run(program_->Path(), SearchInputs());
    QVERIFY(run.started);
    const auto inputsBefore = FilesWithArchives(run.fixture.Root() + QStringLiteral("in"));
    const TMySettings before = MySettings;
    const TMySearchSettings search = run.Search(expressions, options);
    QVERIFY(run.core->GoCond(search));

    found.sort();
    QVERIFY2(FileNames(search.OutDir) == found, qPrintable(run.core->Log().Lines().join('\n')));
    // Every delivered book is the input's bytes, and has its log line.
    for (const QString& name : found) {
      const QString listed = run.LinesWith(name + QStringLiteral(": найден - ") + search.OutDir + name).join('\n');
      QVERIFY2(!listed.isEmpty(), qPrintable(run.core->Log().Lines().join('\n')));
    }
    QCOMPARE(run.LinesWith(QStringLiteral(": найден - ")).size(), found.size());
    QCOMPARE(run.core->Log().Lines().last(), QStringLiteral("Найдено fb2 файлов - ") + QString::number(found.size()));
    // Copying touches no input; the run options are back.
    QCOMPARE(FilesWithArchives(run.fixture.Root() + QStringLiteral("in")), inputsBefore);
    QVERIFY(MySettings == before);
    QVERIFY(!RunState.InProcess);
  }

  // What an element's text is: its text pieces as lines, the white space between child
  // elements left out; "^" and "$" match at each line. The corpus book of Толстой lays its
  // author out indented; the small books are written here.
  void elementText_data() {
    QTest::addColumn<QStringList>("expressions");
    QTest::addColumn<QStringList>("found");
    const QString author = QStringLiteral("description\\title-info\\author");
    QTest::newRow("last name anchored at both ends")
        << QStringList{author + "\\last-name=^Толстой$"} << QStringList{"example.fb2", "indented.fb2"};
    QTest::newRow("parent element anchored at its first child")
        << QStringList{author + "=^Лев"} << QStringList{"example.fb2", "indented.fb2"};
    QTest::newRow("a line in the middle of a parent's text")
        << QStringList{author + "=^Николаевич$"} << QStringList{"example.fb2", "indented.fb2"};
    QTest::newRow("parent element anchored at its last child")
        << QStringList{author + "=Толстой$"} << QStringList{"example.fb2", "indented.fb2", "tight.fb2"};
    QTest::newRow("no line of white space alone") << QStringList{author + "=^\\s*$"} << QStringList{};
    QTest::newRow("start and end of the whole text stay \\A and \\z")
        << QStringList{author + "=\\AЛев"} << QStringList{"example.fb2", "indented.fb2"};
    QTest::newRow("whole text: a paragraph as a line")
        << QStringList{"=^Вторая строка$"} << QStringList{"indented.fb2"};
    QTest::newRow("whole text: a line ends at a line break inside a piece")
        << QStringList{"=^первая часть$"} << QStringList{"indented.fb2"};
  }
  void elementText() {
    QFETCH(QStringList, expressions);
    QFETCH(QStringList, found);
    const QString example = QStringLiteral("coolreader_example.fb2");
    if (!QFileInfo::exists(CorpusBooksDir() + example)) QSKIP("the corpus book of Толстой is missing");
    const QString head = QStringLiteral(
        "text:<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><description>"
        "<title-info>\n    ");
    const QString indented =
        head +
        "<author>\n      <first-name>Лев</first-name>\n      <middle-name>Николаевич</middle-name>\n"
        "      <last-name>Толстой</last-name>\n    </author>\n  </title-info></description>\n"
        "<body><section>\n  <p>Первая строка</p>\n  <p>Вторая строка</p>\n  <p>первая часть\nвторая часть</p>"
        "</section></body></FictionBook>";
    const QString tight = head +
                          "<author><first-name>Алексей</first-name><last-name>Толстой-Младший Толстой</last-name>"
                          "</author></title-info></description><body><p>Вторая строка, дальше</p></body>"
                          "</FictionBook>";
    TSearchRun run(program_->Path(),
                   {"in/example.fb2=" + Book(example), "in/indented.fb2=" + indented, "in/tight.fb2=" + tight});
    QVERIFY(run.started);
    const TMySearchSettings search = run.Search(expressions, "DoLowerCase=0");
    QVERIFY(run.core->GoCond(search));
    found.sort();
    QVERIFY2(FileNames(search.OutDir) == found, qPrintable(run.core->Log().Lines().join('\n')));
  }

  // A book the strict parse refuses for a usual markup fault is searched repaired in
  // memory: found and delivered as the bytes it has, never written repaired, and no
  // repair is logged; with repairing off it is not read at all.
  void repairedBooksAreSearchedInMemory_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("found");
    QTest::newRow("repairing on") << QString() << true;
    QTest::newRow("repairing off") << "DoRepairMarkup=0" << false;
  }
  void repairedBooksAreSearchedInMemory() {
    QFETCH(QString, settings);
    QFETCH(bool, found);
    QByteArray damaged = DescribedBytes(Book(kValid2));
    QVERIFY(damaged.contains("l:href"));
    damaged.replace(" xmlns:l=\"http://www.w3.org/1999/xlink\"", "");
    TSearchRun run(program_->Path(), {"in/damaged.fb2=text:"}, settings);
    QVERIFY(run.started);
    WriteFile(run.fixture.Root() + "in/damaged.fb2", damaged);
    const TMySearchSettings search =
        run.Search({"description\\title-info\\coverpage\\image\\l:href=^#cover"}, "DoLowerCase=0");
    QVERIFY(run.core->GoCond(search));
    QCOMPARE(FileNames(search.OutDir), found ? QStringList{"damaged.fb2"} : QStringList{});
    if (found) QCOMPARE(ReadFile(search.OutDir + "damaged.fb2"), damaged);
    QCOMPARE(ReadFile(search.InDir + "damaged.fb2"), damaged);
    QVERIFY(run.LinesWith(QStringLiteral("исправлена разметка")).isEmpty());
  }

  void delivery() {
    SHELVIX_NEEDS_CORPUS();
    TSearchRun run(program_->Path(),
                   {"in/" + kValid + "=" + Book(kValid),
                    "in/mix.zip=zip{a.fb2=" + Book(kValid) + "\tb.fb2=" + Book(kValid2) + "\tnote.txt=text:note}"});
    QVERIFY(run.started);
    const QString smirnov = QStringLiteral("description\\title-info\\author\\last-name=^Смирнов");

    // As ZIP, copying: one archive per found book, holding the book under its own name.
    TMySearchSettings zip = run.Search({smirnov}, "DoLowerCase=0 OutFileMode=1");
    QVERIFY(run.core->GoCond(zip));
    auto files = FilesWithArchives(zip.OutDir);
    QCOMPARE(files.value(kValid + ".zip!/" + kValid), DescribedBytes(Book(kValid)));
    QVERIFY(files.contains("a.fb2.zip!/a.fb2"));
    QCOMPARE(files.size(), 4);
    QVERIFY(QFileInfo::exists(zip.InDir + kValid));

    // Moving with repacking: the found books leave, the archive keeps what was not found.
    TMySearchSettings move = run.Search({smirnov}, "DoLowerCase=0 DoDelInpFiles=1 DoDelInpFromArc=1");
    move.OutDir = run.fixture.Root() + QStringLiteral("moved/");
    QDir().mkpath(move.OutDir);
    QVERIFY(run.core->GoCond(move));
    QCOMPARE(FileNames(move.OutDir), (QStringList{"a.fb2", kValid}));
    const auto in = FilesWithArchives(move.InDir);
    QVERIFY2(!in.contains(kValid), qPrintable(in.keys().join('\n')));
    QVERIFY2(in.contains("mix.zip.zip!/b.fb2") && in.contains("mix.zip.zip!/note.txt") &&
                 !in.contains("mix.zip.zip!/a.fb2") && !in.contains("mix.zip"),
             qPrintable(in.keys().join('\n')));
    QCOMPARE(run.LinesWith(QStringLiteral("  a.fb2: найден - ") + move.OutDir + QStringLiteral("a.fb2")).size(), 1);
  }

  // A search started again after a kill finds its books delivered already (the kill came
  // after the delivery, before the input was deleted): they are not delivered a second
  // time under a numbered name, and the inputs go.
  void deliveredAlreadyIsNotDeliveredAgain_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("plain") << "OutFileMode=0" << kValid;
    QTest::newRow("ZIP") << "OutFileMode=1" << kValid + ".zip";
  }
  void deliveredAlreadyIsNotDeliveredAgain() {
    QFETCH(QString, mode);
    QFETCH(QString, delivered);
    TSearchRun run(program_->Path(), {"in/" + kValid + "=" + Book(kValid)});
    QVERIFY(run.started);
    const QString smirnov = QStringLiteral("description\\title-info\\author\\last-name=^Смирнов");
    const TMySearchSettings copy = run.Search({smirnov}, "DoLowerCase=0 " + mode);
    QVERIFY(run.core->GoCond(copy));
    QCOMPARE(FileNames(copy.OutDir), QStringList{delivered});
    const QByteArray first = ReadFile(copy.OutDir + delivered);

    const TMySearchSettings move = run.Search({smirnov}, "DoLowerCase=0 DoDelInpFiles=1 " + mode);
    QVERIFY(run.core->GoCond(move));
    QCOMPARE(FileNames(move.OutDir), QStringList{delivered});
    QCOMPARE(ReadFile(move.OutDir + delivered), first);
    QCOMPARE(FileNames(move.InDir), QStringList());
    QCOMPARE(run.LinesWith(" уже есть в " + move.OutDir + delivered + ", повторно не записан").size(), 1);
  }

  // A disk that fills up while a found book is delivered: the search stops there, no
  // part of a delivery is left, and every input stays.
  void fullDiskStopsTheSearch_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("options");
    QTest::newRow("plain, moving") << "DoDelInpFiles=1 OutFileMode=0";
    QTest::newRow("ZIP, moving") << "DoDelInpFiles=1 OutFileMode=1";
  }
  void fullDiskStopsTheSearch() {
    QFETCH(QString, options);
    constexpr qint64 kDisk = 256 * 1024;
    TSmallFileSystem disk(kDisk);
    if (!disk.IsMounted()) QSKIP("a file system cannot be mounted here");
    WriteFile(disk.Path() + "filler", QByteArray(kDisk - 32 * 1024, 'x'));
    const QStringList books{"coolreader_example.fb2", "fb2parser_test.fb2"};
    TSearchRun run(program_->Path(), {"in/a.fb2=" + Book(books[0]), "in/b.fb2=" + Book(books[1])});
    QVERIFY(run.started);
    TMySearchSettings search = run.Search({"=."}, options);
    search.OutDir = disk.Path();
    QVERIFY(run.core->GoCond(search));
    QCOMPARE(run.LinesWith("Нет места на диске: обработка остановлена").size(), 1);
    QVERIFY(!run.core->RunFailure().isEmpty());
    QCOMPARE(ReadFile(search.InDir + "a.fb2"), DescribedBytes(Book(books[0])));
    QCOMPARE(ReadFile(search.InDir + "b.fb2"), DescribedBytes(Book(books[1])));
    QCOMPARE(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"filler"});
  }

  void nothingFound() {
    TSearchRun run(program_->Path(), SearchInputs());
    QVERIFY(run.started);
    const auto before = FilesWithArchives(run.fixture.Root());
    const TMySearchSettings search =
        run.Search({"description\\title-info\\author\\last-name=^Толстой"}, "DoLowerCase=0 DoDelInpFiles=1");
    QVERIFY(run.core->GoCond(search));
    QCOMPARE(run.core->Log().Lines().last(), QStringLiteral("Найдено fb2 файлов - 0"));
    QCOMPARE(FilesWithArchives(run.fixture.Root()), before);
    // The archives that cannot be unpacked say so and stay.
    for (const QString& name : {QStringLiteral("truncated.zip"), QStringLiteral("encrypted.zip")}) {
      const QStringList errors = run.LinesWith(name).filter(QRegularExpression(QStringLiteral("^\\s*!")));
      QVERIFY2(!errors.isEmpty(), qPrintable(run.core->Log().Lines().join('\n')));
    }
  }

  void badPatterns_data() {
    QTest::addColumn<QString>("expression");
    QTest::newRow("unclosed group") << "description=(abc";
    QTest::newRow("bad class") << "=[z-a]";
    QTest::newRow("unknown property") << "=\\p{NoSuchScript}";
  }
  void badPatterns() {
    QFETCH(QString, expression);
    TSearchRun run(program_->Path(), SearchInputs());
    QVERIFY(run.started);
    const TMySearchSettings search = run.Search({expression}, QString());
    QVERIFY(!run.core->GoCond(search));
    const QStringList shown = run.fixture.UI().messages.filter(QStringLiteral("Ошибка в регулярном выражении "));
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().startsWith(QStringLiteral("Ошибка в регулярном выражении ") + expression + " : "));
    QCOMPARE(run.LinesWith(QStringLiteral("!! Ошибка в регулярном выражении ") + expression).size(), 1);
    QVERIFY(!TContentSearch::CheckPattern(expression.section(QLatin1Char('='), 1)).isEmpty());
    QVERIFY(FileNames(search.OutDir).isEmpty());
    QVERIFY(!RunState.InProcess);
  }

  // A pattern that backtracks without end, on a book of about 20 MB: the matcher gives up
  // on that book with a log line, the search goes on and finds the next book.
  void runawayPattern() {
    QByteArray big = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook><body>";
    const QByteArray para = "<p>" + QByteArray(40, 'a') + "b!</p>\n";
    while (big.size() < 20 * 1024 * 1024) big += para;
    big += "</body></FictionBook>\n";
    TSearchRun run(program_->Path(),
                   {"in/b_small.fb2=text:<FictionBook><body><p>" + QString(40, 'a') + "!</p></body></FictionBook>"});
    QVERIFY(run.started);
    {
      QFile f(run.fixture.Root() + QStringLiteral("in/a_big.fb2"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(big), big.size());
    }
    const TMySearchSettings search = run.Search({"body\\p=^(a|aa)+!"}, QString());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(run.core->GoCond(search));
    QVERIFY2(timer.elapsed() < 60'000, qPrintable(QString::number(timer.elapsed())));
    const QStringList limitLines = run.LinesWith(QStringLiteral("превысил предел поиска"));
    QVERIFY2(limitLines.size() == 1, qPrintable(limitLines.join('\n')));
    QVERIFY(limitLines.first().startsWith(QStringLiteral("! a_big.fb2: шаблон ^(a|aa)+!")));
    QCOMPARE(FileNames(search.OutDir), QStringList{"b_small.fb2"});
  }

  // A pattern the engine gives up on at once: a recursion that comes back to the same
  // place. The book with a place to try it is skipped with the limit's line (not counted
  // as "not found", which the negation would turn into found); the other book is found.
  void patternTheEngineGivesUpOn_data() {
    QTest::addColumn<QString>("expression");
    QTest::newRow("whole text") << "!=(?R)?a";
    QTest::newRow("paragraphs") << "!body\\p=(?R)?a";
  }
  void patternTheEngineGivesUpOn() {
    QFETCH(QString, expression);
    TSearchRun run(program_->Path(), {"in/a_book.fb2=text:<FictionBook><body><p>a</p></body></FictionBook>",
                                      "in/b_book.fb2=text:<FictionBook><body><p>b</p></body></FictionBook>"});
    QVERIFY(run.started);
    const TMySearchSettings search = run.Search({expression}, QString());
    QVERIFY(run.core->GoCond(search));
    QCOMPARE(run.LinesWith(QStringLiteral("превысил предел поиска")),
             QStringList{QStringLiteral("! a_book.fb2: шаблон (?R)?a превысил предел поиска, книга пропущена")});
    QCOMPARE(FileNames(search.OutDir), QStringList{"b_book.fb2"});
  }

  // The dialog's rule for the rows that are stored.
  void storedConditions_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("stored");
    QTest::newRow("both blank") << " "
                                << "  " << false;
    QTest::newRow("negation alone") << " ! "
                                    << " " << false;
    QTest::newRow("tag alone") << "description\\title-info\\annotation"
                               << "" << true;
    QTest::newRow("pattern alone") << ""
                                   << "Пушкин" << true;
    QTest::newRow("negated tag alone") << "!description"
                                       << "" << true;
  }
  void storedConditions() {
    QFETCH(QString, tag);
    QFETCH(QString, pattern);
    QFETCH(bool, stored);
    QCOMPARE(TContentSearch::IsStoredCondition(tag, pattern), stored);
  }
};

QTEST_GUILESS_MAIN(TestContentSearch)
#include "tst_contentsearch.moc"
