// Whether an unknown author's name is plausible, and the rearranged name proposed, with
// the first names of a real reference database.

#include "../refdb/RefIoSupport.h"
#include "checks/NamePlausibility.h"
#include "text/TextWords.h"

#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

// One reference module holds four first names. StrangeName learns whether a word is a known first
// name only through the lookup passed to it, here FNameExists on that module.
class TestNamePlausibility : public QObject {
  Q_OBJECT
  std::unique_ptr<TRefModule> m_;

 private Q_SLOTS:
  void initTestCase() {
    SetWordSeparators(WordDelimiters.toString());  // as during a run
    m_ = std::make_unique<TRefModule>();
    QVERIFY(m_->Connect());
    // Names are stored after FNamePrepare, and the lookup below receives strings that StrangeName
    // has already prepared the same way.
    for (const char* name : {"Иван", "Петр", "Мария", "Яков"}) m_->dm->FNameAdd(TDataModule1::FNamePrepare(name));
  }

  // name and proposal list the last, first and middle name; strange is StrangeName's answer, and
  // proposal is what it writes into anew. A whole name in one field is split, so "Иван Петрович
  // Сидоров" in the last name gives Сидоров, Иван, Петрович. Fields that already fit, initials and
  // two unknown foreign words are not strange, while an empty name is.
  void names_data() {
    QTest::addColumn<QStringList>("name");  // last, first, middle
    QTest::addColumn<bool>("strange");
    QTest::addColumn<QStringList>("proposal");  // last, first, middle
    QTest::newRow("whole name in the last name")
        << QStringList{"Иван Петрович Сидоров", "", ""} << true << QStringList{"Сидоров", "Иван", "Петрович"};
    QTest::newRow("whole name in the middle name")
        << QStringList{"", "", "Иван Сидоров"} << true << QStringList{"Сидоров", "Иван", ""};
    QTest::newRow("whole name in the first name")
        << QStringList{"", "Мария Ивановна Петрова", ""} << true << QStringList{"Петрова", "Мария", "Ивановна"};
    QTest::newRow("right fields") << QStringList{"Сидоров", "Иван", "Петрович"} << false
                                  << QStringList{"Сидоров", "Иван", "Петрович"};
    QTest::newRow("first and middle exchanged")
        << QStringList{"Сидоров", "Петрович", "Иван"} << true << QStringList{"Сидоров", "Иван", "Петрович"};
    QTest::newRow("initials") << QStringList{"Сидоров", "И.", "П."} << false << QStringList{"Сидоров", "И.", "П."};
    QTest::newRow("two initials in one field")
        << QStringList{"Сидоров", "И.П.", ""} << true << QStringList{"Сидоров", "И.П.", ""};
    QTest::newRow("last name alone") << QStringList{"Сидоров", "", ""} << true << QStringList{"Сидоров", "", ""};
    QTest::newRow("surname-like first name")
        << QStringList{"Иван", "Сидоров", ""} << true << QStringList{"Сидоров", "Иван", ""};
    QTest::newRow("patronymic in the last name")
        << QStringList{"Петрович", "Иван", "Сидоров"} << true << QStringList{"Сидоров", "Иван", "Петрович"};
    // Петр is in the reference list, so it moves to the first name and the unknown Смит becomes
    // the surname.
    QTest::newRow("known first name as last name")
        << QStringList{"Петр", "Смит", ""} << true << QStringList{"Смит", "Петр", ""};
    QTest::newRow("Яков is no surname") << QStringList{"Яков", "Смит", ""} << true << QStringList{"Смит", "Яков", ""};
    // A strange name keeps its fields when no better split exists: digits, a comma or a trailing
    // dot only mark it.
    QTest::newRow("digits only") << QStringList{"123", "Иван", ""} << true << QStringList{"123", "Иван", ""};
    QTest::newRow("comma") << QStringList{"Сидоров,", "Иван", ""} << true << QStringList{"Сидоров,", "Иван", ""};
    QTest::newRow("dot in the last name")
        << QStringList{"Сидоров.", "Иван", ""} << true << QStringList{"Сидоров.", "Иван", ""};
    QTest::newRow("foreign name, both unknown")
        << QStringList{"Smith", "John", ""} << false << QStringList{"Smith", "John", ""};
    QTest::newRow("empty") << QStringList{"", "", ""} << true << QStringList{"", "", ""};
  }
  void names() {
    QFETCH(QStringList, name);
    QFETCH(bool, strange);
    QFETCH(QStringList, proposal);
    TAuthorName an;
    an.LName = name[0];
    an.FName = name[1];
    an.MName = name[2];
    an.Nickname = "ник";
    TAuthorName anew;
    // Captures this so every lookup reaches the module connected in initTestCase.
    auto known = [this](const QString& prepared) { return m_->dm->FNameExists(prepared); };
    QCOMPARE(StrangeName(an, anew, known), strange);
    QCOMPARE((QStringList{anew.LName, anew.FName, anew.MName}), proposal);
    // The nickname is carried into the proposal unchanged.
    QCOMPARE(anew.Nickname, QString("ник"));
  }

  // Each word is judged on its own by IsSurnameLike and IsPatronymicLike. Яков and Ева end like
  // surnames yet are not taken as ones, and the two-letter Ов is not one either.
  void wordTests_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("surname");
    QTest::addColumn<bool>("patronymic");
    for (const auto& [t, s, p] : {std::tuple{"Петров", true, false},
                                  {"Шевченко", true, false},
                                  {"Яков", false, false},
                                  {"Ов", false, false},
                                  {"Орлова", true, false},
                                  {"Ева", false, false},
                                  {"Достоевский", true, false},
                                  {"Иванович", false, true},
                                  {"Ильич", false, true},
                                  {"Петровна", false, true}})
      QTest::newRow(t) << QString::fromUtf8(t) << s << p;
  }
  void wordTests() {
    QFETCH(QString, text);
    QFETCH(bool, surname);
    QFETCH(bool, patronymic);
    QCOMPARE(IsSurnameLike(text), surname);
    QCOMPARE(IsPatronymicLike(text), patronymic);
  }
};

QTEST_GUILESS_MAIN(TestNamePlausibility)
#include "tst_nameplausibility.moc"
