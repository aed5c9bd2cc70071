// Spelling dictionaries over the real Hunspell library and the dictionaries beside the
// program: opening per language, the queue of open spellers, languages without one.

#include "TestFiles.h"
#include "TestPaths.h"
#include "text/HunspellDicList.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>
#include <vector>

using namespace shelvix;
using namespace shelvix::test;

class TestHunspell : public QObject {
  Q_OBJECT

  static QString Dic() { return ProgramDir() + "Dic/"; }

 private Q_SLOTS:
  void spellsWithTheLanguagesDictionary() {
    THunspellDicList list(Dic(), 5);
    TDicResult r = TDicResult::NoLibrary;
    QVERIFY(list.SetCurrentLang("ru", r));
    QCOMPARE(r, TDicResult::Ready);
    QVERIFY(list.Spell("книга"));
    QVERIFY(list.Spell("Москва"));
    QVERIFY(!list.Spell("москва"));
    QVERIFY(!list.Spell("кнгиа"));
    QStringList suggestions;
    list.Suggest("кнгиа", suggestions);
    QVERIFY2(suggestions.contains("книга"), qPrintable(suggestions.join(',')));
    QStringList stems;
    list.Stem("книгами", stems);
    QVERIFY(stems.contains("книга"));
    QVERIFY(list.SetCurrentLang("en", r));
    QVERIFY(list.Spell("London") && !list.Spell("london") && list.Spell("book"));
    // Words nobody writes, of any length, are simply unknown.
    QVERIFY(!list.Spell(QString(10000, QChar(u'ж'))));
    QVERIFY(!list.Spell(QString()));
  }

  void queueKeepsTheMostRecentlyUsed() {
    THunspellDicList list(Dic(), 2);
    TDicResult r;
    for (const char* lang : {"ru", "en", "ru", "de"}) QVERIFY(list.SetCurrentLang(lang, r));
    QCOMPARE(list.DicList(), QStringList({"de", "ru"}));  // "en" was used least recently
    QCOMPARE(list.CurrentLang(), QString("de"));
    QVERIFY(list.SetCurrentLang("EN", r));  // opened again, case does not matter
    QCOMPARE(list.DicList(), QStringList({"EN", "de"}));
    list.SetQueueSize(1);
    QCOMPARE(list.DicList(), QStringList({"EN"}));
  }

  void languagesWithoutDictionary() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/";
    // A pair under another code works; a dictionary without its affix file, an empty one
    // and one that is no dictionary do not.
    QFile::copy(Dic() + "ru_RU.dic", path + "xx_ok.dic");
    QFile::copy(Dic() + "ru_RU.aff", path + "xx_ok.aff");
    QFile::copy(Dic() + "ru_RU.dic", path + "yy_RU.dic");
    WriteFile(path + "zz_A.dic", "");
    WriteFile(path + "zz_A.aff", "SET UTF-8\n");
    WriteFile(path + "zz_B.dic", "\x01\x02 garbage\nword\n");
    WriteFile(path + "zz_B.aff", "garbage");
    THunspellDicList list(path, 5);
    TDicResult r;
    QVERIFY(list.SetCurrentLang("xx", r));
    QVERIFY(list.Spell("книга"));
    for (const char* lang : {"yy", "zz", "ru"}) {
      QVERIFY(!list.SetCurrentLang(lang, r));
      QCOMPARE(r, TDicResult::NoDictionary);
    }
    QCOMPARE(list.NotFoundDicList(), QStringList({"ru", "yy", "zz"}));
    QVERIFY(!list.Spell("книга"));  // no language is current after a failure
    // A dictionary added later is not looked for again while the list lives.
    QFile::copy(Dic() + "ru_RU.aff", path + "yy_RU.aff");
    QVERIFY(!list.SetCurrentLang("yy", r));

    THunspellDicList noFolder(path + "missing/", 5);
    QVERIFY(!noFolder.SetCurrentLang("ru", r));
    QCOMPARE(r, TDicResult::NoLibrary);
  }

  // Dictionaries opened ahead from other threads are what the list then uses; one that
  // is missing answers as if looked for directly; a list destroyed with dictionaries
  // still being opened waits for them.
  void prefetchedDictionariesAreTakenOver() {
    {
      THunspellDicList list(Dic(), 5);
      std::vector<std::thread> askers;
      for (const char* lang : {"ru", "EN", "ru", "yy", "en"})
        askers.emplace_back([&list, lang] { list.Prefetch(lang); });
      for (std::thread& t : askers) t.join();
      TDicResult r;
      QVERIFY(list.SetCurrentLang("ru", r));
      QVERIFY(list.Spell("Москва") && !list.Spell("москва"));
      QVERIFY(list.SetCurrentLang("en", r));
      QVERIFY(list.Spell("London") && !list.Spell("london"));
      QVERIFY(!list.SetCurrentLang("yy", r));
      QCOMPARE(r, TDicResult::NoDictionary);
      QCOMPARE(list.DicList(), QStringList({"en", "ru"}));
    }
    THunspellDicList abandoned(Dic(), 5);
    abandoned.Prefetch("ru");
    abandoned.Prefetch("de");
  }

  // The own folder first, then the second one (the system's dictionaries); the language
  // "xx" is the Russian dictionary under another code, "en" the English one.
  void ownFolderThenTheSystems_data() {
    QTest::addColumn<QString>("own");       // "missing", "empty", or the dictionary put there
    QTest::addColumn<QString>("fallback");  // "none", "missing", or the dictionary put there
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("word");  // a word the opened dictionary knows
    QTest::newRow("no own folder: the system's") << "missing" << "ru_RU" << int(TDicResult::Ready) << "книга";
    QTest::newRow("an empty own folder: the system's") << "empty" << "ru_RU" << int(TDicResult::Ready) << "книга";
    QTest::newRow("own dictionary wins") << "en_US" << "ru_RU" << int(TDicResult::Ready) << "book";
    QTest::newRow("own dictionary, no system folder") << "ru_RU" << "missing" << int(TDicResult::Ready) << "книга";
    QTest::newRow("neither folder") << "missing" << "missing" << int(TDicResult::NoLibrary) << "";
    QTest::newRow("no second folder given") << "missing" << "none" << int(TDicResult::NoLibrary) << "";
    QTest::newRow("folders without the language") << "empty" << "empty" << int(TDicResult::NoDictionary) << "";
  }
  void ownFolderThenTheSystems() {
    QFETCH(QString, own);
    QFETCH(QString, fallback);
    QFETCH(int, result);
    QFETCH(QString, word);
    QTemporaryDir dir;
    bool copied = true;
    auto folder = [&](const QString& name, const QString& content) {
      const QString path = dir.path() + "/" + name + "/";
      if (content == "none") return QString();
      if (content == "missing") return path;
      QDir().mkpath(path);
      if (content != "empty")
        for (const char* ext : {".dic", ".aff"}) copied = QFile::copy(Dic() + content + ext, path + "xx_TEST" + ext) && copied;
      return path;
    };
    THunspellDicList list(folder("own", own), 5, folder("system", fallback));
    QVERIFY(copied);
    TDicResult r = TDicResult::Ready;
    QCOMPARE(list.SetCurrentLang("xx", r), result == int(TDicResult::Ready));
    QCOMPARE(int(r), result);
    if (!word.isEmpty()) QVERIFY(list.Spell(word));
  }
};

QTEST_GUILESS_MAIN(TestHunspell)
#include "tst_hunspell.moc"
