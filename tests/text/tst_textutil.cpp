// General text helpers: dates, log indent, file names, SQL quoting, initials,
// alphabet detection, Cyrillic marking and Roman numerals.

#include "text/Util.h"

#include <QDateTime>
#include <QString>
#include <QTest>

using namespace shelvix;

// Each _data slot fills a table of rows, and the slot of the same name without the suffix runs
// once for each row, fetching that row's columns and comparing the helper's result with the
// expected column.
class TestTextUtil : public QObject {
  Q_OBJECT

 private slots:
  void fileDateToText_data();
  void fileDateToText();
  void logIndent_data();
  void logIndent();
  void makeValidFileName_data();
  void makeValidFileName();
  void shortenName_data();
  void shortenName();
  void shortenNameToBytes_data();
  void shortenNameToBytes();
  void sqlQuote_data();
  void sqlQuote();
  void makeInitial_data();
  void makeInitial();
  void alphabetMask_data();
  void alphabetMask();
  void hasMixedAlphabetWord_data();
  void hasMixedAlphabetWord();
  void markCyrillicRuns_data();
  void markCyrillicRuns();
  void romanToInt_data();
  void romanToInt();
  void shortenValueSets_data();
  void shortenValueSets();
};

void TestTextUtil::shortenValueSets_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("expected");
  // Seven values go over the limit: the first five are kept and "… ещё 2" counts the two that were
  // dropped.
  QTest::newRow("long set cut") << "The value 'x' is not an element of the set {'a', 'b', 'c', 'd', 'e', 'f', 'g'}."
                                << "The value 'x' is not an element of the set {'a', 'b', 'c', 'd', 'e', … ещё 2}.";
  // A set of two values is under the limit and is left as it is.
  QTest::newRow("short set kept") << "set {'a', 'b'}." << "set {'a', 'b'}.";
  // Each brace set is handled on its own. Six values keep five plus "… ещё 1", and the one-value
  // set after it is untouched.
  QTest::newRow("two sets") << "{'1', '2', '3', '4', '5', '6'} and {'x'}" << "{'1', '2', '3', '4', '5', … ещё 1} and {'x'}";
  // Braces that hold a namespace in front of an element name have no quoted values, so they are
  // not treated as a set.
  QTest::newRow("braces of a name stay") << "Element '{http://www.gribuser.ru/xml/fictionbook/2.0}genre'"
                                         << "Element '{http://www.gribuser.ru/xml/fictionbook/2.0}genre'";
  QTest::newRow("no set") << "plain text" << "plain text";
}

void TestTextUtil::shortenValueSets() {
  QFETCH(QString, message);
  QFETCH(QString, expected);
  QCOMPARE(ShortenValueSets(message), expected);
}

void TestTextUtil::fileDateToText_data() {
  QTest::addColumn<QDateTime>("stamp");
  QTest::addColumn<QString>("expected");
  // Only the local date is kept. The rows near midnight check that the time of day never moves the
  // date by a day.
  QTest::newRow("ordinary") << QDateTime(QDate(2023, 5, 7), QTime(12, 0), Qt::LocalTime) << "2023-05-07";
  QTest::newRow("just after midnight") << QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1), Qt::LocalTime) << "2001-01-01";
  QTest::newRow("just before midnight") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime)
                                        << "1999-12-31";
  // A default-constructed, invalid QDateTime gives an empty string, not a placeholder date.
  QTest::newRow("invalid") << QDateTime() << "";
}

void TestTextUtil::fileDateToText() {
  QFETCH(QDateTime, stamp);
  QFETCH(QString, expected);
  QCOMPARE(FileDateToText(stamp), expected);
}

void TestTextUtil::logIndent_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<QString>("expected");
  // Each level adds two spaces, so level 3 gives six. A negative level gives the same empty string
  // as level 0.
  QTest::newRow("top") << 0 << "";
  QTest::newRow("one archive deep") << 1 << "  ";
  QTest::newRow("three deep") << 3 << "      ";
  QTest::newRow("negative") << -1 << "";
}

void TestTextUtil::logIndent() {
  QFETCH(int, level);
  QFETCH(QString, expected);
  QCOMPARE(LogIndent(level), expected);
}

void TestTextUtil::makeValidFileName_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("keepPathDelimiters");
  QTest::addColumn<QString>("expected");
  // In C++ the input is a:b\\c .\d. The colon becomes an underscore, the double backslash becomes
  // one, and the space and dot in front of the next backslash are removed, giving a_b\c\d.
  QTest::newRow("collapses path pieces") << "a:b\\\\c .\\d" << true << "a_b\\c\\d";
  // Without path delimiters, the same pieces come out joined by single underscores.
  QTest::newRow("path pieces without delimiters") << "a:b\\\\c .\\d" << false << "a_b_c_d";
  // Each of these nine characters becomes an underscore. The forward slash is replaced even when
  // delimiters are kept, so only the backslash counts as a path delimiter.
  QTest::newRow("every bad character") << "a?b:c;d*e|f>g<h/i" << true << "a_b_c_d_e_f_g_h_i";
  // Dots in front of a backslash are dropped.
  QTest::newRow("repeated dots") << "a..\\b" << true << "a\\b";
  QTest::newRow("repeated spaces") << "a  \\b" << true << "a\\b";
  // The dot loop runs before the space loop, so a dot that a space hid stays.
  QTest::newRow("dot then space") << "a. \\b" << true << "a.\\b";
  QTest::newRow("three backslashes") << "a\\\\\\b" << true << "a\\b";
  // A dot at the start of the name is dropped too, even though no name comes before it.
  QTest::newRow("leading dot") << ".\\b" << true << "\\b";
  // Double quotes are turned into single quotes, not underscores.
  QTest::newRow("double quotes") << "say \"hi\"" << true << "say 'hi'";
  QTest::newRow("cyrillic kept") << "Толстой\\Война и мир" << true << "Толстой\\Война и мир";
  QTest::newRow("empty") << "" << true << "";
}

void TestTextUtil::makeValidFileName() {
  QFETCH(QString, text);
  QFETCH(bool, keepPathDelimiters);
  QFETCH(QString, expected);
  QCOMPARE(MakeValidFileName(text, keepPathDelimiters), expected);
}

void TestTextUtil::shortenName_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("maxLength");
  QTest::addColumn<QString>("expected");
  // The text has 20 characters, more than 12. Dropping "(Series 5)" leaves "Title  end", 10
  // characters, and the double space then collapses to give "Title end".
  QTest::newRow("drops bracketed part") << "Title (Series 5) end" << 12 << "Title end";
  // Text within the limit comes back exactly as given, with no trimming or collapsing of spaces.
  QTest::newRow("fits: unchanged, not trimmed") << "  a  b  " << 8 << "  a  b  ";
  QTest::newRow("plain cut") << "Hello world" << 5 << "Hello";
  // The cut to 6 gives "Hello ", and the trailing blank is then trimmed.
  QTest::newRow("cut then trimmed") << "Hello wide world" << 6 << "Hello";
  QTest::newRow("cut after dropping brackets") << "Long title here (x)" << 10 << "Long title";
  // Only the last bracket pair is removed. That leaves "A (b) C", 7 characters, which fits in 8.
  QTest::newRow("only the last brackets") << "A (b) C (d)" << 8 << "A (b) C";
  // A ")" that comes before a "(" is not a pair, so nothing is dropped and the text is just cut to
  // 5 characters.
  QTest::newRow("brackets in wrong order stay") << "a)b(c d" << 5 << "a)b(c";
  // The cut comes before the spaces collapse. Nine characters give "a  b   c ", which collapses
  // and trims to "a b c", although the fully collapsed text would have fit.
  QTest::newRow("double spaces collapse") << "a  b   c  d" << 9 << "a b c";
  QTest::newRow("zero length") << "abc" << 0 << "";
}

void TestTextUtil::shortenName() {
  QFETCH(QString, text);
  QFETCH(int, maxLength);
  QFETCH(QString, expected);
  QCOMPARE(ShortenName(text, maxLength), expected);
}

void TestTextUtil::shortenNameToBytes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("maxBytes");
  QTest::addColumn<QString>("expected");
  QTest::newRow("fits: unchanged, not trimmed") << "  ая  " << 8 << "  ая  ";
  // The eight Cyrillic letters take 16 bytes and the space one more, so 17 bytes keep "Сентябрь ".
  // The trailing blank is then trimmed.
  QTest::newRow("Cyrillic counts two bytes, blank trimmed after the cut") << "Сентябрь октябрь" << 17 << "Сентябрь";
  // The whole text is 34 UTF-8 bytes. Without the bracketed part it is "Том  конец", 18 bytes,
  // which fits in 20 and collapses to a single space.
  QTest::newRow("bracketed part goes before the title") << "Том (Серия # 5) конец" << 20 << "Том конец";
  // Without the brackets the text is still 25 bytes. Cutting to 10 bytes keeps the five Cyrillic
  // letters of the first word.
  QTest::newRow("cut after dropping brackets") << "Очень длинное (x)" << 10 << "Очень";
  // "a" is 1 byte and the emoji is 4, so 5 bytes go over 4. The emoji is dropped whole rather than
  // split, and the "b" after it goes too.
  QTest::newRow("a character of four bytes is not split") << QString::fromUtf8(
                                                                 "a\xF0\x9F\x98\x80"
                                                                 "b")
                                                          << 4 << "a";
  QTest::newRow("zero bytes") << "абв" << 0 << "";
}

void TestTextUtil::shortenNameToBytes() {
  QFETCH(QString, text);
  QFETCH(int, maxBytes);
  QFETCH(QString, expected);
  QCOMPARE(ShortenNameToBytes(text, maxBytes), expected);
}

void TestTextUtil::sqlQuote_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  // The text is wrapped in single quotes and each apostrophe inside it is doubled.
  QTest::newRow("plain") << "Толстой"
                         << "'Толстой'";
  QTest::newRow("apostrophe") << "O'Brien"
                              << "'O''Brien'";
  // Two apostrophes become four, and the two wrapping quotes make six in all.
  QTest::newRow("only apostrophes") << "''"
                                    << "''''''";
  QTest::newRow("empty") << ""
                         << "''";
}

void TestTextUtil::sqlQuote() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(SqlQuote(text), expected);
}

void TestTextUtil::makeInitial_data() {
  QTest::addColumn<QString>("firstName");
  QTest::addColumn<QString>("expected");
  // "Дж" is kept as a two-letter initial. A lower-case "дж" is given a capital, while a one-letter
  // initial keeps its own case, as the "иван" row shows.
  QTest::newRow("Джон") << "Джон"
                        << "Дж.";
  QTest::newRow("lower case дж") << "джеймс"
                                 << "Дж.";
  QTest::newRow("иван") << "иван"
                        << "и.";
  QTest::newRow("one letter") << "Д"
                              << "Д.";
  QTest::newRow("latin") << "John"
                         << "J.";
  QTest::newRow("empty") << ""
                         << "";
}

void TestTextUtil::makeInitial() {
  QFETCH(QString, firstName);
  QFETCH(QString, expected);
  QCOMPARE(MakeInitial(firstName), expected);
}

void TestTextUtil::alphabetMask_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("expected");
  // The expected values read as bits: 1 for digits, 2 for Cyrillic and 4 for Latin. "Мир 2" gives
  // 2|1 = 3, and the Latin M in "Mир" gives 4|2 = 6. Spaces and punctuation add nothing.
  QTest::newRow("cyrillic and digit") << "Мир 2" << 3;
  QTest::newRow("latin M in cyrillic word") << "Mир" << 6;
  QTest::newRow("all three") << "Мир, peace 1" << 7;
  QTest::newRow("only latin") << "abc" << 4;
  QTest::newRow("only digits") << "123" << 1;
  QTest::newRow("only cyrillic") << "Мир" << 2;
  QTest::newRow("empty") << "" << 0;
}

void TestTextUtil::alphabetMask() {
  QFETCH(QString, text);
  QFETCH(int, expected);
  QCOMPARE(AlphabetMask(text), expected);
}

void TestTextUtil::hasMixedAlphabetWord_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("expected");
  // The result is true only when a single word holds both Latin and Cyrillic letters. Digits and
  // "№" are not another alphabet, and a hyphen splits words.
  QTest::newRow("separate words") << "Мир Peace" << false;
  QTest::newRow("latin M") << "Mир" << true;
  QTest::newRow("digits inside") << "Т34" << false;
  QTest::newRow("mixed word first") << "Mир peace" << true;
  QTest::newRow("mixed word last") << "peace Гдеx" << true;
  QTest::newRow("hyphen separates") << "abc-Где" << false;
  QTest::newRow("numero sign") << "№5" << false;
  QTest::newRow("empty") << "" << false;
}

void TestTextUtil::hasMixedAlphabetWord() {
  QFETCH(QString, text);
  QFETCH(bool, expected);
  QCOMPARE(HasMixedAlphabetWord(text), expected);
}

void TestTextUtil::markCyrillicRuns_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  // ">" goes before the first Cyrillic letter of a run. A space, a comma or a Cyrillic letter
  // after it keeps the run going, and "<" closes it after its last Cyrillic letter.
  QTest::newRow("title with latin") << "Война и мир (War and Peace)"
                                    << ">Война и мир< (War and Peace)";
  QTest::newRow("inside a word") << "abcЖЗdef"
                                 << "abc>ЖЗ<def";
  // When the run reaches the end of the text, the closing mark goes at the very end, so the comma,
  // the space and the digits after the letters are inside it.
  QTest::newRow("run to the end stays inside") << "Мир, 2024"
                                               << ">Мир, 2024<";
  // Digits and spaces in front of the first Cyrillic letter are not marked, so the run opens at
  // the letter.
  QTest::newRow("leading digits stay outside") << "1 Мир"
                                               << "1 >Мир<";
  // Before Latin text the run closes right after its last Cyrillic letter, leaving the space
  // outside.
  QTest::newRow("run before latin closes") << "Мир и War"
                                           << ">Мир и< War";
  QTest::newRow("one letter") << "Ж"
                              << ">Ж<";
  QTest::newRow("no cyrillic") << "abc 1"
                               << "abc 1";
  QTest::newRow("empty") << ""
                         << "";
}

void TestTextUtil::markCyrillicRuns() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(MarkCyrillicRuns(text), expected);
}

void TestTextUtil::romanToInt_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("value");
  QTest::newRow("XIV") << "XIV" << true << 14;
  QTest::newRow("XIV2") << "XIV2" << false << 0;
  // result is checked as well as the return value, so the value written for a bad string is part
  // of what the row expects.
  QTest::newRow("bad character in the middle") << "X2I" << false << 1;
  QTest::newRow("empty") << "" << true << 0;
  // Repeated numerals are summed without checking the standard form, so "IIII" is accepted as 4.
  QTest::newRow("IIII") << "IIII" << true << 4;
  // A smaller numeral in front of a larger one is subtracted: 100 − 1 = 99.
  QTest::newRow("IC") << "IC" << true << 99;
  QTest::newRow("lower case") << "mcmxc" << true << 1990;
  QTest::newRow("MMXXIV") << "MMXXIV" << true << 2024;
  // The Cyrillic letter that looks like X is not a Roman digit.
  QTest::newRow("cyrillic Х is no digit") << "Х" << false << 0;
}

void TestTextUtil::romanToInt() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(int, value);
  // result starts at −1 so that each comparison proves RomanToInt wrote it, including on the rows
  // where it fails.
  int result = -1;
  QCOMPARE(RomanToInt(text, result), ok);
  QCOMPARE(result, value);
}

QTEST_APPLESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
