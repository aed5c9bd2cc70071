// The first analysis pass on small books: document authors, identifier, language.

#include "ScriptedInterface.h"
#include "TestPaths.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "checks/AnalysisPasses.h"
#include "checks/BodyText.h"
#include "editor/EditorState.h"
#include "model/BookIdentifiers.h"
#include "refdb/DataModule.h"
#include "run/BookAnalizer.h"
#include "run/ShelvixCore.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// The default body of Book: a Russian paragraph long enough for detection to decide on ru, so rows
// in mode 2 compare the declared language with ru (declared "de" gives the line naming ru and de).
const QString kRussianText = QStringLiteral(
    "Мой дядя самых честных правил, когда не в шутку занемог, он уважать себя заставил и лучше выдумать не мог. "
    "Его пример другим наука; но, боже мой, какая скука с больным сидеть и день и ночь, не отходя ни шагу прочь! "
    "Какое низкое коварство полуживого забавлять, ему подушки поправлять, печально подносить лекарство.");

// Chinese, written without blanks between words, with a few Latin words.
const QString kChineseText = QStringLiteral(
    "在 Android 手机上可以用 CoolReader 打开 PDF 和 EPUB 文件。阅读的时候，点击屏幕的中间可以打开菜单，"
    "在菜单里可以选择字体、颜色和背景，也可以设置翻页的方式。程序会记住每本书上次阅读的位置，"
    "下次打开的时候会自动回到那里。");

// Builds a whole FB2 book around fixed title-info fields. titleInfoExtra goes after book-title
// inside title-info, which is where the language rows put their lang element, so without it the
// book has no language. documentInfo follows title-info inside description, and bodyText becomes
// the only paragraph of a single section.
QString Book(const QString& titleInfoExtra, const QString& documentInfo, const QString& bodyText = kRussianText) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
         "<description><title-info><genre>prose_classic</genre><author><first-name>Александр</first-name>"
         "<last-name>Пушкин</last-name></author><book-title>Онегин</book-title>" +
         titleInfoExtra + "</title-info>" + documentInfo + "</description><body><section><p>" + bodyText +
         "</p></section></body></FictionBook>";
}

// A document-info with an author, a date, a non-empty id and a version, so the author and
// identifier checks have nothing to report and rows using it see only the lines of the check under
// test.
const QString kDocInfo = QStringLiteral(
    "<document-info><author><nickname>maker</nickname></author><date value=\"2010-01-02\">02.01.2010</date>"
    "<id>good-id-1</id><version>1.0</version></document-info>");

}  // namespace

// One core and one analyzer serve every test function. They are created once in initTestCase, each
// row reloads its own book, and init resets the settings, so no row depends on the one before it.
class TestCheckData : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // The core is given ui by reference. Declared before core, ui is destroyed after it, and dir,
  // declared first, outlives both.
  TScriptedInterface ui;
  std::unique_ptr<TShelvixCore> core;
  std::unique_ptr<TBookAnalizer> ba;

  // Loads the book and runs the pass; returns the log lines it wrote.
  QStringList Run(const QString& xml) {
    ba->XML().LoadFromXml(xml);
    return RunLoaded();
  }
  // The same for a book file.
  QStringList RunFile(const QString& fileName) {
    ba->XML().LoadFromFile(fileName);
    return RunLoaded();
  }
  // Shared end of Run and RunFile. It names the document book.fb2 inside the temporary directory,
  // clears what the previous row left in the editor's data, reloads that data from the document,
  // resets the global run state, runs CheckData at level 0 and returns only the lines the pass
  // appended.
  QStringList RunLoaded() {
    // The log keeps growing over the whole run, so counting beforehand lets the result leave out
    // the lines of earlier rows.
    const int before = core->Log().Lines().size();
    ba->XML().SetFileName(dir.path() + "/book.fb2");
    core->Editor().fb2Data.ClearData();
    core->Editor().fb2Data.LoadData(&ba->XML());
    // RunState is global; without this reset, FileChanged or BookState from the previous row would
    // be compared here.
    RunState = TRunState{};
    ba->CheckData(dir.path() + "/book.fb2", 0);
    return core->Log().Lines().mid(before);
  }
  // The editor's data that LoadData filled and the pass then changed; rows read authors and
  // language from it, not from the XML.
  TFB2FileData& Data() { return core->Editor().fb2Data; }

 private Q_SLOTS:
  // The language detector needs its list and fingerprints from the program's LM directory before
  // any pass with detection; a failed load stops the whole test case.
  void initTestCase() {
    core = std::make_unique<TShelvixCore>(dir.path(), ui);
    ba = std::make_unique<TBookAnalizer>(*core);
    QString error;
    TLangDetect& detector = core->Editor().LD;
    QVERIFY(detector.LoadLangList(ProgramDir() + "LM/LangTable.txt", &error));
    QVERIFY(detector.LoadFingerPrints(ProgramDir() + "LM/", "*.lm", &error));
    core->DataModule().Lists.LoadForRun(ProgramDir(), core->Log());
  }
  // Runs before every row of every test function: default settings, detection off, and the
  // bad-name mode the rows assume unless they set another.
  void init() {
    MySettings = TMySettings{};
    MySettings.LangDetectMode = 0;
    core->Editor().BadNameMode = TBadNameMode::AskWhenSuspicious;
  }

  // Each row gives a document-info, whether e-mail-only authors get a nickname, the author names
  // expected afterwards as GetNameStrFull(false) yields them, and the exact log lines. In the
  // second row the empty author vanishes without any line, and an e-mail-only author keeps its
  // address as its name unless it is given the nickname.
  void documentAuthors_data() {
    QTest::addColumn<QString>("documentInfo");
    QTest::addColumn<bool>("emailOnlyGetsNick");
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none: shelvix") << "<document-info><id>good-id-1</id></document-info>" << false
                                   << QStringList{"shelvix"}
                                   << QStringList{"! book.fb2: пустой автор документа заменен на shelvix"};
    QTest::newRow("empty author removed") << "<document-info><author><first-name/></author><author><nickname>x</"
                                             "nickname></author><id>good-id-1</id></document-info>"
                                          << false << QStringList{"x"} << QStringList{};
    QTest::newRow("e-mail only kept")
        << "<document-info><author><email>a@b.c</email></author><id>good-id-1</id></document-info>" << false
        << QStringList{"a@b.c"} << QStringList{};
    QTest::newRow("e-mail only gets nickname")
        << "<document-info><author><email>a@b.c</email></author><id>good-id-1</id></document-info>" << true
        << QStringList{"shelvix"} << QStringList{"! book.fb2: пустому автору документа добавлен nickname shelvix"};
  }
  void documentAuthors() {
    QFETCH(QString, documentInfo);
    QFETCH(bool, emailOnlyGetsNick);
    QFETCH(QStringList, authors);
    QFETCH(QStringList, lines);
    // The date check is off because these document-infos carry no date, so the expected lines hold
    // only what the author check writes.
    MySettings.DoEmptyDocAuthorHPEMail = emailOnlyGetsNick;
    MySettings.DoCheckDocDate = false;
    const QStringList log = Run(Book(QString(), documentInfo));
    QStringList names;
    for (const auto& a : Data().DocAuthors) names << a->GetNameStrFull(false);
    QCOMPARE(names, authors);
    QCOMPARE(log, lines);
  }

  // state is compared with int(RunState.BookState): 0 when the id is kept or replaced, 3 when an
  // empty id may not be generated. These are the cases passAnswersThroughItsResult sees as
  // Accepted and Suspicious.
  void identifier_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("state");
    QTest::newRow("good id kept") << "good-id-1" << true << false << 0;
    QTest::newRow("empty id replaced") << "" << true << true << 0;
    QTest::newRow("empty id, no generation: suspicious") << "" << false << false << 3;
  }
  void identifier() {
    QFETCH(QString, id);
    QFETCH(bool, generate);
    QFETCH(bool, replaced);
    QFETCH(int, state);
    MySettings.DoEmptyNoValid = generate;
    MySettings.DoCheckDocDate = false;
    // A generated id moves the program's counter one step, so it reads 6 after a replacement and
    // stays 5 otherwise.
    core->Program().IdCount = 5;
    const QStringList log = Run(Book(QString(), "<document-info><author><nickname>m</nickname></author><id>" + id +
                                                    "</id><version>1</version></document-info>"));
    // The id as the pass left it in the document; it differs from the row's id exactly when a new
    // one was written.
    const QString now = GetFB2Id(ba->XML());
    QCOMPARE(now != id, replaced);
    QCOMPARE(RunState.FileChanged, replaced);
    QCOMPARE(int(RunState.BookState), state);
    QCOMPARE(core->Program().IdCount, replaced ? 6 : 5);
    if (replaced) QVERIFY(log.contains("! book.fb2: id  заменен на " + now));
    if (state == 3) QVERIFY(log.contains("! book.fb2: пустой или неправильный id"));
  }

  // mode is LangDetectMode, lang is the declared language, langs is the list of processed
  // languages (empty turns that filter off), and badNameMode goes through BadNameModeOf. The
  // remaining columns are what the pass leaves, and line, when not empty, must be among the log
  // lines. Mode 0 leaves "EN" as it is. Mode 1 lower-cases it or maps "rus" to "ru" by the table,
  // without detection. Mode 2 compares it with the detected ru.
  void language_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("langs");
    QTest::addColumn<int>("badNameMode");
    QTest::addColumn<QString>("newLang");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("languageOK");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("line");
    QTest::newRow("off keeps EN") << 0 << "EN"
                                  << "" << 0 << "EN" << 20101 << true << 0 << "";
    QTest::newRow("only empty: lower-cased, no detection")
        << 1 << "EN"
        << "" << 0 << "en" << 20102 << true << 0 << "! book.fb2: Язык переведен в нижний регистр";
    QTest::newRow("table replaces rus") << 1 << "rus"
                                        << "" << 0 << "ru" << 20102 << true << 0
                                        << "! book.fb2: Язык заменен по таблице с rus на ru";
    QTest::newRow("detected equal") << 2 << "ru"
                                    << "" << 0 << "ru" << 20102 << true << 0 << "";
    QTest::newRow("detected other") << 2 << "de"
                                    << "" << 0 << "de" << 20132 << false << 0
                                    << "! book.fb2: Язык отличается от исходного - ru и de";
    // With bad-name mode 1, the same disagreement leaves LanguageOK true and marks the book with
    // state 3 instead, and no line is demanded.
    QTest::newRow("detected other, mode 1: suspicious") << 2 << "de"
                                                        << "" << 1 << "de" << 20132 << true << 3 << "";
    QTest::newRow("empty gets detected") << 1 << ""
                                         << "" << 0 << "ru" << 20133 << false << 0
                                         << "! book.fb2: Автоопределение для пустого языка - ru";
    // Outside the processed list "ru,en", a book in "uk" gets state 5 and a skip line, while "ru"
    // in the next row passes untouched.
    QTest::newRow("not processed language")
        << 1 << "uk"
        << "ru,en" << 0 << "uk" << 20102 << true << 5 << "! book.fb2: язык uk. Проверка пропущена";
    QTest::newRow("processed language") << 1 << "ru"
                                        << "ru,en" << 0 << "ru" << 20102 << true << 0 << "";
  }
  void language() {
    QFETCH(int, mode);
    QFETCH(QString, lang);
    QFETCH(QString, langs);
    QFETCH(int, badNameMode);
    QFETCH(QString, newLang);
    QFETCH(int, code);
    QFETCH(bool, languageOK);
    QFETCH(int, state);
    QFETCH(QString, line);
    MySettings.LangDetectMode = mode;
    MySettings.DoCheckDocDate = false;
    // Only rows that give a list switch the language filter on.
    MySettings.DoProcessFilesForLangs = !langs.isEmpty();
    MySettings.ProcessFilesLangs = langs;
    core->Editor().BadNameMode = BadNameModeOf(badNameMode);
    const QStringList log = Run(Book("<lang>" + lang + "</lang>", kDocInfo));
    QCOMPARE(Data().Language.NewValue(), newLang);
    QCOMPARE(Data().Language.CheckErrorCode(), code);
    QCOMPARE(RunState.LanguageOK, languageOK);
    QCOMPARE(int(RunState.BookState), state);
    // On failure the whole log is printed, since the expected line may differ from the written one
    // only in a detail.
    if (!line.isEmpty()) QVERIFY2(log.contains(line), qPrintable(log.join('\n')));
  }

  // The declared language agrees with a text whose near-best candidates hold it, and a
  // text that cannot decide keeps a declared language and leaves an empty one empty.
  void languageAgreement_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("book");  // a corpus book, or empty for a book with the body below
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("newLang");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");  // the language the editor shows as detected
    // A fragment of the Russian verse, too short for detection to decide. A declared language
    // stays, with code 20102. An empty one stays empty, and a language with no fingerprint ("xx")
    // is kept; both of these end in code 20130 with a line.
    const QString verse = QStringLiteral("Мой дядя самых честных");
    // Corpus rows take their body and lang from the book file, so the row's body and lang are
    // empty and unused.
    QTest::newRow("Ukrainian nearest to Rusyn")
        << "fbe-next_uk-regression.fb2" << QString() << QString() << "uk" << 20102 << ""
        << "uk";
    QTest::newRow("long Russian declared German")
        << QString() << kRussianText << "de"
        << "de" << 20132 << "! book.fb2: Язык отличается от исходного - ru и de"
        << "ru";
    QTest::newRow("long Russian declared Asturian, a language without a two-letter code")
        << QString() << kRussianText << "ast"
        << "ast" << 20132 << "! book.fb2: Язык отличается от исходного - ru и ast"
        << "ru";
    QTest::newRow("long Russian fills empty") << "fbreaderj_karenina.fb2" << QString() << QString() << "ru" << 20133
                                              << "! book.fb2: Автоопределение для пустого языка - ru"
                                              << "ru";
    QTest::newRow("Han with Latin words fills empty")
        << "coolreader_help_template_zh_cn.fb2" << QString() << QString() << "zh" << 20133
        << "! book.fb2: Автоопределение для пустого языка - zh"
        << "zh";
    QTest::newRow("Chinese declared English") << QString() << kChineseText << "en"
                                              << "en" << 20132 << "! book.fb2: Язык отличается от исходного - zh и en"
                                              << "zh";
    QTest::newRow("short keeps declared") << QString() << verse << "de"
                                          << "de" << 20102 << ""
                                          << "de";
    QTest::newRow("short stays empty") << QString() << verse << ""
                                       << "" << 20130 << "! book.fb2: Язык не определен - "
                                       << "";
    QTest::newRow("short, no fingerprint for the declared") << QString() << verse << "xx"
                                                            << "xx" << 20130 << "! book.fb2: Язык не определен - xx"
                                                            << "";
  }
  void languageAgreement() {
    QFETCH(QString, book);
    QFETCH(QString, body);
    QFETCH(QString, lang);
    QFETCH(QString, newLang);
    QFETCH(int, code);
    QFETCH(QString, line);
    QFETCH(QString, shown);
    MySettings.LangDetectMode = 2;
    MySettings.DoCheckDocDate = false;
    // Corpus books are read from their files. The other rows get a book built from body and lang
    // with kDocInfo, so only the language can produce lines.
    const QStringList log =
        book.isEmpty() ? Run(Book("<lang>" + lang + "</lang>", kDocInfo, body)) : RunFile(CorpusBooksDir() + book);
    // Only lines mentioning the language count, so author or identifier lines in corpus books
    // cannot break the comparison; each row expects at most one such line.
    const QStringList languageLines = log.filter("язык", Qt::CaseInsensitive);
    QCOMPARE(Data().Language.NewValue(), newLang);
    QCOMPARE(Data().Language.CheckErrorCode(), code);
    // In every row, the pass reports the language as fine exactly when the code is 20102.
    QCOMPARE(RunState.LanguageOK, code == 20102);
    QCOMPARE(languageLines, line.isEmpty() ? QStringList() : QStringList{line});
    // Null when detection gave no language, which is what the rows with an empty shown expect;
    // otherwise its first Name entry is compared with shown.
    const TLanguage* detected = core->Editor().LangAutoDetect;
    QCOMPARE(detected ? detected->Name[0] : QString(), shown);
  }

  // The body is "12 ", then 5000 "а", a blank and 3000 "б". With a limit of 2048, the text comes
  // out exactly 2048 long and ends in "б", so it is taken from beyond the start of the body rather
  // than from its first characters.
  void bodyTextSkipsTheStart() {
    const QString longText = QString("а").repeated(5000) + " " + QString("б").repeated(3000);
    Run(Book(QString(), kDocInfo, "12 " + longText));
    const QString text = GetBodyText(ba->XML(), 2048);
    QCOMPARE(text.size(), 2048);
    QVERIFY(text.endsWith("б"));
    // A short book is taken whole, without digits and with single blanks.
    Run(Book(QString(), kDocInfo, "Раз, два;  три 123 — четыре"));
    // Commas, the semicolon, the dash and "123" disappear, and the double blank shrinks to one.
    // The ends are trimmed because blanks left there are not part of what is asserted.
    QCOMPARE(GetBodyText(ba->XML(), 2048).trimmed(), QString("Раз два три четыре"));
  }

  void xmlTextOfSubtree() {
    // The description's text holds the title followed by CR LF, so the texts of elements are
    // joined with line breaks; a null node yields an empty string.
    Run(Book(QString(), kDocInfo, "строка"));
    const TXmlNode title = ba->XML().DocumentElement().ChildNodes().FindNode("description");
    QVERIFY(GetXmlText(title).contains("Онегин\r\n"));
    QCOMPARE(GetXmlText(TXmlNode()), QString());
  }

  // The glance at a book: the annotation's paragraphs and the body's in reading order
  // (titles, poem lines, nested sections), white space collapsed, pictures and later
  // bodies left out, and the text cut at the limit with "…".
  void bookOpening() {
    // Built directly, without the analyzer, so only GetBookOpening's reading is exercised.
    TXmlDocument doc;
    doc.LoadFromXml(QStringLiteral(
        "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
        "<description><title-info><annotation><p>О  книге\n<emphasis>кратко</emphasis></p><empty-line/>"
        "<p>Второй абзац</p></annotation></title-info></description>"
        "<body><image l:href=\"#c\"/><title><p>Глава 1</p></title><section><p>Первый</p>"
        "<poem><stanza><v>Строка стиха</v></stanza></poem><section><p>Вложенный</p></section></section></body>"
        "<body name=\"notes\"><section><p>Примечание</p></section></body>"
        "<binary id=\"c\" content-type=\"image/png\">AAAA</binary></FictionBook>"));
    // A limit of 1000 holds everything. The empty-line adds no paragraph, and in the first
    // annotation paragraph the double blank and the line break fold into single blanks around the
    // emphasis text.
    const TBookOpening opening = GetBookOpening(doc, 1000);
    QCOMPARE(opening.Annotation, QStringList({QStringLiteral("О книге кратко"), QStringLiteral("Второй абзац")}));
    QCOMPARE(opening.Paragraphs, QStringList({QStringLiteral("Глава 1"), QStringLiteral("Первый"),
                                              QStringLiteral("Строка стиха"), QStringLiteral("Вложенный")}));
    // "Глава 1" takes 7 of the 10 characters, leaving 3 for "Пер" before the ellipsis, so the poem
    // and the nested section are never reached.
    const TBookOpening cut = GetBookOpening(doc, 10);
    QCOMPARE(cut.Paragraphs, QStringList({QStringLiteral("Глава 1"), QStringLiteral("Пер…")}));
    // An empty document gives no paragraphs rather than failing.
    QCOMPARE(GetBookOpening(TXmlDocument(), 100).Paragraphs, QStringList());
    // A paragraph of megabytes is read only as far as shown.
    TXmlDocument huge;
    // 4 << 20 is 4194304 characters of "ы" in one paragraph; with a limit of 50, the result is 50
    // of them followed by "…".
    huge.LoadFromXml(QStringLiteral("<FictionBook><body><section><p>%1</p></section></body></FictionBook>")
                         .arg(QString(4 << 20, QChar(u'ы'))));
    QCOMPARE(GetBookOpening(huge, 50).Paragraphs, QStringList({QString(50, QChar(u'ы')) + QStringLiteral("…")}));
  }

  // The pass answers through its result: the run's values stay as they were, the
  // identifier counter is the context's.
  void passAnswersThroughItsResult() {
    // FirstPass is called directly, with a context built here rather than through CheckData, so
    // the run state stays as the test set it unless the pass writes to it.
    MySettings.DoCheckDocDate = false;
    const QString book = Book(QString(),
                              "<document-info><author><nickname>m</nickname></author><id></id>"
                              "<version>1</version></document-info>");
    // Each call reloads the unchanged book with its empty id and sets BookState to Trash
    // beforehand, so any write the pass makes to RunState would show.
    const auto runPass = [&](qint64& ids) {
      ba->XML().LoadFromXml(book);
      ba->XML().SetFileName(dir.path() + "/book.fb2");
      Data().ClearData();
      Data().LoadData(&ba->XML());
      RunState = TRunState{};
      RunState.BookState = TBookFate::Trash;
      // Level 1 indents the log lines, which read "!   book.fb2" here against "! book.fb2" from
      // CheckData at level 0. The counter the pass moves is ids itself, as the step from 7 to 8
      // below shows.
      const TCheckContext context{.Settings = MySettings,
                                  .Log = core->Log(),
                                  .Lists = core->DataModule().Lists,
                                  .Editor = core->Editor(),
                                  .IdCount = ids,
                                  .Document = ba->XML(),
                                  .FileAge = QDateTime(),
                                  .FileName = dir.path() + "/book.fb2",
                                  .Level = 1};
      return FirstPass(context);
    };

    // Without generation, the empty id only marks the book Suspicious and changes nothing, so the
    // counter stays at 7.
    MySettings.DoEmptyNoValid = false;
    qint64 ids = 7;
    int before = core->Log().Lines().size();
    TCheckResult result = runPass(ids);
    QCOMPARE(result.BookState, TBookFate::Suspicious);
    QVERIFY(!result.FileChanged);
    QVERIFY(core->Log().Lines().mid(before).contains("!   book.fb2: пустой или неправильный id"));
    QCOMPARE(RunState.BookState, TBookFate::Trash);

    // With generation, the pass writes a new id, answers Accepted and changed, and moves the
    // caller's counter from 7 to 8, while RunState still holds Trash and no change.
    MySettings.DoEmptyNoValid = true;
    before = core->Log().Lines().size();
    result = runPass(ids);
    QCOMPARE(result.BookState, TBookFate::Accepted);
    QVERIFY(result.FileChanged);
    QCOMPARE(ids, qint64(8));
    QVERIFY(!RunState.FileChanged);
    QCOMPARE(RunState.BookState, TBookFate::Trash);
    QVERIFY(core->Log().Lines().mid(before).contains("!   book.fb2: id  заменен на " + GetFB2Id(ba->XML())));
  }
};

QTEST_GUILESS_MAIN(TestCheckData)
#include "tst_checkdata.moc"
