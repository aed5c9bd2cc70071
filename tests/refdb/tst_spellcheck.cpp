// The letter case of titles and names against the real Russian and English dictionaries,
// the lookup lists beside the program and exception words in a real database.

#include "RefIoSupport.h"
#include "base/Settings.h"
#include "refdb/SpellCheck.h"
#include "text/HunspellDicList.h"

#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

class TestSpellCheck : public QObject {
  Q_OBJECT
  std::unique_ptr<TRefModule> m_;

 private Q_SLOTS:
  void initTestCase() {
    MySettings = TMySettings{};
    m_ = std::make_unique<TRefModule>();
    QVERIFY(QFile::link(ProgramDir() + "Dic", m_->Path("Dic")));
    QVERIFY(m_->Connect());
    QCOMPARE(m_->dm->Lists.LoadLUTDottedWord(ProgramDir()), TListLoad::Loaded);
    QCOMPARE(m_->dm->Lists.LoadLUTHyphenWord(ProgramDir()), TListLoad::Loaded);
    for (const auto& [word, lang] : {std::pair{"iPhone", "ru"}, {"and", "en"}, {"of", "en"}, {"the", "en"}})
      QVERIFY(m_->dm->AppendExclusion(word, lang));
  }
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
    QTest::newRow("1: rest of a word lower case") << 1 << "ru"
                                                  << "ВОЙНА и МИР"
                                                  << "Война и Мир";
    QTest::newRow("1: alternative title after ', или'") << 1 << "ru"
                                                        << "Война, или мир"
                                                        << "Война, или Мир";
    QTest::newRow("1: after a sentence end") << 1 << "ru"
                                             << "конец. начало! и? да"
                                             << "Конец. Начало! И? Да";
    QTest::newRow("1: three dots do not start anew") << 1 << "ru"
                                                     << "так... вот"
                                                     << "Так... вот";
    QTest::newRow("1: quotes and brackets start anew") << 1 << "ru"
                                                       << "книга «мастер» (том)"
                                                       << "Книга «Мастер» (Том)";
    QTest::newRow("1: apostrophe inside a word") << 1 << "en"
                                                 << "don't stop"
                                                 << "Don't Stop";
    QTest::newRow("1: exception word kept") << 1 << "ru"
                                            << "новый iPhone"
                                            << "Новый iPhone";
    QTest::newRow("1: exception word first") << 1 << "ru"
                                             << "iPhone новый"
                                             << "IPhone новый";
    // Roman numerals: well formed only; words of the language stay words.
    QTest::newRow("numeral in capitals") << 1 << "ru"
                                         << "Людовик XIV"
                                         << "Людовик XIV";
    QTest::newRow("numeral capitalised") << 1 << "ru"
                                         << "Людовик Xiv"
                                         << "Людовик XIV";
    QTest::newRow("numeral in lower case stays a word") << 1 << "ru"
                                                        << "людовик xiv"
                                                        << "Людовик xiv";
    QTest::newRow("not well formed: did, mild, civil, Dim") << 2 << "en"
                                                            << "did mild civil Dim"
                                                            << "Did Mild Civil Dim";
    QTest::newRow("well formed but a word: Mix, Mi") << 2 << "en"
                                                     << "Mix Mi"
                                                     << "Mix Mi";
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
    QTest::newRow("2 ru: Latin word decided by English") << 2 << "ru"
                                                         << "книга о linux"
                                                         << "Книга о Linux";
    QTest::newRow("2 ru: no letters") << 2 << "ru"
                                      << "1984 — 2024"
                                      << "1984 — 2024";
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
  void cases() {
    QFETCH(int, mode);
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString suggestion;
    bool success = false;
    const bool same = m_->dm->SpellCheck(text, lang, mode, suggestion, success);
    QVERIFY(success);
    QCOMPARE(suggestion, expected);
    QCOMPARE(same, expected == text);
    // The suggestion is itself accepted (but an exception word in first place, which is
    // no longer the exception word once its first letter was raised).
    if (QTest::currentDataTag() != QString("1: exception word first"))
      QVERIFY(m_->dm->SpellCheck(expected, lang, mode, suggestion, success));
  }

  void missingDictionaryIsReportedWhenAsked() {
    MySettings.DoWarnSpellCheckNoDictionary = true;
    QString message;
    bool success = true;
    QVERIFY(!m_->dm->SpellCheck("война", "xx", 2, message, success));
    QVERIFY(!success);
    QCOMPARE(message, QString("Нет словаря для языка xx"));
  }

  void hostileTextsEndWell() {
    QString suggestion;
    bool success = false;
    const QStringList texts{QString(10000, QChar(u'ж')), QStringLiteral("Bookа миx''' \"\" («["),
                            QStringLiteral(" ' ' - -- … … "), QString()};
    for (const QString& text : texts) {
      for (int mode = 1; mode <= 3; ++mode) m_->dm->SpellCheck(text, "ru", mode, suggestion, success);
      QVERIFY(success);
    }
  }

  void dictionariesOpenOncePerLanguage() {
    THunspellDicList& dics = m_->dm->DicList();
    QString s;
    bool ok;
    for (int i = 0; i < 3; ++i) m_->dm->SpellCheck("поездка в москву", "ru", 2, s, ok);
    QVERIFY(dics.DicList().contains("ru"));
    QCOMPARE(dics.DicList().count("ru"), 1);
  }

  // Answers about exception words are remembered, and forgotten as soon as the words
  // change: through the editor's command, through the dialog's dataset, by a new run.
  void exceptionWordsSeenAsTheyChange() {
    TDataModule1& dm = *m_->dm;
    QVERIFY(!dm.SpellCheckExclusion("kindle", "ru"));
    QVERIFY(dm.AppendExclusion("kindle", "ru"));
    QVERIFY(dm.SpellCheckExclusion("kindle", "ru"));

    if (!dm.tblExclusions.Active()) dm.tblExclusions.Open();
    QVERIFY(dm.tblExclusions.Locate({"LANG", "WORDFORM"}, {"ru", "kindle"}));
    dm.tblExclusions.Delete();
    QVERIFY(!dm.SpellCheckExclusion("kindle", "ru"));

    TFbQuery q(dm.pFIBDatabase1);  // as an import writes
    q.SetSql("insert into EXCLUSIONS (LANG, WORDFORM) values ('ru', 'kindle')");
    q.ExecQuery();
    QVERIFY(!dm.SpellCheckExclusion("kindle", "ru"));
    dm.PrepareSpelling();
    QVERIFY(dm.SpellCheckExclusion("kindle", "ru"));
  }
};

QTEST_GUILESS_MAIN(TestSpellCheck)
#include "tst_spellcheck.moc"
