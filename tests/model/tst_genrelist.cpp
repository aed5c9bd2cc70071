// The genre table and the genres file reader.

#include "model/GenreList.h"
#include "text/Cp1251.h"
#include "text/TextFileLines.h"
#include "text/TextWords.h"

#include "TestPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace shelvix;

// Qt Test runs each private slot as a test function, and a slot whose name ends in _data supplies
// the rows that the slot of the same name reads back with QFETCH.
class TestGenreList : public QObject {
  Q_OBJECT

 private slots:
  void genreLine_data();
  void genreLine();
  void emptyLineResetsGroup();
  void firstLineOfACodeWins();
  void keptInOrderOfCode();
  void find_data();
  void find();
  void separatorsRestored();
  void clearData();
  void missingFileIsReported();
  void fileEncodings_data();
  void fileEncodings();
  void programFileKnowsEverySchemaGenre();
};

// Each row feeds one group line and one genre line. An empty expected code means the pair must
// yield no genre at all. Example: the group line "Дом…Home: a: b " is expected to give the group
// name "Дом" and the id "a: b", because the id is everything after the first colon behind the
// ellipsis, trimmed at both ends.
void TestGenreList::genreLine_data() {
  QTest::addColumn<QString>("groupLine");
  QTest::addColumn<QString>("genreLine");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("descRu");
  QTest::addColumn<QString>("descEn");
  QTest::addColumn<QString>("groupName");
  QTest::addColumn<QString>("groupId");
  QTest::newRow("ordinary") << "Фантастика…Science fiction: sf"
                            << " sf_history  Альтернативная история…Alternative history"
                            << "sf_history"
                            << "Альтернативная история"
                            << "Alternative history"
                            << "Фантастика"
                            << "sf";
  QTest::newRow("tab between code and text") << "Фантастика…Science fiction: sf"
                                             << " sf_space\tКосмическая фантастика…Space fiction"
                                             << "sf_space"
                                             << "Космическая фантастика"
                                             << "Space fiction"
                                             << "Фантастика"
                                             << "sf";
  // Without an ellipsis the whole text after the code becomes the Russian description, and the
  // English one stays empty.
  QTest::newRow("no ellipsis in genre line") << "Проза…Prose: prose"
                                             << " prose_classic   Классическая проза"
                                             << "prose_classic"
                                             << "Классическая проза"
                                             << ""
                                             << "Проза"
                                             << "prose";
  QTest::newRow("code without description") << "Проза…Prose: prose"
                                            << " prose_rus"
                                            << "prose_rus"
                                            << ""
                                            << ""
                                            << "Проза"
                                            << "prose";
  QTest::newRow("group without id") << "Разное…Other"
                                    << " other  Другое…Other"
                                    << "other"
                                    << "Другое"
                                    << "Other"
                                    << "Разное"
                                    << "";
  // With no ellipsis the whole trimmed group line is taken as the name, colon included, and no id
  // is split off.
  QTest::newRow("group without ellipsis") << "Разное: misc"
                                          << " other  Другое…Other"
                                          << "other"
                                          << "Другое"
                                          << "Other"
                                          << "Разное: misc"
                                          << "";
  QTest::newRow("id behind first colon, trimmed") << "Дом…Home: a: b "
                                                  << " home  Дом…Home"
                                                  << "home"
                                                  << "Дом"
                                                  << "Home"
                                                  << "Дом"
                                                  << "a: b";
  // A line that starts with a tab rather than a space counts as a group line, so neither line
  // produces a genre and the list stays empty.
  QTest::newRow("line starting with a tab is a group") << "Дом…Home: home"
                                                       << "\tcooking Кулинария…Cooking"
                                                       << ""
                                                       << ""
                                                       << ""
                                                       << ""
                                                       << "";
}

// Loads the two lines into a fresh list and, when a code is expected, checks every field of the
// single genre at index 0.
void TestGenreList::genreLine() {
  QFETCH(QString, groupLine);
  QFETCH(QString, genreLine);
  QFETCH(QString, code);
  QFETCH(QString, descRu);
  QFETCH(QString, descEn);
  QFETCH(QString, groupName);
  QFETCH(QString, groupId);
  TGenreList list;
  list.LoadFromLines({groupLine, genreLine});
  // When no code is expected, only the count is checked, because there is no genre to inspect.
  if (code.isEmpty()) {
    QCOMPARE(list.Count(), 0);
    return;
  }
  QCOMPARE(list.Count(), 1);
  const TGenre* genre = list.Items(0);
  QCOMPARE(genre->Name, code);
  QCOMPARE(genre->DescRu, descRu);
  QCOMPARE(genre->DescEn, descEn);
  QCOMPARE(genre->GroupName, groupName);
  QCOMPARE(genre->GroupId, groupId);
}

// The empty third line clears the current group. As a result sf_b, which follows it, gets an empty
// group name and id instead of inheriting "Фантастика" from sf_a.
void TestGenreList::emptyLineResetsGroup() {
  TGenreList list;
  list.LoadFromLines({"Фантастика…Science fiction: sf", " sf_a  А…A", "", " sf_b  Б…B"});
  QCOMPARE(list.Count(), 2);
  QCOMPARE(list.FindGenre("sf_a")->GroupName, "Фантастика");
  QCOMPARE(list.FindGenre("sf_b")->GroupName, "");
  QCOMPARE(list.FindGenre("sf_b")->GroupId, "");
}

// "dup" appears under two groups but is kept once. The entry carries the descriptions and group id
// of its first occurrence, and the later line is dropped rather than overwriting it.
void TestGenreList::firstLineOfACodeWins() {
  TGenreList list;
  list.LoadFromLines({"Первая…First: one", " dup  Первое…First", "Вторая…Second: two", " dup  Второе…Second"});
  QCOMPARE(list.Count(), 1);
  const TGenre* genre = list.FindGenre("dup");
  QCOMPARE(genre->DescRu, "Первое");
  QCOMPARE(genre->DescEn, "First");
  QCOMPARE(genre->GroupId, "one");
}

// Iteration follows the order of the codes, not the order of the lines. Worked order by code unit:
// "B" (0x42) and "_" (0x5F) both come before "a" (0x61), and "a" comes before "ab" because it is a
// prefix of it.
void TestGenreList::keptInOrderOfCode() {
  TGenreList list;
  list.LoadFromLines({" b  Б", " a  А", " B  Бб", " _x  Икс", " ab  АБ"});
  QStringList codes;
  for (const TGenre* genre : list) codes << genre->Name;
  // Ordinal comparison: upper case and "_" before lower case.
  QCOMPARE(codes, QStringList({"B", "_x", "a", "ab", "b"}));
}

// index is the position Find reports. For a code that is found, it is that code's position. For a
// code that is not found, it is where the code would fit among the sorted adv_animal, det_crime
// and sf_space. For example, "cooking" falls between adv_animal and det_crime, which gives 1, and
// "zzz" falls after all three, which gives 3. "DET_CRIME" sorts before "adv_animal" and is not
// found, so matching is case sensitive.
void TestGenreList::find_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<bool>("found");
  QTest::addColumn<int>("index");
  QTest::newRow("first") << "adv_animal" << true << 0;
  QTest::newRow("middle") << "det_crime" << true << 1;
  QTest::newRow("last") << "sf_space" << true << 2;
  QTest::newRow("before all") << "aaa" << false << 0;
  QTest::newRow("between") << "cooking" << false << 1;
  QTest::newRow("after all") << "zzz" << false << 3;
  QTest::newRow("other case") << "DET_CRIME" << false << 0;
}

void TestGenreList::find() {
  QFETCH(QString, code);
  QFETCH(bool, found);
  QFETCH(int, index);
  TGenreList list;
  list.LoadFromLines({" sf_space  К", " adv_animal  Ж", " det_crime  К"});
  // at starts at -1, so the check also proves that Find writes the position when the code is
  // absent.
  qsizetype at = -1;
  QCOMPARE(list.Find(code, at), found);
  QCOMPARE(at, qsizetype(index));
  // FindGenre must agree with Find about whether the code is present.
  QCOMPARE(list.FindGenre(code) != nullptr, found);
}

void TestGenreList::separatorsRestored() {
  // Starting from the full delimiter set means the final check fails if loading leaves its own
  // space-and-tab setting in place.
  SetWordSeparators(WordDelimiters.toString());
  TGenreList list;
  list.LoadFromLines({" sf-space  Космос-фантастика…Space"});
  // While reading only space and tab separate words, so "-" stays in the code.
  QCOMPARE(list.Items(0)->Name, "sf-space");
  QCOMPARE(GetWordSeparators(), WordDelimiters.toString());
  SetWordSeparators(QStringLiteral(" "));
}

// After ClearData the list is empty, and a later load starts from nothing, so "a" from before the
// clear is no longer found.
void TestGenreList::clearData() {
  TGenreList list;
  list.LoadFromLines({" a  А", " b  Б"});
  list.ClearData();
  QCOMPARE(list.Count(), 0);
  list.LoadFromLines({" c  В"});
  QCOMPARE(list.Count(), 1);
  QVERIFY(!list.FindGenre("a"));
}

// A failed file load returns false, puts the file path into the error text, and leaves the genres
// loaded earlier in place, so the count stays 1.
void TestGenreList::missingFileIsReported() {
  QTemporaryDir dir;
  const QString missing = dir.filePath("genres.rus.txt");
  TGenreList list;
  list.LoadFromLines({" a  А"});
  QString error;
  QVERIFY(!list.LoadFromFile(missing, &error));
  QVERIFY2(error.contains(missing), qPrintable(error));
  QCOMPARE(list.Count(), 1);
}

// The same CRLF-ended text is written as UTF-8 with and without a byte-order mark, as
// Windows-1251, as UTF-16LE with a mark, and as UTF-8 with LF line ends. Every variant must read
// back as the same two lines.
void TestGenreList::fileEncodings_data() {
  const QString text =
      QStringLiteral("Фантастика…Science fiction: sf\r\n sf_history  Альтернативная история…Alternative\r\n");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  QTest::newRow("UTF-8 without mark") << text.toUtf8();
  QTest::newRow("Windows-1251") << ToCp1251(text);
  // The UTF-16 bytes are built by hand: first the mark FF FE, then the string's code units copied
  // raw. That is two bytes per unit, hence text.size() * 2, and the units are in the host's byte
  // order.
  QByteArray utf16("\xFF\xFE", 2);
  utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QTest::newRow("UTF-16LE with byte-order mark") << utf16;
  QTest::newRow("LF line ends") << QString(text).replace("\r\n", "\n").toUtf8();
}

// The low-level line reader and the genre loader are checked on the same file. Exactly two lines
// means the final line end does not produce an extra empty line.
void TestGenreList::fileEncodings() {
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  const QString fileName = dir.filePath("genres.rus.txt");
  QFile file(fileName);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  QStringList lines;
  QVERIFY(ReadTextFileLines(fileName, lines));
  QCOMPARE(lines.size(), 2);
  QCOMPARE(lines[0], "Фантастика…Science fiction: sf");
  TGenreList list;
  QVERIFY(list.LoadFromFile(fileName));
  QCOMPARE(list.Count(), 1);
  QCOMPARE(list.Items(0)->Name, "sf_history");
  QCOMPARE(list.Items(0)->DescRu, "Альтернативная история");
  QCOMPARE(list.Items(0)->GroupName, "Фантастика");
}

// Takes every enumeration value from the shipped genre schema with a regular expression. The
// shipped genres file must then know each value, with both descriptions and a group name.
void TestGenreList::programFileKnowsEverySchemaGenre() {
  QFile schema(test::ProgramDir() + "FictionBookGenres.xsd");
  QVERIFY2(schema.open(QIODevice::ReadOnly), qPrintable(schema.fileName()));
  const QString xsd = QString::fromUtf8(schema.readAll());
  static const QRegularExpression enumeration(R"re(<xs:enumeration\s+value="([^"]+)")re");
  QStringList codes;
  for (const QRegularExpressionMatch& match : enumeration.globalMatch(xsd)) codes << match.captured(1);
  // Requiring more than 100 codes stops the loop below from passing with nothing to check if the
  // pattern matched nothing.
  QVERIFY2(codes.size() > 100, "the genre schema lists the genre codes");

  TGenreList list;
  QString error;
  QVERIFY2(list.LoadFromFile(test::ProgramDir() + "genres.rus.txt", &error), qPrintable(error));
  for (const QString& code : codes) {
    const TGenre* genre = list.FindGenre(code);
    QVERIFY2(genre, qPrintable("unknown genre " + code));
    QVERIFY2(!genre->DescRu.isEmpty() && !genre->DescEn.isEmpty(), qPrintable(code));
    QVERIFY2(!genre->GroupName.isEmpty(), qPrintable(code));
  }
  // No code may begin with U+FEFF, which would show that a byte-order mark had been kept as part
  // of the text.
  for (const TGenre* genre : list) QVERIFY2(!genre->Name.startsWith(QChar(0xFEFF)), "byte-order mark read as text");
}

QTEST_GUILESS_MAIN(TestGenreList)
#include "tst_genrelist.moc"
