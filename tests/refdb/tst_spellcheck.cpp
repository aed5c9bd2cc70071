// The letter case of titles and names against the real Russian and English dictionaries,
// the lookup lists beside the program and exception words in a real database.

#include "RefIoSupport.h"
#include "base/Settings.h"
#include "refdb/SpellCheck.h"
#include "text/HunspellDicList.h"

#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

// Every test shares one database module, created once in initTestCase with the program's
// dictionaries, lookup lists and upgrade scripts; init only resets the settings.
class TestSpellCheck : public QObject {
  Q_OBJECT
  std::unique_ptr<TRefModule> m_;

  // The row's text checked: the suggestion, the answer, and the suggestion is itself
  // accepted.
  void CheckRow() {
    // Each data row gives the mode, the language, the text and the text expected back.
    QFETCH(int, mode);
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString suggestion;
    bool success = false;
    // SpellCheck returns whether the text is already right, writes its suggestion and reports
    // through success whether the check could run.
    const bool same = m_->dm->SpellCheck(text, lang, mode, suggestion, success);
    QVERIFY(success);
    QCOMPARE(suggestion, expected);
    // The text counts as right exactly when the expected text is the text itself, as the kept rows
    // of realTexts rely on.
    QCOMPARE(same, expected == text);
    // The suggestion checked again must be accepted as it stands, so applying a correction twice
    // changes nothing more.
    QVERIFY(m_->dm->SpellCheck(expected, lang, mode, suggestion, success));
  }

 private Q_SLOTS:
  void initTestCase() {
    // Settings go back to their defaults before the module is built, so it starts from what a new
    // user has.
    MySettings = TMySettings{};
    m_ = std::make_unique<TRefModule>();
    // The program's dictionary directory is linked into the module's directory instead of copied.
    QVERIFY(QFile::link(ProgramDir() + "Dic", m_->Path("Dic")));
    // The program's upgrade steps, so the database is what a new user gets.
    const QDir sql(ProgramDir() + "SQL");
    for (const QString& name : sql.entryList({"update*"}, QDir::Files))
      QVERIFY(QFile::copy(sql.filePath(name), m_->dir.SqlDir() + name));
    // Connecting runs the copied update scripts, which is what fills the exclusions checked below.
    QVERIFY(m_->Connect());
    // The dotted-word and hyphen-word lists are read from beside the program, as a real run reads
    // them.
    QCOMPARE(m_->dm->Lists.LoadLUTDottedWord(ProgramDir()), TListLoad::Loaded);
    QCOMPARE(m_->dm->Lists.LoadLUTHyphenWord(ProgramDir()), TListLoad::Loaded);
    for (const auto& [word, lang] : {std::pair{"and", "en"}, {"of", "en"}, {"the", "en"}, {"und", "de"}})
      QVERIFY(m_->dm->SpellCheckExclusion(word, lang));  // there from the start
    // Two Russian exception words used by the mode-1 cases below, "новый iPhone" and "wiki новый".
    for (const auto& [word, lang] : {std::pair{"iPhone", "ru"}, {"wiki", "ru"}})
      QVERIFY(m_->dm->AppendExclusion(word, lang));
  }
  // Resetting before each test keeps a setting changed by one test, such as the dictionary
  // warning, from reaching the next.
  void init() { MySettings = TMySettings{}; }

  void cases_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Simple sentence case.
    QTest::newRow("1: first word capitalised") << 1 << "ru"
                                               << "война и мир"
                                               << "Война и мир";
    QTest::newRow("1: later words keep their first letter") << 1 << "ru"
                                                            << "Война И Мир"
                                                            << "Война И Мир";
    // In mode 1 the rest of every word goes to lower case, so "ВОЙНА и МИР" becomes "Война и Мир":
    // later words keep their first letter.
    QTest::newRow("1: rest of a word lower case") << 1 << "ru"
                                                  << "ВОЙНА и МИР"
                                                  << "Война и Мир";
    // After ", или" an alternative title starts, so its first word gets a capital as at the start.
    QTest::newRow("1: alternative title after ', или'") << 1 << "ru"
                                                        << "Война, или мир"
                                                        << "Война, или Мир";
    QTest::newRow("1: after a sentence end") << 1 << "ru"
                                             << "конец. начало! и? да"
                                             << "Конец. Начало! И? Да";
    // Three dots do not end a sentence, unlike the single marks of the row above.
    QTest::newRow("1: three dots do not start anew") << 1 << "ru"
                                                     << "так... вот"
                                                     << "Так... вот";
    QTest::newRow("1: quotes and brackets start anew") << 1 << "ru"
                                                       << "книга «мастер» (том)"
                                                       << "Книга «Мастер» (Том)";
    // The letter after an apostrophe inside a word stays lower case.
    QTest::newRow("1: apostrophe inside a word") << 1 << "en"
                                                 << "don't stop"
                                                 << "Don't Stop";
    QTest::newRow("1: exception word kept") << 1 << "ru"
                                            << "новый iPhone"
                                            << "Новый iPhone";
    // An exception word kept in lower case still gets a capital when it starts the title.
    QTest::newRow("1: exception word first") << 1 << "ru"
                                             << "wiki новый"
                                             << "Wiki новый";
    // An exception word with a capital inside keeps its own case even at the start.
    QTest::newRow("1: exception word of its own case first") << 1 << "ru"
                                                             << "iPhone новый"
                                                             << "iPhone новый";
    // Roman numerals: well formed only; words of the language stay words.
    QTest::newRow("numeral in capitals") << 1 << "ru"
                                         << "Людовик XIV"
                                         << "Людовик XIV";
    // A well formed numeral written with only its first capital is raised to all capitals.
    QTest::newRow("numeral capitalised") << 1 << "ru"
                                         << "Людовик Xiv"
                                         << "Людовик XIV";
    // A numeral in lower case is taken as a word, so it stays as it is.
    QTest::newRow("numeral in lower case stays a word") << 1 << "ru"
                                                        << "людовик xiv"
                                                        << "Людовик xiv";
    // Words spelt with numeral letters that are not well formed numerals are handled as words.
    QTest::newRow("not well formed: did, mild, civil, Dim") << 2 << "en"
                                                            << "did mild civil Dim"
                                                            << "Did Mild Civil Dim";
    QTest::newRow("well formed but a word: Mix, Mi") << 2 << "en"
                                                     << "Mix Mi"
                                                     << "Mix Mi";
    // In mode 3 such words are taken as names and only capitalised.
    QTest::newRow("well formed but a name: Xi, Liv") << 3 << "en"
                                                     << "xi liv"
                                                     << "Xi Liv";
    // Title case of English.
    QTest::newRow("2 en: title case with exception words") << 2 << "en"
                                                           << "the lord of the rings"
                                                           << "The Lord of the Rings";
    QTest::newRow("2 en: abbreviation") << 2 << "en"
                                        << "nasa and usa"
                                        << "NASA and USA";
    // Sentence case with the Russian dictionary.
    QTest::newRow("2 ru: proper name") << 2 << "ru"
                                       << "поездка в москву"
                                       << "Поездка в Москву";
    QTest::newRow("2 ru: abbreviation") << 2 << "ru"
                                        << "история ссср"
                                        << "История СССР";
    QTest::newRow("2 ru: ordinary words lower case") << 2 << "ru"
                                                     << "Поездка В Город"
                                                     << "Поездка в город";
    // A Latin word in a Russian title is decided with the English dictionary.
    QTest::newRow("2 ru: Latin word decided by English") << 2 << "ru"
                                                         << "книга о linux"
                                                         << "Книга о Linux";
    QTest::newRow("2 ru: no letters") << 2 << "ru"
                                      << "1984 — 2024"
                                      << "1984 — 2024";
    // A language with no dictionary gives the mode-1 result, keeping "И" as it stands.
    QTest::newRow("2: no dictionary falls back to simple") << 2 << "xx"
                                                           << "война И мир"
                                                           << "Война И мир";
    // Names.
    QTest::newRow("3: Mc") << 3 << "en"
                           << "mcdonald"
                           << "McDonald";
    QTest::newRow("3: particle kept") << 3 << "ru"
                                      << "людвиг ван бетховен"
                                      << "Людвиг ван Бетховен";
    QTest::newRow("3: capitalised") << 3 << "ru"
                                    << "петров"
                                    << "Петров";
  }
  void cases() { CheckRow(); }

  // Titles and names of real books as they are written (kept), and real faults of letter
  // case (flagged, with the text expected), with the default settings.
  void realTexts_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Kept rows expect the text back unchanged, so CheckRow also requires SpellCheck to report it
    // as right.
    const auto kept = [](const char* tag, int mode, const char* lang, const QString& text) {
      QTest::newRow(tag) << mode << lang << text << text;
    };
    // Words the dictionary does not know keep their case.
    kept("ru: unknown word", 2, "ru", "Книга в однобайтовой кодировке");
    kept("ru: sentence case", 2, "ru", "Маркетинг и продажи трубопроводной арматуры");
    // Words of their own case: capitals inside, digits.
    kept("ru: FB2", 2, "ru", "Тестовая FB2 книга");
    kept("ru: FictionBook 2.1", 2, "ru", "Тестовый ознакомительный документ FictionBook 2.1");
    kept("ru: base64", 2, "ru", "Файл с битым base64");
    kept("ru: FBReader", 2, "ru", "О программе FBReader");
    kept("ru: iPhone first", 2, "ru", "iPhone для чайников");
    kept("en: FictionBook", 2, "en", "Test FictionBook");
    kept("ru: capitals the dictionary knows", 2, "ru", "Уголовный кодекс РФ");
    // Latin words in a Russian title: the English dictionary's forms.
    kept("ru: English words in lower case", 2, "ru", "Кириллический smoke test для shell-свойств");
    kept("ru: mix", 2, "ru", "Как выбрать mix для коктейля");
    kept("ru: a name of capitalised English words", 2, "ru", "Руководство пользователя Cool Reader");
    // Titles wholly in English in a Russian book are English titles.
    kept("ru: English title in title case", 2, "ru", "Cover JPEG Smoke Test");
    kept("ru: English title in sentence case", 2, "ru", "EPUB XHTML 1.1 regression smoke");
    kept("ru: The Last Wish", 2, "ru", "The Last Wish");
    // English and German titles: title case with the usual lower-case words, or sentence case.
    kept("en: The Lord of the Rings", 2, "en", "The Lord of the Rings");
    kept("en: Harry Potter", 2, "en", "Harry Potter and the Goblet of Fire");
    kept("en: in and a number", 2, "en", "Around the World in 28 Languages");
    kept("en: after a colon", 2, "en", "2001: A Space Odyssey");
    kept("en: sentence case", 2, "en", "Test book");
    kept("en: the last word capitalised", 2, "en", "Never Give Up");
    // German nouns keep their capitals, which the German dictionary decides.
    kept("de: title case", 2, "de", "Der Herr der Ringe");
    kept("de: nouns capitalised", 2, "de", "Die unendliche Geschichte");
    kept("de: für", 2, "de", "Ein Zimmer für sich allein");
    kept("ru: sentence after a full stop", 2, "ru", "Гибель Пушкина. 1831–1836");
    // A comma-separated list of titles may capitalise each item or none.
    kept("ru: a list of titles", 2, "ru", "Детство, Отрочество, Юность");
    kept("ru: a list of titles in sentence case", 2, "ru", "Детство, отрочество, юность");
    kept("uk: English title in a Ukrainian book", 2, "uk", "UK spell regression");
    // Names.
    kept("names: capitals inside", 3, "en", "MacFarlane John");
    kept("names: McCoy", 3, "en", "McCoy Leonard");
    kept("names: written as one", 3, "ru", "MissingBinary Codex");
    kept("names: abbreviation", 3, "ru", "EPUB Codex");
    kept("names: digits", 3, "ru", "0x0FACED");
    kept("names: abbreviation in a Ukrainian book", 3, "uk", "Test FBE");
    // A word wholly in capitals is kept in mode 3.
    kept("names: an organisation in capitals", 3, "ru", "ГАРАНТ");
    // Real faults.
    QTest::newRow("ru: all capitals") << 2 << "ru"
                                      << "ВОЙНА И МИР"
                                      << "Война и мир";
    QTest::newRow("ru: all lower case") << 2 << "ru"
                                        << "война и мир"
                                        << "Война и мир";
    QTest::newRow("ru: every word capitalised") << 2 << "ru"
                                                << "Война И Мир"
                                                << "Война и мир";
    QTest::newRow("ru: a noun capitalised") << 2 << "ru"
                                            << "Неожиданный Поворот"
                                            << "Неожиданный поворот";
    QTest::newRow("ru: unknown first word in lower case") << 2 << "ru"
                                                          << "гарри поттер"
                                                          << "Гарри поттер";
    // A capital after a comma is a fault when the rest is not a list of titles.
    QTest::newRow("ru: a capital after a comma, not a list") << 2 << "ru"
                                                             << "Книга, Которую никто не читал"
                                                             << "Книга, которую никто не читал";
    QTest::newRow("ru: capitals inside a known word") << 2 << "ru"
                                                      << "вОЙНА и мир"
                                                      << "Война и мир";
    QTest::newRow("ru: English word the dictionary has in lower case") << 2 << "ru"
                                                                       << "Как выбрать Mix для коктейля"
                                                                       << "Как выбрать mix для коктейля";
    // One capitalised English word alone is not taken as a name, unlike "Cool Reader" kept above.
    QTest::newRow("ru: one capitalised English word is no name") << 2 << "ru"
                                                                << "Руководство Cool пользователя"
                                                                << "Руководство cool пользователя";
    QTest::newRow("en: all lower case") << 2 << "en"
                                        << "the lord of the rings"
                                        << "The Lord of the Rings";
    QTest::newRow("en: small words capitalised") << 2 << "en"
                                                 << "The Lord Of The Rings"
                                                 << "The Lord of the Rings";
    QTest::newRow("en: all capitals") << 2 << "en"
                                      << "THE LORD OF THE RINGS"
                                      << "The Lord of the Rings";
    QTest::newRow("ru: English title in lower case") << 2 << "ru"
                                                     << "seqname"
                                                     << "Seqname";
    // In mode 3 a surname in capitals is lowered to a capital and small letters.
    QTest::newRow("names: surname in capitals") << 3 << "ru"
                                                << "МАЛОВ Иван Петрович"
                                                << "Малов Иван Петрович";
    QTest::newRow("names: a person in capitals") << 3 << "ru"
                                                 << "ТОЛСТОЙ ЛЕВ"
                                                 << "Толстой Лев";
    QTest::newRow("names: a short known name in capitals") << 3 << "ru"
                                                           << "ИВАН Петров"
                                                           << "Иван Петров";
    QTest::newRow("names: lower case") << 3 << "en"
                                       << "vovchik"
                                       << "Vovchik";
  }
  void realTexts() { CheckRow(); }

  void missingDictionaryIsReportedWhenAsked() {
    // The warning must be switched on for a missing dictionary to be reported; the mode-2 row with
    // "xx" above runs without it.
    MySettings.DoWarnSpellCheckNoDictionary = true;
    QString message;
    bool success = true;
    // With no dictionary the check reports failure and puts the message where the suggestion would
    // go.
    QVERIFY(!m_->dm->SpellCheck("война", "xx", 2, message, success));
    QVERIFY(!success);
    QCOMPARE(message, QString("Нет словаря для языка xx"));
  }

  void hostileTextsEndWell() {
    QString suggestion;
    bool success = false;
    // A very long word, mixed scripts with stray quotes and brackets, punctuation alone, and the
    // empty string.
    const QStringList texts{QString(10000, QChar(u'ж')), QStringLiteral("Bookа миx''' \"\" («["),
                            QStringLiteral(" ' ' - -- … … "), QString()};
    for (const QString& text : texts) {
      // Each text goes through all three modes; the run must end and leave success set.
      for (int mode = 1; mode <= 3; ++mode) m_->dm->SpellCheck(text, "ru", mode, suggestion, success);
      QVERIFY(success);
    }
  }

  void dictionariesOpenOncePerLanguage() {
    THunspellDicList& dics = m_->dm->DicList();
    QString s;
    bool ok;
    // Three checks in a row must open the Russian dictionary once and reuse it.
    for (int i = 0; i < 3; ++i) m_->dm->SpellCheck("поездка в москву", "ru", 2, s, ok);
    QVERIFY(dics.DicList().contains("ru"));
    QCOMPARE(dics.DicList().count("ru"), 1);
  }

  // Answers about exception words are remembered, and forgotten as soon as the words
  // change: through the editor's command, through the dialog's dataset, by a new run.
  void exceptionWordsSeenAsTheyChange() {
    TDataModule1& dm = *m_->dm;
    // The word starts out unknown, then is an exception as soon as AppendExclusion adds it.
    QVERIFY(!dm.SpellCheckExclusion("kindle", "ru"));
    QVERIFY(dm.AppendExclusion("kindle", "ru"));
    QVERIFY(dm.SpellCheckExclusion("kindle", "ru"));

    // The dataset is opened only if needed, so a dialog that already has it open is not disturbed.
    if (!dm.tblExclusions.Active()) dm.tblExclusions.Open();
    QVERIFY(dm.tblExclusions.Locate({"LANG", "WORDFORM"}, {"ru", "kindle"}));
    dm.tblExclusions.Delete();
    // Deleting the row through the dataset must drop the remembered answer at once.
    QVERIFY(!dm.SpellCheckExclusion("kindle", "ru"));

    TFbQuery q(dm.pFIBDatabase1);  // as an import writes
    q.SetSql("insert into EXCLUSIONS (LANG, WORDFORM) values ('ru', 'kindle')");
    q.ExecQuery();
    // A row written past the module is not seen until PrepareSpelling reads the exceptions anew,
    // as a new run does.
    QVERIFY(!dm.SpellCheckExclusion("kindle", "ru"));
    dm.PrepareSpelling();
    QVERIFY(dm.SpellCheckExclusion("kindle", "ru"));
  }
};

QTEST_GUILESS_MAIN(TestSpellCheck)
#include "tst_spellcheck.moc"
