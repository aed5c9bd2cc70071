// New file names from the rename mask.

#include "TestPaths.h"
#include "base/Settings.h"
#include "editor/EditorState.h"
#include "naming/FileNameBuilder.h"
#include "xml/XmlDocument.h"

#include <QMap>
#include <QtTest>

using namespace shelvix;

namespace {

// One book's description, fed to BookXml; the defaults give a title, a series numbered 1, a genre
// code, and a year, so a test sets only the fields it varies.
struct TBook {
  QStringList authors;  // "first|middle|last" or "nick:xxx"
  QString title = QStringLiteral("Война и мир. Том 1");
  // A null series, which rows get by passing QString(), makes BookXml leave out the sequence
  // element. An empty but non-null series would still write it.
  QString series = QStringLiteral("Война и мир");
  QString seriesNumber = QStringLiteral("1");
  QString genre = QStringLiteral("prose_classic");
  QString year = QStringLiteral("1869");
};

// Qt's toHtmlEscaped turns &, <, > and " into entities, so a value can sit in element text and in
// the double-quoted name attribute.
QString Escape(const QString& text) { return text.toHtmlEscaped(); }

// Builds a minimal FictionBook 2.0 document. Its title-info holds genre, authors, book-title,
// date, lang and the optional sequence in that order, and its body is one paragraph.
QString BookXml(const TBook& b) {
  QString authors;
  for (const QString& a : b.authors) {
    // mid(5) cuts off the five-character "nick:" prefix; such an author gets only a nickname
    // element.
    if (a.startsWith("nick:")) {
      authors += "<author><nickname>" + Escape(a.mid(5)) + "</nickname></author>";
      continue;
    }
    // Any other entry must hold two "|" so that p[0], p[1] and p[2] exist; "Илья||Ильф" gives an
    // empty middle name.
    const QStringList p = a.split('|');
    authors += "<author><first-name>" + Escape(p[0]) + "</first-name><middle-name>" + Escape(p[1]) +
               "</middle-name><last-name>" + Escape(p[2]) + "</last-name></author>";
  }
  QString sequence;
  if (!b.series.isNull()) {
    sequence = "<sequence name=\"" + Escape(b.series) + "\"";
    // An empty number leaves the attribute out, which seriesWithoutNumber relies on.
    if (!b.seriesNumber.isEmpty()) sequence += " number=\"" + b.seriesNumber + "\"";
    sequence += "/>";
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
         "<genre>" +
         b.genre + "</genre>" + authors + "<book-title>" + Escape(b.title) +
         "</book-title>"
         "<date>" +
         b.year + "</date><lang>ru</lang>" + sequence +
         "</title-info></description>"
         "<body><section><p>text</p></section></body></FictionBook>";
}

// The first|middle|last author that most tests use.
const QString kTolstoy = QStringLiteral("Лев|Николаевич|Толстой");

}  // namespace

// Every test loads a book into the shared document and editor, sets the global MySettings, and
// asks GetFb2FileName for the new name.
class TestFileNameBuilder : public QObject {
  Q_OBJECT

  TXmlDocument doc;
  // Made once in initTestCase, where its genre list is loaded, and reused by every test.
  std::unique_ptr<TEditorState> editor;

  // Runs one book through the builder: parse the XML, reload the editor's book data, set the input
  // file and output folder, put the mask into the global settings, and build. The fixed input name
  // is what #OFN yields, and outDir counts against the name's length budget.
  QString Build(const TBook& book, const QString& mask, bool* susp = nullptr,
                const QString& outDir = QStringLiteral("/out/")) {
    doc.LoadFromXml(BookXml(book));
    // The same editor serves every test, so the previous book's data is emptied before loading.
    editor->fb2Data.ClearData();
    editor->fb2Data.LoadData(&doc);
    editor->locFName = QStringLiteral("/in/tolstoy_wp1.fb2");
    editor->locOutDir = outDir;
    MySettings.RenameMask = mask;
    // A local flag gives GetFb2FileName somewhere to write when the caller passes no pointer.
    bool s = false;
    const QString name = GetFb2FileName(*editor, s);
    if (susp) *susp = s;
    return name;
  }

 private Q_SLOTS:
  void initTestCase() {
    editor = std::make_unique<TEditorState>();
    // This list backs the #GEG and #GEN tokens and the unknown-genre test.
    QVERIFY(editor->GenreList.LoadFromFile(test::ProgramDir() + "genres.rus.txt"));
  }
  void init() {
    // Qt runs init before each test function and each data row, so a setting that one test
    // changes, such as the code page or a length limit, never carries into the next.
    MySettings = TMySettings{};
    MySettings.DoRename = true;
    MySettings.DoRenameExtendedMode = false;
  }

  void masks_data() {
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    const QStringList tolstoy{kTolstoy};
    const QString wp = "Война и мир. Том 1";
    // An empty mask gives the default layout. The first letter of the last name, "last first", and
    // the series become folders, then come the full name, "(series # number)" and the title.
    QTest::newRow("default mask")
        << tolstoy << wp << "Война и мир"
        << ""
        << "Т\\Толстой Лев\\Война и мир\\Толстой Лев Николаевич - (Война и мир # 1) Война и мир. Том 1.fb2";
    // #A1I gives the last name with initials, "Л. Н." here, and #LAN gives the book's lang
    // element.
    QTest::newRow("initials and language") << tolstoy << wp << "Война и мир"
                                           << "#A1I - #BN [#LAN]"
                                           << "Толстой Л. Н. - Война и мир. Том 1 [ru].fb2";
    QTest::newRow("series number") << tolstoy << wp << "Война и мир"
                                   << "#SN #SNUM - #BN"
                                   << "Война и мир 1 - Война и мир. Том 1.fb2";
    // #OFN brings in the input file's name set by Build, and the result ends with a single ".fb2".
    QTest::newRow("input name") << tolstoy << wp << "Война и мир"
                                << "#A1_2\\#OFN"
                                << "Толстой Лев\\tolstoy_wp1.fb2";
    // Without a series the series folder disappears, and the two authors are joined by ", ".
    QTest::newRow("two authors, no series")
        << QStringList{"Илья||Ильф", "Евгений||Петров"} << "Двенадцать стульев" << QString() << ""
        << "И\\Ильф Илья, Петров Евгений\\Ильф Илья, Петров Евгений - Двенадцать стульев.fb2";
    // With more than two authors the first one stands with "и др.", and the mask's "|" becomes
    // "_". That trailing dot also serves as the extension's dot, giving "др.fb2", not "др..fb2".
    QTest::newRow("three authors") << QStringList{"Илья||Ильф", "Евгений||Петров", "A||B"} << "X" << QString()
                                   << "#AN|#A2"
                                   << "Ильф Илья и др._Ильф Илья и др.fb2";
    // Each author token falls back to "unknown", and #AF to its first letter "u".
    QTest::newRow("no author") << QStringList{} << "X" << QString() << "#AF #AN #A2 #A1_2 #A1I"
                               << "u unknown unknown unknown unknown.fb2";
    // A nickname alone fills every author form.
    QTest::newRow("nickname only") << QStringList{"nick:Козьма"} << "X" << QString() << "#AN #A2 #A1I"
                                   << "Козьма Козьма Козьма.fb2";
    // A lone "?" is dropped. In "?!" the question mark instead becomes "_" and the "!" stays.
    QTest::newRow("question mark dropped once") << tolstoy << "Кто виноват?" << QString() << "#BN"
                                                << "Кто виноват.fb2";
    QTest::newRow("question and exclamation") << tolstoy << "Что?!" << QString() << "#BN"
                                              << "Что_!.fb2";
    // Three trailing dots stay and the extension adds a fourth; two trailing dots are removed
    // together.
    QTest::newRow("three dots stay") << tolstoy << "И так далее..." << QString() << "#BN"
                                     << "И так далее....fb2";
    QTest::newRow("two dots go") << tolstoy << "Итак.." << QString() << "#BN"
                                 << "Итак.fb2";
    // Here the series text is "#BN" and the mask is "#SN"; the expected name is the title.
    QTest::newRow("value holding a token") << tolstoy << "Заглавие"
                                           << "#BN"
                                           << "#SN"
                                           << "Заглавие.fb2";
    // With no series, both #SN give nothing, and the backslashes that would open empty folders are
    // dropped.
    QTest::newRow("leading delimiters") << tolstoy << "T" << QString() << "#SN\\#SN\\#BN"
                                        << "T.fb2";
    // Both parts come from the genre list for "prose_classic": the group, then the name, with "|"
    // turned into "_".
    QTest::newRow("genre group and name") << tolstoy << "T" << QString() << "#GEG|#GEN"
                                          << "Проза_Классическая проза.fb2";
    QTest::newRow("year") << tolstoy << "T" << QString() << "#YEAR"
                          << "1869.fb2";
    // Only the mask's own backslashes make folders. A backslash inside a value becomes "_", as the
    // next row shows for an author.
    QTest::newRow("backslash in a title makes no folder") << tolstoy << "Он\\она" << QString() << "#A2\\#BN"
                                                          << "Толстой Лев\\Он_она.fb2";
    QTest::newRow("backslash in an author makes no folder")
        << QStringList{"Лев||Толстой\\Первый"} << "T" << QString() << "#A2\\#BN"
        << "Толстой_Первый Лев\\T.fb2";
    // Each "/" of the title becomes "_", so the value cannot reach another folder.
    QTest::newRow("hostile title keeps inside") << tolstoy << "../../etc/passwd" << QString() << "#BN"
                                                << ".._.._etc_passwd.fb2";
  }
  void masks() {
    QFETCH(QStringList, authors);
    QFETCH(QString, title);
    QFETCH(QString, series);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    TBook book;
    book.authors = authors;
    book.title = title;
    book.series = series;
    // Because the flag starts true, the check below passes only if the builder cleared it.
    bool susp = true;
    QCOMPARE(Build(book, mask, &susp), expected);
    QVERIFY(!susp);
  }

  // Names keep the letters of every script; only with the Windows-1251 choice do the
  // letters that code page lacks become "_".
  void fileNameCharacters_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("cp1251");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Polish") << "Ze szczęściem w ciuciubabkę" << false << "Ze szczęściem w ciuciubabkę.fb2";
    QTest::newRow("German") << "Über die Brücke" << false << "Über die Brücke.fb2";
    QTest::newRow("French") << "À propos de FBReader" << false << "À propos de FBReader.fb2";
    QTest::newRow("Chinese") << "漢字 title" << false << "漢字 title.fb2";
    // U+200B and U+200E are format characters and vanish; U+E000 is private use and turns into
    // "_".
    QTest::newRow("format characters dropped") << "Рас\u200Bсказ\u200E" << false << "Рассказ.fb2";
    QTest::newRow("private use") << "A\uE000B" << false << "A_B.fb2";
    // With the code-page choice, "ę" has no place in Windows-1251 and becomes "_", while Cyrillic
    // in the last row stays.
    QTest::newRow("Polish in Windows-1251")
        << "Ze szczęściem w ciuciubabkę" << true << "Ze szcz__ciem w ciuciubabk_.fb2";
    QTest::newRow("Chinese in Windows-1251") << "漢字 title" << true << "__ title.fb2";
    QTest::newRow("Russian in Windows-1251") << "Война и мир" << true << "Война и мир.fb2";
  }
  void fileNameCharacters() {
    QFETCH(QString, title);
    QFETCH(bool, cp1251);
    QFETCH(QString, expected);
    // init resets this before the next row.
    MySettings.DoFileNamesCp1251 = cp1251;
    TBook book;
    book.authors = QStringList{kTolstoy};
    book.title = title;
    bool susp = true;
    QCOMPARE(Build(book, "#BN", &susp), expected);
  }

  // #SNB wraps the series as " (Сага)" with a leading space. #SNUM with no number gives nothing,
  // so the mask's own brackets remain as "[]".
  void seriesWithoutNumber() {
    TBook book;
    book.authors = {kTolstoy};
    book.title = "T";
    book.series = "Сага";
    // The number is empty but non-null, so BookXml writes the sequence without its number
    // attribute.
    book.seriesNumber.clear();
    QCOMPARE(Build(book, "#BN#SNB[#SNUM]"), QString("T (Сага)[].fb2"));
  }

  // A code the genre list lacks makes both genre tokens empty, so the letters around them join as
  // "ab".
  void unknownGenreGivesNothing() {
    TBook book;
    book.authors = {kTolstoy};
    book.genre = "no_such_genre";
    QCOMPARE(Build(book, "a#GEG#GENb"), QString("ab.fb2"));
  }

  void seriesNotForRenamingIsSkipped() {
    TBook book;
    book.authors = {kTolstoy};
    // The replaced text is the sequence element BookXml writes for TBook's default series and
    // number, so this test depends on those defaults.
    doc.LoadFromXml(
        BookXml(book).replace("<sequence name=\"Война и мир\" number=\"1\"/>",
                              "<sequence name=\"Первая\" number=\"1\"/><sequence name=\"Вторая\" number=\"2\"/>"));
    editor->fb2Data.ClearData();
    editor->fb2Data.LoadData(&doc);
    // Both sequences must be parsed before the first one can be marked.
    QCOMPARE(editor->fb2Data.BookSeries.size(), size_t(2));
    // With the first series marked soNoRename, #SN and #SNUM take the second.
    editor->fb2Data.BookSeries[0]->Noptions = soNoRename;
    editor->locFName = "/in/x.fb2";
    editor->locOutDir = "/out/";
    MySettings.RenameMask = "#SN #SNUM";
    bool susp = false;
    QCOMPARE(GetFb2FileName(*editor, susp), QString("Вторая 2.fb2"));
  }

  // With renaming off, the input file's name comes back as it is, without its folder part. Its
  // ".fb2.txt" is kept and no ".fb2" is added.
  void renameOffKeepsInputName() {
    MySettings.DoRename = false;
    TBook book;
    book.authors = {kTolstoy};
    doc.LoadFromXml(BookXml(book));
    editor->fb2Data.ClearData();
    editor->fb2Data.LoadData(&doc);
    editor->locFName = "/in/sub/Some Book.fb2.txt";
    bool susp = true;
    QCOMPARE(GetFb2FileName(*editor, susp), QString("Some Book.fb2.txt"));
    QVERIFY(!susp);
  }

  void lengthLimits_data() {
    QTest::addColumn<bool>("restrict");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("outDir");
    QTest::addColumn<QString>("expected");
    // With a limit of 20, only the file part is cut: "Толстой Лев Николаев" is 7 + 1 + 3 + 1 + 8 =
    // 20 characters, while the folders stay whole.
    QTest::newRow("limit 20") << true << 20 << "/out/"
                              << "Т\\Толстой Лев\\Война и мир\\Толстой Лев Николаев.fb2";
    // A limit above 248 acts as 248, and the default name fits within that.
    QTest::newRow("limit 300 counts as 248")
        << true << 300 << "/out/"
        << "Т\\Толстой Лев\\Война и мир\\Толстой Лев Николаевич - (Война и мир # 1) Война и мир. Том 1.fb2";
    // Without the restriction the budget is still 248 characters, output folder included; a
    // 248-character folder leaves nothing but the extension.
    QTest::newRow("destination eats the budget") << false << 80 << QString(248, 'd') << ".fb2";
  }
  void lengthLimits() {
    QFETCH(bool, restrict);
    QFETCH(int, maxLength);
    QFETCH(QString, outDir);
    QFETCH(QString, expected);
    MySettings.DoRestrictFileNameLength = restrict;
    MySettings.MaxFileNameLength = maxLength;
    TBook book;
    book.authors = {kTolstoy};
    QCOMPARE(Build(book, "", nullptr, outDir), expected);
  }

  void destinationCountsInLength() {
    TBook book;
    book.authors = {kTolstoy};
    book.title = QString(300, QChar(u'ж'));
    // With a 300-character title and a 40-character output folder, the name without ".fb2" gets
    // 248 − 40 = 208 characters.
    const QString name = Build(book, "#BN", nullptr, QString(40, 'd'));
    QCOMPARE(name.size() - 4, 208);
  }

  // Extended mode is on, but no naming script is attached to the editor in this file. The builder
  // therefore keeps the mask's name, marks it suspicious, and sets the message that the script
  // asked for the dialog.
  void extendedModeWithoutScriptIsSuspicious() {
    MySettings.DoRenameExtendedMode = true;
    TBook book;
    book.authors = {kTolstoy};
    bool susp = false;
    QCOMPARE(Build(book, "#BN", &susp), QString("Война и мир. Том 1.fb2"));
    QVERIFY(susp);
    QCOMPARE(editor->NewFileNameMsg, QString("Скрипт запросил вызов диалога"));
  }
};

// Qt Test entry point with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestFileNameBuilder)
#include "tst_filenamebuilder.moc"
