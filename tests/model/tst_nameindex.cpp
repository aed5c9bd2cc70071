// The author name record and the name index under which authors are stored and searched.

#include "model/AuthorName.h"

#include <QTest>

using namespace shelvix;

// Registering TAuthorName with Qt's meta-type system lets it serve as the type of a QTest data
// column.
Q_DECLARE_METATYPE(shelvix::TAuthorName)

namespace {

// Builds a name record field by field. The parameters after the middle name default to empty and
// follow the order of the seven index parts.
TAuthorName Author(const QString& last, const QString& first, const QString& middle, const QString& nick = {},
                   const QString& homePage = {}, const QString& email = {}, const QString& id = {}) {
  TAuthorName au;
  au.LName = last;
  au.FName = first;
  au.MName = middle;
  au.Nickname = nick;
  au.Homepage = homePage;
  au.Email = email;
  au.Id = id;
  return au;
}

}  // namespace

class TestNameIndex : public QObject {
  Q_OBJECT

 private slots:
  void getNameIndex_data();
  void getNameIndex();
  void nameIndex2Author_data();
  void nameIndex2Author();
  void roundTripGivesTrimmedParts_data();
  void roundTripGivesTrimmedParts();
};

// The expected index joins the parts with ";" and always holds at least the three name parts, so
// an empty record gives ";;". A later part is written only up to the last non-empty one, and the
// empty parts before it are kept, so an id of 42 alone gives ";;;;;;42". A nickname of " " counts
// as non-empty.
void TestNameIndex::getNameIndex_data() {
  QTest::addColumn<TAuthorName>("author");
  QTest::addColumn<QString>("expected");
  QTest::newRow("full name") << Author("Иванов", "Иван", "Петрович") << "Иванов;Иван;Петрович";
  QTest::newRow("no middle name") << Author("Иванов", "Иван", "") << "Иванов;Иван;";
  QTest::newRow("id only behind names") << Author("Иванов", "Иван", "", "", "", "", "42") << "Иванов;Иван;;;;;42";
  QTest::newRow("nothing") << TAuthorName() << ";;";
  QTest::newRow("only an id") << Author("", "", "", "", "", "", "42") << ";;;;;;42";
  QTest::newRow("nickname ends the index") << Author("", "", "", "Ник") << ";;;Ник";
  QTest::newRow("e-mail keeps the empty parts before it")
      << Author("Петров", "", "", "", "", "p@mail.ru") << "Петров;;;;;p@mail.ru";
  QTest::newRow("home page and id") << Author("A", "B", "C", "", "http://x", "", "7") << "A;B;C;;http://x;;7";
  QTest::newRow("blank nickname counts as a part") << Author("A", "", "", " ") << "A;;; ";
}

// The form that takes a record and the seven-argument form must produce the same text.
void TestNameIndex::getNameIndex() {
  QFETCH(TAuthorName, author);
  QFETCH(QString, expected);
  QCOMPARE(GetNameIndexFromAu(author), expected);
  QCOMPARE(
      GetNameIndex(author.LName, author.FName, author.MName, author.Nickname, author.Homepage, author.Email, author.Id),
      expected);
}

// Parsing trims each part and treats parts that are not there as empty. Anything after the seventh
// part is ignored, as the "extra" row shows.
void TestNameIndex::nameIndex2Author_data() {
  QTest::addColumn<QString>("index");
  QTest::addColumn<TAuthorName>("expected");
  QTest::newRow("two parts") << "Иванов;Иван" << Author("Иванов", "Иван", "");
  QTest::newRow("blanks around parts, fourth part") << " Иванов ; Иван ; ; Ник" << Author("Иванов", "Иван", "", "Ник");
  QTest::newRow("empty text") << "" << TAuthorName();
  QTest::newRow("empty index") << ";;" << TAuthorName();
  QTest::newRow("all seven") << "L;F;M;N;H;E;I" << Author("L", "F", "M", "N", "H", "E", "I");
  QTest::newRow("id stops at a further separator")
      << "L;F;M;N;H;E;I;extra" << Author("L", "F", "M", "N", "H", "E", "I");
  QTest::newRow("trailing separator") << "Иванов;" << Author("Иванов", "", "");
}

void TestNameIndex::nameIndex2Author() {
  QFETCH(QString, index);
  QFETCH(TAuthorName, expected);
  QCOMPARE(NameIndex2Author(index), expected);
}

// A round trip returns the parts trimmed. For example, a middle name of " " comes back empty, and
// an id of " 1 " comes back as "1".
void TestNameIndex::roundTripGivesTrimmedParts_data() {
  QTest::addColumn<TAuthorName>("author");
  QTest::addColumn<TAuthorName>("expected");
  QTest::newRow("plain") << Author("Иванов", "Иван", "Петрович") << Author("Иванов", "Иван", "Петрович");
  QTest::newRow("blanks") << Author(" Иванов", "Иван ", " ", " Ник ", "", " e@x ", " 1 ")
                          << Author("Иванов", "Иван", "", "Ник", "", "e@x", "1");
  QTest::newRow("only id") << Author("", "", "", "", "", "", "42") << Author("", "", "", "", "", "", "42");
  QTest::newRow("everything") << Author("L", "F", "M", "N", "H", "E", "I") << Author("L", "F", "M", "N", "H", "E", "I");
}

void TestNameIndex::roundTripGivesTrimmedParts() {
  QFETCH(TAuthorName, author);
  QFETCH(TAuthorName, expected);
  QCOMPARE(NameIndex2Author(GetNameIndexFromAu(author)), expected);
}

QTEST_GUILESS_MAIN(TestNameIndex)
#include "tst_nameindex.moc"
