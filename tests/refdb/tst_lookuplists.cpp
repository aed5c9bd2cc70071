// The lookup lists beside the program: reading the list files, lookups, ISBN and id
// patterns, name particles, title-case languages, and the regular expressions under them.

#include "base/RunLog.h"
#include "base/Settings.h"
#include "refdb/LookupLists.h"
#include "text/Cp1251.h"
#include "text/Regex.h"

#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Points at the lookup fixtures in the source tree, not the build tree. The path ends in a slash
// because callers append file names to it and the loaders take it as a folder in that form.
QString FixtureDir() { return SourceDir() + QStringLiteral("tests/refdb/fixtures/lookup/"); }

// The number (from 1) of the line of a file that reads exactly text; 0 when none does.
int LineNumberOf(const QString& fileName, const QString& text) {
  // Lines are split on line feeds only, so a line that ends in a carriage return is found only if
  // `text` includes it.
  const QStringList lines = QString::fromUtf8(ReadFile(fileName)).split(u'\n');
  const qsizetype index = lines.indexOf(text);
  // indexOf counts from 0, so a match on the third line (index 2) gives 3; a miss gives -1, which
  // becomes 0, and callers reject that with `QVERIFY(lineNo > 0)`.
  return index < 0 ? 0 : static_cast<int>(index + 1);
}

// Keeps, in log order, every log line that holds `fileName` anywhere. Because this is a substring
// test, both full paths and bare file names work as the filter; lutLineWithoutNameLogged uses bare
// names for two of the lists.
QStringList LinesNaming(const TRunLog& log, const QString& fileName) {
  QStringList result;
  for (const QString& line : log.Lines()) {
    if (line.contains(fileName)) result.append(line);
  }
  return result;
}

QByteArray Utf16LeWithBom(const QString& text) {
  // Writes the two-byte order mark first, then the raw UTF-16 units. Each unit takes two bytes,
  // hence `text.size() * 2`. The units are copied in the host's byte order.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return bytes;
}

}  // namespace

// Each `_data` slot fills a table of rows; its namesake fetches one row per run with QFETCH. The
// groups are the regex wrapper, the name=value tables, the pattern lists, logging of unusable
// lines, the files shipped beside the program, and the two static helpers.
class TestLookupLists : public QObject {
  Q_OBJECT

 private slots:
  void regexCompileErrors_data();
  void regexCompileErrors();
  void regexMatch_data();
  void regexMatch();
  void regexMovedKeepsPattern();

  void lutLookup_data();
  void lutLookup();
  void lutLanguageList_data();
  void lutLanguageList();
  void lutEncodings_data();
  void lutEncodings();
  void missingFileKeepsList();

  void patternListReading_data();
  void patternListReading();
  void validId_data();
  void validId();
  void validIdFollowsSetting();

  void badLineLoggedOncePerRun_data();
  void badLineLoggedOncePerRun();
  void lutLineWithoutNameLogged();

  void shippedFilesLoadCleanly();
  void shippedValidIsbn_data();
  void shippedValidIsbn();
  void shippedInvalidId_data();
  void shippedInvalidId();
  void shippedLanguageReplacements_data();
  void shippedLanguageReplacements();
  void shippedWordLists_data();
  void shippedWordLists();

  void partNameForLowCase_data();
  void partNameForLowCase();
  void titleCapsMode_data();
  void titleCapsMode();
};

// ---- Regular expressions ---------------------------------------------------------------

void TestLookupLists::regexCompileErrors_data() {
  // A valid pattern has offset -1. For the invalid ones the offset is where compiling failed:
  // after all 5 units of "^[0-9", at 3 for "a(b", and at 0 for a leading "*".
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<int>("offset");
  QTest::newRow("plain") << "^0+$" << true << -1;
  QTest::newRow("unclosed class") << "^[0-9" << false << 5;
  QTest::newRow("unclosed group") << "a(b" << false << 3;
  QTest::newRow("nothing to repeat") << "*a" << false << 0;
  // The offset counts UTF-16 units, not the bytes of the UTF-8 form.
  QTest::newRow("offset behind Cyrillic") << "жж)" << false << 2;
}

void TestLookupLists::regexCompileErrors() {
  QFETCH(QString, pattern);
  QFETCH(bool, valid);
  QFETCH(int, offset);
  // The wrapper keeps its pattern text even when compiling fails, as the Pattern() check below
  // requires.
  const TRegex regex(pattern);
  QCOMPARE(regex.IsValid(), valid);
  // An error message is present exactly when the pattern is invalid, so this checks both
  // directions at once.
  QCOMPARE(regex.ErrorMessage().isEmpty(), valid);
  QCOMPARE(regex.ErrorOffset(), qsizetype(offset));
  QCOMPARE(regex.Pattern(), pattern);
  // A regex that failed to compile must answer no, not fail in some other way. Its own pattern
  // text serves as a subject here.
  if (!valid) QVERIFY(!regex.Matches(pattern));
}

void TestLookupLists::regexMatch_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("caseless");
  QTest::addColumn<QString>("subject");
  // When the list is not empty, its first item is the whole match and the rest are the capture
  // groups in order.
  QTest::addColumn<QStringList>("groups");  // empty: no match
  QTest::addColumn<int>("start");
  // The search is unanchored: "b+" finds "bb" starting at index 1 of "abbc".
  QTest::newRow("somewhere in the subject") << "b+" << false << "abbc" << QStringList{"bb"} << 1;
  QTest::newRow("no match") << "^b" << false << "abc" << QStringList{} << 0;
  // Matching is case-sensitive unless the caseless option or an inline (?i) is given.
  QTest::newRow("case counts") << "москва" << false << "Москва" << QStringList{} << 0;
  QTest::newRow("caseless option, Cyrillic") << "москва" << true << "МОСКВА" << QStringList{"МОСКВА"} << 0;
  QTest::newRow("caseless inline, Cyrillic") << "(?i)ёж" << false << "ЁЖ" << QStringList{"ЁЖ"} << 0;
  QTest::newRow("word characters of any script") << R"(^\w+$)" << false << "Ёлка" << QStringList{"Ёлка"} << 0;
  // "Том " is four UTF-16 units, so the digits start at 4. The list holds the whole match followed
  // by group 1, and both are "12".
  QTest::newRow("start in UTF-16 units") << "(\\d+)" << false << "Том 12" << QStringList{"12", "12"} << 4;
  // These four UTF-8 bytes form one code point outside the BMP, which is two UTF-16 units, so "x"
  // starts at 2 rather than at 1 or 4.
  QTest::newRow("start behind a character outside the BMP")
      << "x" << false << QString::fromUtf8("\xF0\x9F\x93\x9Ax") << QStringList{"x"} << 2;
  // The branch not taken leaves group 1 as a null string, while group 2 holds "b".
  QTest::newRow("unused group is null") << "(a)|(b)" << false << "b" << QStringList{"b", QString(), "b"} << 0;
  // A group that took part but matched nothing is an empty string that is not null.
  QTest::newRow("empty group") << "a()b" << false << "ab" << QStringList{"ab", ""} << 0;
  // Nested repeats over 40 "a" followed by a "b" make the search backtrack heavily; the test
  // expects the wrapper to report no match.
  QTest::newRow("runaway pattern gives no match")
      << "^(a+)+$" << false << QString(40, u'a') + u'b' << QStringList{} << 0;
}

void TestLookupLists::regexMatch() {
  QFETCH(QString, pattern);
  QFETCH(bool, caseless);
  QFETCH(QString, subject);
  QFETCH(QStringList, groups);
  QFETCH(int, start);
  const TRegex regex(pattern, caseless ? TRegex::roCaseless : TRegex::roNone);
  QVERIFY2(regex.IsValid(), qPrintable(regex.ErrorMessage()));
  // The UTF-8 entry point must agree with the QString one for the same text.
  QCOMPARE(regex.Matches(subject), !groups.isEmpty());
  QCOMPARE(regex.MatchesUtf8(subject.toUtf8()), !groups.isEmpty());
  const std::optional<TRegexMatch> match = regex.Match(subject);
  QCOMPARE(match.has_value(), !groups.isEmpty());
  if (!match) return;
  QCOMPARE(match->Groups, groups);
  // QString equality treats null and empty as equal, so null-ness is compared item by item.
  for (qsizetype i = 0; i < groups.size(); ++i) QCOMPARE(match->Groups[i].isNull(), groups[i].isNull());
  // Start and Length are in UTF-16 units of the subject, so mid() on the subject must give back
  // the whole match.
  QCOMPARE(match->Start, qsizetype(start));
  QCOMPARE(match->Length, groups.first().size());
  QCOMPARE(subject.mid(match->Start, match->Length), groups.first());
}

void TestLookupLists::regexMovedKeepsPattern() {
  // A moved-from regex must report invalid and match nothing, while the target keeps the compiled
  // pattern.
  TRegex first(QStringLiteral("^a+$"));
  TRegex second(std::move(first));
  QVERIFY(second.IsValid());
  QVERIFY(second.Matches(QStringLiteral("aaa")));
  QVERIFY(!first.IsValid());
  QVERIFY(!first.Matches(QStringLiteral("aaa")));
  // A default-constructed regex is invalid; move assignment then gives it a working pattern.
  TRegex third;
  QVERIFY(!third.IsValid());
  third = std::move(second);
  QVERIFY(third.Matches(QStringLiteral("a")));
}

// ---- Name = value lists --------------------------------------------------------------

void TestLookupLists::lutLookup_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  // Fixture: "  RUS=ru  ", "rus=uk", "ua=uk", "noequals", "ru-ru=ru" and a comment.
  QTest::newRow("trimmed line") << "ru-ru"
                                << "ru";
  // The key is matched without regard to case, so "RU-RU" finds the "ru-ru" line.
  QTest::newRow("key in any case") << "RU-RU"
                                   << "ru";
  // Two lines share the name "rus" once they are trimmed and case-folded; the line that sorts
  // first wins, giving "ru" rather than "uk".
  QTest::newRow("first line of a name after sorting") << "rus"
                                                      << "ru";
  QTest::newRow("other name") << "ua"
                              << "uk";
  // A missing name yields an empty string; no null or empty distinction is tested.
  QTest::newRow("unknown name") << "en"
                                << "";
  QTest::newRow("line without = is no entry") << "noequals"
                                              << "";
  QTest::newRow("empty key") << ""
                             << "";
  QTest::newRow("comment is no entry") << "-- wrong codes"
                                       << "";
}

void TestLookupLists::lutLookup() {
  QFETCH(QString, key);
  QFETCH(QString, value);
  TLookupLists lists;
  // The loader takes a folder path ending in a slash and finds the file by its fixed name.
  QCOMPARE(lists.LoadLUTLang(FixtureDir()), TListLoad::Loaded);
  QCOMPARE(lists.LUTLang.Value(key), value);
}

void TestLookupLists::lutLanguageList_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("lang");
  QTest::addColumn<bool>("dotted");
  QTest::addColumn<bool>("hyphen");
  // Fixture: dotted "т=ru, uk", "etc=en"; hyphen "то=ru,uk".
  QTest::newRow("first language") << "т"
                                  << "ru" << true << false;
  // The value "ru, uk" is split at the comma and trimmed, so "uk" after the blank still counts.
  QTest::newRow("language behind a blank") << "т"
                                           << "uk" << true << false;
  QTest::newRow("language not listed") << "т"
                                       << "en" << false << false;
  // Only whole codes match: "u" sits inside "ru" and "uk" but is not listed as a code.
  QTest::newRow("part of a code is no code") << "т"
                                             << "u" << false << false;
  QTest::newRow("word in any case") << "ETC"
                                    << "en" << true << false;
  QTest::newRow("hyphen word") << "то"
                               << "uk" << false << true;
  // An empty language matches no code, even for a listed word.
  QTest::newRow("empty language") << "то"
                                  << "" << false << false;
  QTest::newRow("unknown word") << "где"
                                << "ru" << false << false;
}

void TestLookupLists::lutLanguageList() {
  QFETCH(QString, word);
  QFETCH(QString, lang);
  QFETCH(bool, dotted);
  QFETCH(bool, hyphen);
  TLookupLists lists;
  QCOMPARE(lists.LoadLUTDottedWord(FixtureDir()), TListLoad::Loaded);
  QCOMPARE(lists.LoadLUTHyphenWord(FixtureDir()), TListLoad::Loaded);
  // Both lists are loaded and every word is checked against each, which shows an entry in one list
  // does not leak into the other.
  QCOMPARE(lists.InLUTDottedWord(word, lang), dotted);
  QCOMPARE(lists.InLUTHyphenWord(word, lang), hyphen);
}

void TestLookupLists::lutEncodings_data() {
  QTest::addColumn<QByteArray>("bytes");
  // The same content, with a comment line and CRLF endings, is encoded four ways; every form must
  // load to the same two entries.
  const QString text = QStringLiteral("-- коды\r\nрус=ru\r\nукр=uk\r\n");
  QTest::newRow("UTF-8 without byte-order mark") << text.toUtf8();
  QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  QTest::newRow("UTF-16LE with byte-order mark") << Utf16LeWithBom(text);
  // Windows-1251 has no order mark, so the loader must tell it apart from UTF-8 by the bytes
  // alone.
  QTest::newRow("Windows-1251") << ToCp1251(text);
}

void TestLookupLists::lutEncodings() {
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  // The file gets the name the loader looks for, inside a folder of its own for this row.
  WriteFile(dir.filePath(TLookupLists::LUTLangFileName), bytes);
  TLookupLists lists;
  QCOMPARE(lists.LoadLUTLang(dir.path() + u'/'), TListLoad::Loaded);
  QCOMPARE(lists.LUTLang.Value(QStringLiteral("рус")), QStringLiteral("ru"));
  // An upper-case Cyrillic key finds the lower-case entry, so case folding covers Cyrillic too.
  QCOMPARE(lists.LUTLang.Value(QStringLiteral("УКР")), QStringLiteral("uk"));
  // Exactly two entries shows that the comment line and the CRLF endings added none.
  QCOMPARE(lists.LUTLang.Count(), 2);
}

void TestLookupLists::missingFileKeepsList() {
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  // The fixtures are copied into a temporary folder so that removing them below leaves the source
  // tree untouched.
  for (const QString& name :
       {TLookupLists::LUTLangFileName, TLookupLists::ValidISBNFileName, TLookupLists::NonValidIdFileName})
    QVERIFY(QFile::copy(FixtureDir() + name, folder + name));
  TLookupLists lists;
  TRunLog firstRun;
  lists.LoadForRun(folder, firstRun);
  // This snapshot is what the second run must still hold after the files are gone.
  const QStringList lutLines = lists.LUTLang.Lines();
  QVERIFY(!lutLines.isEmpty());
  // These two answers come from the fixture lists, so after the files are removed they show
  // whether the loaded patterns are still in use.
  QVERIFY(lists.ValidISBN(QStringLiteral("978-5")));
  QVERIFY(!lists.ValidId(QStringLiteral("000"), false));

  for (const QString& name :
       {TLookupLists::LUTLangFileName, TLookupLists::ValidISBNFileName, TLookupLists::NonValidIdFileName})
    QVERIFY(QFile::remove(folder + name));
  TRunLog secondRun;
  lists.LoadForRun(folder, secondRun);
  // Loading from the now-empty folder reports Missing, yet the comparisons below require the
  // earlier contents to stay in place.
  QCOMPARE(lists.LoadLUTLang(folder), TListLoad::Missing);
  QCOMPARE(lists.LUTLang.Lines(), lutLines);
  QCOMPARE(lists.LUTLang.Value(QStringLiteral("ua")), QStringLiteral("uk"));
  QVERIFY(lists.ValidISBN(QStringLiteral("978-5")));
  QVERIFY(!lists.ValidId(QStringLiteral("000"), false));
}

// ---- Pattern lists -------------------------------------------------------------------

void TestLookupLists::patternListReading_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("isbn");
  QTest::addColumn<bool>("valid");
  // The ISBN list treats a line starting with "--" as a comment. The id list does not (see
  // validId_data), so the two kinds of list read lines differently.
  const QStringList commented{"-- 978 prefixes", "^97[89]"};
  QTest::newRow("comment line is no pattern") << commented << "-- 978 prefixes" << false;
  QTest::newRow("pattern after a comment") << commented << "978-5-17" << true;
  // A lone "-" is not read as a comment; it stays a pattern and matches any text that contains a
  // hyphen.
  QTest::newRow("one-character line stays") << QStringList{"-"} << "5-17-0" << true;
  QTest::newRow("one-character line needs its character") << QStringList{"-"} << "5170" << false;
  // Lines of the ISBN list are trimmed before compiling, so "^5$" matches "5".
  QTest::newRow("blanks around a line are dropped") << QStringList{"  ^5$  "} << "5" << true;
  QTest::newRow("empty list accepts nothing") << QStringList{} << "978" << false;
  QTest::newRow("only comments and blanks") << QStringList{"--", "  ", ""} << "978" << false;
  // An uncompilable line is skipped, and the lines after it are still used.
  QTest::newRow("bad line is skipped") << QStringList{"^[0-9", "^5"} << "5-17" << true;
  QTest::newRow("matches anywhere, case-sensitive") << QStringList{"X"} << "5-x" << false;
}

void TestLookupLists::patternListReading() {
  QFETCH(QStringList, lines);
  QFETCH(QString, isbn);
  QFETCH(bool, valid);
  TLookupLists lists;
  // SetLines fills the list directly from strings, with no file read, and passes along the file
  // name.
  lists.ValidISBNList.SetLines(lines, TLookupLists::ValidISBNFileName);
  QCOMPARE(lists.ValidISBN(isbn), valid);
}

void TestLookupLists::validId_data() {
  QTest::addColumn<QStringList>("patterns");
  QTest::addColumn<bool>("doId2013");
  QTest::addColumn<QString>("id");
  QTest::addColumn<bool>("valid");
  const QStringList zeros{"^0+$"};
  // An empty id is rejected even when no pattern applies, while any other id passes an empty list.
  QTest::newRow("empty id") << QStringList{} << false << "" << false;
  QTest::newRow("any id with an empty list") << QStringList{} << false << "0000" << true;
  QTest::newRow("pattern matches") << zeros << false << "0000" << false;
  QTest::newRow("pattern does not match") << zeros << false << "0100" << true;
  // In the id list an empty line or a line of blanks matches nothing. Lines are not trimmed and
  // "--" is an ordinary pattern, unlike in the ISBN list.
  QTest::newRow("empty line matches nothing") << QStringList{"", "^x$"} << false << "abc" << true;
  QTest::newRow("line of blanks matches nothing") << QStringList{"  "} << false << "a b" << true;
  QTest::newRow("lines are not trimmed") << QStringList{" x"} << false << "a x" << false;
  QTest::newRow("comment-like line is a pattern") << QStringList{"--"} << false << "a--b" << false;
  // Patterns see the id as given, blanks included, so "^x$" does not match " x".
  QTest::newRow("id is matched untrimmed") << QStringList{"^x$"} << false << " x" << true;
  QTest::newRow("bad line is skipped") << QStringList{"(", "^0+$"} << false << "00" << false;
  // With doId2013 set, time stamps of this layout are rejected. The rows pin both ends of the
  // range: the years 2000 and 2013 are rejected, while 1999 and 2014 pass.
  QTest::newRow("time stamp of 2013") << QStringList{} << true << "Sat Mar 02 10:11:12 2013" << false;
  QTest::newRow("time stamp of 2000") << QStringList{} << true << "Sat Jan 01 00:00:00 2000" << false;
  QTest::newRow("time stamp of 2014") << QStringList{} << true << "Sat Mar 02 10:11:12 2014" << true;
  QTest::newRow("time stamp of 1999") << QStringList{} << true << "Fri Dec 31 23:59:59 1999" << true;
  QTest::newRow("time stamp without the setting") << QStringList{} << false << "Sat Mar 02 10:11:12 2013" << true;
  // A stamp outside the years is still rejected when a pattern in the list matches it.
  QTest::newRow("time stamp of 2014 caught by a pattern")
      << QStringList{"^\\w{3} \\w{3}"} << true << "Sat Mar 02 10:11:12 2014" << false;
  // The stamp check trims the id, unlike the pattern check above.
  QTest::newRow("time stamp with blanks around") << QStringList{} << true << "  Sun Jan 13 17:45:41 2013 " << false;
  // The year must read as a decimal number: a letter in it, or a hexadecimal form, makes the id
  // pass.
  QTest::newRow("year that is no number") << QStringList{} << true << "Sat Mar 02 10:11:12 20l3" << true;
  QTest::newRow("hexadecimal year is no number") << QStringList{} << true << "Sat Mar 02 10:11:12 $7D0" << true;
  // The layout is fixed: hyphens in place of the colons, or one extra blank, make it no stamp.
  QTest::newRow("colons elsewhere") << QStringList{} << true << "Sat Mar 02 10-11-12 2013" << true;
  QTest::newRow("one character longer") << QStringList{} << true << "Sat Mar 02 10:11:12  2013" << true;
}

void TestLookupLists::validId() {
  QFETCH(QStringList, patterns);
  QFETCH(bool, doId2013);
  QFETCH(QString, id);
  QFETCH(bool, valid);
  TLookupLists lists;
  lists.NonValidIdList.SetLines(patterns, TLookupLists::NonValidIdFileName);
  QCOMPARE(lists.ValidId(id, doId2013), valid);
}

void TestLookupLists::validIdFollowsSetting() {
  // The single-argument ValidId reads the global DoId2013 setting. The value is saved first and
  // restored at the end so later tests see it unchanged.
  const bool saved = MySettings.DoId2013;
  TLookupLists lists;
  const QString stamp = QStringLiteral("Sun Jan 13 17:45:41 2013");
  for (const bool on : {true, false}) {
    MySettings.DoId2013 = on;
    QCOMPARE(lists.ValidId(stamp), !on);
  }
  MySettings.DoId2013 = saved;
}

// ---- Unusable lines in the log -----------------------------------------------------

void TestLookupLists::badLineLoggedOncePerRun_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("badLine");
  // Each row names a list file, one line of it that does not compile, and a subject that a good
  // line of the same file matches.
  QTest::addColumn<QString>("subject");  // matched by a good line of the same file
  QTest::newRow("ISBN list") << TLookupLists::ValidISBNFileName << "^[0-9"
                             << "5-17-012345-6";
  QTest::newRow("id list") << TLookupLists::NonValidIdFileName << "(unclosed"
                           << "test";
}

void TestLookupLists::badLineLoggedOncePerRun() {
  QFETCH(QString, fileName);
  QFETCH(QString, badLine);
  QFETCH(QString, subject);
  // The expected location is built from the line's actual position in the fixture, so editing the
  // fixture does not break the test.
  const QString path = FixtureDir() + fileName;
  const int lineNo = LineNumberOf(path, badLine);
  QVERIFY(lineNo > 0);
  const QString where = path + QStringLiteral(", строка ") + QString::number(lineNo) + QStringLiteral(": ");

  TLookupLists lists;
  // The same lists object goes through two runs, each with a fresh log. The message must appear
  // once in each run's log: not only once ever, and not once per lookup.
  for (int run = 0; run < 2; ++run) {
    TRunLog log;
    lists.LoadForRun(FixtureDir(), log);
    for (int book = 0; book < 3; ++book) {
      // This holds for either file, since a good ISBN line accepts its subject and a good id line
      // rejects its own. Three lookups per run show that using the list does not log the bad line
      // again.
      QVERIFY(lists.ValidISBN(subject) || !lists.ValidId(subject, false));
    }
    const QStringList lines = LinesNaming(log, path);
    // Exactly one line of the log names the file.
    QCOMPARE(lines.size(), 1);
    // The line must start with the level prefix, then the fixed wording, the path and the line
    // number, and it must quote the bad line itself.
    QVERIFY2(lines.first().startsWith(TRunLog::PrefixFor(2) + QStringLiteral("Ошибка в файле ") + where),
             qPrintable(lines.first()));
    QVERIFY(lines.first().contains(badLine));
  }
}

void TestLookupLists::lutLineWithoutNameLogged() {
  TLookupLists lists;
  TRunLog log;
  // A full run logs the LUT line without "=", with its line number. Only one line names the file,
  // so the comment line of the fixture is not logged.
  lists.LoadForRun(FixtureDir(), log);
  const QString path = FixtureDir() + TLookupLists::LUTLangFileName;
  const QStringList lines = LinesNaming(log, path);
  QCOMPARE(lines.size(), 1);
  const QString where = path + QStringLiteral(", строка ") +
                        QString::number(LineNumberOf(path, QStringLiteral("noequals"))) + QStringLiteral(": ");
  QVERIFY2(lines.first().contains(where), qPrintable(lines.first()));
  // The bare file names find nothing here, so the dotted-word and hyphen-word fixtures load
  // without complaint.
  QCOMPARE(LinesNaming(log, TLookupLists::LUTDottedWordFileName).size(), 0);
  QCOMPARE(LinesNaming(log, TLookupLists::LUTHyphenWordFileName).size(), 0);
}

// ---- The files shipped with the program ----------------------------------------------

void TestLookupLists::shippedFilesLoadCleanly() {
  TLookupLists lists;
  TRunLog log;
  // The lists shipped beside the program must load with an empty log, no recorded problems, and
  // every list non-empty.
  lists.LoadForRun(ProgramDir(), log);
  QVERIFY2(log.Lines().isEmpty(), qPrintable(log.Lines().join(u'\n')));
  QVERIFY(lists.Problems().isEmpty());
  QVERIFY(lists.NonValidIdList.Count() > 0);
  QVERIFY(lists.ValidISBNList.Count() > 0);
  QVERIFY(lists.LUTLang.Count() > 0);
  QVERIFY(lists.LUTDottedWord.Count() > 0);
  QVERIFY(lists.LUTHyphenWord.Count() > 0);
  // Every name of the tables is written in lower case, as the lookups expect of the files.
  for (const TLookupTable* table : {&lists.LUTLang, &lists.LUTDottedWord, &lists.LUTHyphenWord}) {
    for (const QString& line : table->Lines()) {
      // The name is the text before the first "="; a line without one is taken whole.
      const QString name = line.section(u'=', 0, 0);
      QVERIFY2(name == name.toLower(), qPrintable(table->FileName() + QStringLiteral(": ") + line));
    }
  }
}

// Rows expected of the shipped ISBN list. It accepts ISBN-10 and ISBN-13 written plain, with
// hyphens or with blanks (never mixed), with an optional "ISBN" or "ISBN-10:"/"ISBN-13:" prefix,
// and lists joined by a comma or semicolon. An upper-case X is allowed only as the last character
// of an ISBN-10, and every item of a list must be valid.
void TestLookupLists::shippedValidIsbn_data() {
  QTest::addColumn<QString>("isbn");
  QTest::addColumn<bool>("valid");
  QTest::newRow("ISBN-10 plain") << "0306406152" << true;
  QTest::newRow("ISBN-10 plain, check digit X") << "080442957X" << true;
  QTest::newRow("ISBN-10 hyphens") << "0-306-40615-2" << true;
  QTest::newRow("ISBN-10 hyphens, check digit X") << "5-17-012345-X" << true;
  QTest::newRow("ISBN-10 blanks") << "0 306 40615 2" << true;
  QTest::newRow("ISBN-10 with prefix") << "ISBN 5-7921-0052-0" << true;
  QTest::newRow("ISBN-10 with long prefix") << "ISBN-10: 0-306-40615-2" << true;
  QTest::newRow("ISBN-13 plain") << "9780306406157" << true;
  QTest::newRow("ISBN-13 plain, 979") << "9791234567896" << true;
  QTest::newRow("ISBN-13 hyphens") << "978-5-17-118366-1" << true;
  QTest::newRow("ISBN-13 blanks") << "978 0 306 40615 7" << true;
  QTest::newRow("ISBN-13 with prefix") << "ISBN 978-5-699-12014-7" << true;
  QTest::newRow("ISBN-13 with long prefix") << "ISBN-13: 9780306406157" << true;
  QTest::newRow("lower-case x") << "5-17-012345-x" << false;
  QTest::newRow("Cyrillic Kha") << "5-17-012345-Х" << false;
  QTest::newRow("X in an ISBN-13") << "978-5-17-11836-X" << false;
  QTest::newRow("ISBN-10 with a digit too many") << "0-306-40615-22" << false;
  QTest::newRow("ISBN-10 with a digit too few") << "0-306-4061-2" << false;
  QTest::newRow("ISBN-10 with three groups") << "0-30640615-2" << false;
  QTest::newRow("mixed separators") << "0-306 40615-2" << false;
  QTest::newRow("ISBN-13 with a digit too many") << "978-5-17-118366-11" << false;
  QTest::newRow("ISBN-13 prefix 977") << "977-5-17-118366-1" << false;
  QTest::newRow("nine digits") << "030640615" << false;
  QTest::newRow("two ISBN-10") << "5-17-023133-4, 5-9660-0091-3" << true;
  QTest::newRow("ISBN-13 and ISBN-10, semicolon") << "978-5-17-118366-1;5-17-012345-X" << true;
  QTest::newRow("three plain ISBNs") << "9785171183661, 5170123456; 080442957X" << true;
  QTest::newRow("list with prefixes") << "ISBN 5-17-023133-4, ISBN 978-5-9614-3115-5" << true;
  QTest::newRow("list with a bad item") << "5-17-023133-4, 12345" << false;
  QTest::newRow("list with a short item") << "5-17-023133-4, 5-9660-009-3" << false;
  QTest::newRow("list ending with a comma") << "5-17-023133-4," << false;
  QTest::newRow("list with another separator") << "5-17-023133-4 / 5-9660-0091-3" << false;
  QTest::newRow("template text") << "Тут пишем ISBN код книги, если есть" << false;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("word") << "ISBN" << false;
}

void TestLookupLists::shippedValidIsbn() {
  QFETCH(QString, isbn);
  QFETCH(bool, valid);
  TLookupLists lists;
  // Only the ISBN list is loaded here; the other lists stay empty.
  QCOMPARE(lists.LoadValidISBNList(ProgramDir()), TListLoad::Loaded);
  QCOMPARE(lists.ValidISBN(isbn), valid);
}

// Rows expected of the shipped id list. Placeholder words are matched in any case and with blanks
// around them. Short numbers, one repeated character, null GUIDs and unfilled template markers are
// rejected, while a word that merely contains a placeholder passes.
void TestLookupLists::shippedInvalidId_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<bool>("valid");
  QTest::newRow("program's own id") << "SHELVIX-6A1F0C3B9D2E4F5A6B7C8D9E0F1A2B3C" << true;
  QTest::newRow("GUID") << "6e3e8a4e-1d2c-4a63-9a9c-2f4d6b7a1e11" << true;
  QTest::newRow("braced GUID") << "{6E3E8A4E-1D2C-4A63-9A9C-2F4D6B7A1E11}" << true;
  QTest::newRow("long number") << "1234567" << true;
  QTest::newRow("name and number") << "Busya-fb2-5f3d2c" << true;
  QTest::newRow("word that holds a placeholder word") << "idea-2010-15" << true;
  QTest::newRow("zero") << "0" << false;
  QTest::newRow("zeros") << "0000000000" << false;
  QTest::newRow("short number") << "123" << false;
  QTest::newRow("one character repeated") << "xxxxx" << false;
  QTest::newRow("blanks") << "   " << false;
  QTest::newRow("null GUID") << "00000000-0000-0000-0000-000000000000" << false;
  QTest::newRow("braced null GUID") << "{00000000-0000-0000-0000-000000000000}" << false;
  QTest::newRow("punctuation") << "-.-" << false;
  QTest::newRow("placeholder word") << "ID" << false;
  QTest::newRow("placeholder word in any case") << "Unknown" << false;
  QTest::newRow("placeholder with blanks") << " none " << false;
  QTest::newRow("Russian placeholder") << "Нет" << false;
  QTest::newRow("unfilled template, percent") << "%ID%" << false;
  QTest::newRow("unfilled template, dollar") << "${bookid}" << false;
  QTest::newRow("unfilled template, braces") << "{{id}}" << false;
}

void TestLookupLists::shippedInvalidId() {
  QFETCH(QString, id);
  QFETCH(bool, valid);
  TLookupLists lists;
  QCOMPARE(lists.LoadNonValidIdList(ProgramDir()), TListLoad::Loaded);
  // doId2013 is on, but none of these ids has the time-stamp layout, so only the list decides.
  QCOMPARE(lists.ValidId(id, true), valid);
}

// Expected replacements in the shipped language table; a code that is already correct maps to an
// empty value, meaning nothing is replaced.
void TestLookupLists::shippedLanguageReplacements_data() {
  QTest::addColumn<QString>("wrong");
  QTest::addColumn<QString>("right");
  QTest::newRow("rus") << "rus"
                       << "ru";
  QTest::newRow("eng") << "eng"
                       << "en";
  QTest::newRow("russian") << "russian"
                           << "ru";
  QTest::newRow("ua") << "ua"
                      << "uk";
  QTest::newRow("by") << "by"
                      << "be";
  QTest::newRow("RU-ru") << "RU-ru"
                         << "ru";
  QTest::newRow("ru_RU") << "ru_RU"
                         << "ru";
  QTest::newRow("en-US") << "en-US"
                         << "en";
  QTest::newRow("ger") << "ger"
                       << "de";
  QTest::newRow("iw") << "iw"
                      << "he";
  QTest::newRow("русский") << "Русский"
                           << "ru";
  QTest::newRow("correct code stays") << "ru"
                                      << "";
  QTest::newRow("Ukrainian code stays") << "uk"
                                        << "";
}

void TestLookupLists::shippedLanguageReplacements() {
  QFETCH(QString, wrong);
  QFETCH(QString, right);
  TLookupLists lists;
  QCOMPARE(lists.LoadLUTLang(ProgramDir()), TListLoad::Loaded);
  // The key is lower-cased before lookup because the shipped names are written in lower case.
  QCOMPARE(lists.LUTLang.Value(wrong.toLower()), right);
}

void TestLookupLists::shippedWordLists_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("lang");
  QTest::addColumn<bool>("dotted");
  QTest::addColumn<bool>("hyphen");
  // Each row is a word as it appears before a dot or next to a hyphen, together with a language
  // that lists it or does not.
  QTest::newRow("т. е.") << "т"
                         << "ru" << true << false;
  QTest::newRow("г. in Belarusian") << "г"
                                    << "be" << true << false;
  QTest::newRow("etc.") << "etc"
                        << "en" << true << false;
  QTest::newRow("etc. is no Russian word") << "etc"
                                           << "ru" << false << false;
  QTest::newRow("кто-то") << "то"
                          << "ru" << false << true;
  QTest::newRow("хоть-небудь") << "небудь"
                               << "uk" << false << true;
  QTest::newRow("Ростов-на-Дону") << "на"
                                  << "ru" << false << true;
  QTest::newRow("Jack-in-the-Box") << "the"
                                   << "en" << false << true;
  QTest::newRow("ordinary word") << "дом"
                                 << "ru" << false << false;
}

void TestLookupLists::shippedWordLists() {
  QFETCH(QString, word);
  QFETCH(QString, lang);
  QFETCH(bool, dotted);
  QFETCH(bool, hyphen);
  TLookupLists lists;
  QCOMPARE(lists.LoadLUTDottedWord(ProgramDir()), TListLoad::Loaded);
  QCOMPARE(lists.LoadLUTHyphenWord(ProgramDir()), TListLoad::Loaded);
  QCOMPARE(lists.InLUTDottedWord(word, lang), dotted);
  QCOMPARE(lists.InLUTHyphenWord(word, lang), hyphen);
}

// ---- Name particles and title-case languages ------------------------------------------

void TestLookupLists::partNameForLowCase_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<bool>("particle");
  // The particles are given in upper case, in Latin and Cyrillic forms; each becomes a row named
  // after the word itself.
  const QStringList particles{"DE", "DA", "DI",   "DEL", "D",  "LA", "DU", "LE",  "VAN", "VON",  "DELA", "ДЕ",
                              "ДА", "ДИ", "ДЕЛЬ", "Д",   "ЛА", "ДЮ", "ЛЕ", "ВАН", "ФОН", "ДЕЛА", "ЛЯ"};
  for (const QString& word : particles) QTest::newRow(qPrintable(word)) << word << true;
  // Only exact upper-case forms count: lower case, a capitalised form or a longer word such as
  // "DES" are not particles.
  QTest::newRow("lower case") << "van" << false;
  QTest::newRow("capitalised") << "Фон" << false;
  QTest::newRow("longer word") << "DES" << false;
  QTest::newRow("empty") << "" << false;
}

void TestLookupLists::partNameForLowCase() {
  QFETCH(QString, word);
  QFETCH(bool, particle);
  // IsPartNameForLowCase is static, so no list needs to be loaded.
  QCOMPARE(TLookupLists::IsPartNameForLowCase(word), particle);
}

void TestLookupLists::titleCapsMode_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("setting");
  QTest::addColumn<bool>("titleCase");
  // The setting is a comma-separated list of codes. Blanks around the codes are dropped, the
  // language is compared in any case, and only a whole code matches. "n,d" is not split into two
  // codes, and an empty language or an empty setting never counts.
  QTest::newRow("listed first") << "en"
                                << "en,de" << true;
  QTest::newRow("listed last") << "de"
                               << "en,de" << true;
  QTest::newRow("not listed") << "ru"
                              << "en,de" << false;
  QTest::newRow("other case") << "EN"
                              << "en,de" << true;
  QTest::newRow("blanks in the setting") << "de"
                                         << "en, de" << true;
  QTest::newRow("part of a code") << "u"
                                  << "ru" << false;
  QTest::newRow("two codes") << "n,d"
                             << "en,de" << false;
  QTest::newRow("empty language") << ""
                                  << "en,de" << false;
  QTest::newRow("empty setting") << "en"
                                 << "" << false;
}

void TestLookupLists::titleCapsMode() {
  QFETCH(QString, lang);
  QFETCH(QString, setting);
  QFETCH(bool, titleCase);
  // The two-argument form takes the setting directly, and the one-argument form reads it from the
  // global setting; both must agree. The global is saved and restored around the check.
  QCOMPARE(TLookupLists::IsTitleCapsMode(lang, setting), titleCase);
  const QString saved = MySettings.SpellCheckCapsModeLangs;
  MySettings.SpellCheckCapsModeLangs = setting;
  QCOMPARE(TLookupLists::IsTitleCapsMode(lang), titleCase);
  MySettings.SpellCheckCapsModeLangs = saved;
}

// QTEST_GUILESS_MAIN runs the tests under a core application with no GUI. The moc include that
// follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLookupLists)
#include "tst_lookuplists.moc"
