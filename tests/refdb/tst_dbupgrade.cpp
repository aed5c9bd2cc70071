// The upgrade list of the reference database: text only, no database.

#include "refdb/DbUpgrade.h"

#include <QtTest>

using namespace shelvix;

// Registers the list type with Qt's meta-type system so the data function can declare it as a
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(QList<TUpgradeLine>)

class TestDbUpgrade : public QObject {
  Q_OBJECT
 private slots:
  void upgradeList_data();
  void upgradeList();
};

void TestDbUpgrade::upgradeList_data() {
  using K = TUpgradeLine::TKind;
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<TUpgradeLine>>("expected");
  // The first row uses "\r\n" line ends, so a carriage return must not end up in any name or
  // value.
  QTest::newRow("all kinds") << "#VER=1.05\r\n#PATCH=p105.sql\r\n#ASOUND=1\r\n"
                             << QList<TUpgradeLine>{{K::Version, "1.05"}, {K::Patch, "p105.sql"}, {K::Sound, "1"}};
  // The name is matched regardless of case and the blanks around the name and the value are
  // trimmed; the backslash inside the value is kept unchanged.
  QTest::newRow("names ignore case and blanks")
      << " #ver = 1.06 \n#Patch=sub\\p.sql" << QList<TUpgradeLine>{{K::Version, "1.06"}, {K::Patch, "sub\\p.sql"}};
  // None of these lines has the accepted form: one has no leading '#', one has no '=' or value,
  // and one has an unknown name. Each is dropped, so the list is empty.
  QTest::newRow("other lines dropped") << "; comment\nVER=1.07\n#VER\n#VERSION=2\nplain text" << QList<TUpgradeLine>{};
}

void TestDbUpgrade::upgradeList() {
  QFETCH(QString, text);
  QFETCH(QList<TUpgradeLine>, expected);
  QCOMPARE(ParseUpgradeList(text), expected);
}

QTEST_GUILESS_MAIN(TestDbUpgrade)
#include "tst_dbupgrade.moc"
