// Dates of the description: the date parser with its expressions, the user's text
// format, and the date rule with its sources, the file-date fallback and its log line.

#include "base/RunLog.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "checks/DateText.h"
#include "checks/ValueRules.h"
#include "model/FB2Date.h"
#include "model/Fb2Dom.h"
#include "text/Util.h"
#include "xml/XmlDocument.h"

#include <QTest>

using namespace shelvix;

namespace {

// Label passed in every TDateRuleInput; each expected log line carries it right after the file
// name.
const QString kLabel = QStringLiteral("Дата документа");
// Passed as programUsed in two rule rows; with it the text is read before the value attribute,
// while the default empty string reads the value first.
const QString kLibRusEc = QStringLiteral("book_fb2, LibRusEc kit 2010");

// One date element: its text, and its value attribute unless value is null.
QString DateXml(const QString& text, const QString& value) {
  // A null value leaves the attribute out, while an empty non-null one gives value="", which
  // emptyValueAttributeIsDropped relies on; both parts are escaped so quotes or ampersands keep
  // the XML well-formed.
  const QString attribute = value.isNull() ? QString() : QStringLiteral(" value=\"%1\"").arg(value.toHtmlEscaped());
  return QStringLiteral("<r><date%1>%2</date></r>").arg(attribute, text.toHtmlEscaped());
}

}  // namespace

class TestDateRules : public QObject {
  Q_OBJECT

 private slots:
  void parse_data();
  void parse();
  void format_data();
  void format();
  void rule_data();
  void rule();
  void unreadableDateIsReported_data();
  void unreadableDateIsReported();
  void emptyValueAttributeIsDropped();
};

void TestDateRules::parse_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QDate>("date");  // invalid: no date

  QTest::newRow("strict") << "2010-12-25" << QDate(2010, 12, 25);
  QTest::newRow("strict, one-digit month and day") << "2010-1-5" << QDate(2010, 1, 5);
  QTest::newRow("strict, blanks around") << " 2010-12-25 " << QDate(2010, 12, 25);
  QTest::newRow("strict form, no such day") << "2010-02-30" << QDate();
  // The hyphenated year-first form is not retried with day and month swapped, unlike the dotted
  // "2010.25.12" below, which gives 25 December.
  QTest::newRow("year-month-day, month out of range decides") << "2010-25-12" << QDate();
  QTest::newRow("day first") << "25.12.2010" << QDate(2010, 12, 25);
  QTest::newRow("day first, any separator") << "25/12x2010" << QDate(2010, 12, 25);
  // Read day first, 12.25 asks for month 25 and fails, so it is read month first as 25 December.
  QTest::newRow("month first when day first fails") << "12.25.2010" << QDate(2010, 12, 25);
  QTest::newRow("day first, both orders fail") << "31.31.2010" << QDate();
  QTest::newRow("year first, slashes") << "2010/12/25" << QDate(2010, 12, 25);
  QTest::newRow("year first, day second") << "2010.25.12" << QDate(2010, 12, 25);
  QTest::newRow("year, month name, day") << "2010 december 25" << QDate(2010, 12, 25);
  QTest::newRow("year, month name in any case, day") << "2010.December.05" << QDate(2010, 12, 5);
  // Every separator here is an upper-case letter; the range from / to ` holds digits and
  // upper-case letters but not lower case.
  QTest::newRow("year, month name, day: class holds / to `") << "2010XmayA01" << QDate(2010, 5, 1);
  QTest::newRow("year, month name, day: caseless class takes lower case") << "2010xmayx01" << QDate(2010, 5, 1);
  // In "may101" the first 1 is taken as the separator and 01 as the day.
  QTest::newRow("year, month name, day: a digit as separator") << "2010Xmay101" << QDate(2010, 5, 1);
  QTest::newRow("day, month name, year") << "25 December 2010" << QDate(2010, 12, 25);
  QTest::newRow("day, month name, year, hyphens") << "01-january-2000" << QDate(2000, 1, 1);
  // The letter separators accepted in the year-first name form do not count here, so this reads as
  // nothing.
  QTest::newRow("day, month name, year: no range") << "01XmayA2010" << QDate();
  QTest::newRow("month name, no such day") << "2010 february 30" << QDate();
  // Only full English month names are read: the short, Russian and one-digit-day forms below all
  // give no date, though the all-number forms take one-digit days.
  QTest::newRow("short month name") << "25 Dec 2010" << QDate();
  QTest::newRow("one-digit day with month name") << "2010 may 1" << QDate();
  QTest::newRow("Russian month name") << "25 декабря 2010" << QDate();
  QTest::newRow("year only") << "2010" << QDate();
  // A year needs four digits, so this reads as no date in any order.
  QTest::newRow("two-digit year") << "10-12-25" << QDate();
  QTest::newRow("words") << "весна 2010" << QDate();
  QTest::newRow("empty") << "" << QDate();
  // Digits outside ASCII are not taken as digits.
  QTest::newRow("Arabic-Indic digits") << "\u0662\u0660\u0661\u0660-\u0661\u0662-\u0662\u0665" << QDate();
}

void TestDateRules::parse() {
  QFETCH(QString, text);
  QFETCH(QDate, date);
  const std::optional<QDate> parsed = ParseBookDate(text);
  // Presence is compared first, so an expected invalid date matches an empty optional without
  // dereferencing it.
  QCOMPARE(parsed.has_value(), date.isValid());
  if (parsed) QCOMPARE(*parsed, date);
}

void TestDateRules::format_data() {
  QTest::addColumn<QDate>("date");
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("text");
  const QDate christmas(2010, 12, 25);  // a Saturday
  // m and mm stand for the month, not minutes; mmmm gives the full English name and mmm the short
  // one.
  QTest::newRow("default text format") << christmas << "dd.mm.yyyy"
                                       << "25.12.2010";
  QTest::newRow("value format") << christmas << "yyyy-mm-dd"
                                << "2010-12-25";
  QTest::newRow("short numbers") << QDate(2005, 3, 7) << "d.m.yy"
                                 << "7.3.05";
  QTest::newRow("leading zeros") << QDate(2005, 3, 7) << "dd/mm/yyyy"
                                 << "07/03/2005";
  QTest::newRow("month names") << christmas << "dd mmmm yyyy, mmm"
                               << "25 December 2010, Dec";
  QTest::newRow("day names") << christmas << "ddd dddd"
                             << "Sat Saturday";
  // Format letters are read without regard to case.
  QTest::newRow("upper-case letters") << christmas << "DD.MM.YYYY"
                                      << "25.12.2010";
  // Single and double quotes both copy their text literally; unquoted blanks pass through.
  QTest::newRow("quoted text") << christmas << "'day' d \"of\" yyyy"
                               << "day 25 of 2010";
  // An empty format falls back to dd.mm.yyyy, the same text as the default row.
  QTest::newRow("empty format") << christmas << ""
                                << "25.12.2010";
  // yyyy pads to four digits, so year 33 gives 0033.
  QTest::newRow("early year") << QDate(33, 1, 2) << "yyyy-mm-dd"
                              << "0033-01-02";
  // An invalid date formats to an empty string whatever the format.
  QTest::newRow("invalid date") << QDate() << "dd.mm.yyyy"
                                << "";
}

void TestDateRules::format() {
  QFETCH(QDate, date);
  QFETCH(QString, format);
  QFETCH(QString, text);
  QCOMPARE(FormatDateText(date, format), text);
}

void TestDateRules::rule_data() {
  QTest::addColumn<QString>("programUsed");
  QTest::addColumn<QString>("textFormat");
  QTest::addColumn<bool>("fallback");
  QTest::addColumn<QDateTime>("fileTime");
  QTest::addColumn<QString>("oldText");
  QTest::addColumn<QString>("oldValue");  // null: no value attribute
  // newText and newValue are what the element holds after the rule; an empty newValue means no
  // value attribute, since rule() reads a missing attribute as empty.
  QTest::addColumn<QString>("newText");
  QTest::addColumn<QString>("newValue");

  const QString dmy = QStringLiteral("dd.mm.yyyy");
  const QDateTime noFile;
  // The fallback rows expect this day in both forms, 30.06.2021 as text and 2021-06-30 as value;
  // the time of day plays no part.
  const QDateTime fileTime(QDate(2021, 6, 30), QTime(12, 0), Qt::LocalTime);
  const QString none;

  // A readable text with no value gets a value attribute in yyyy-mm-dd, the form every corrected
  // value takes.
  QTest::newRow("text gives the value") << "" << dmy << false << noFile << "25.12.2010" << none << "25.12.2010"
                                        << "2010-12-25";
  // The empty, non-null oldValue puts value="" into the XML; it is replaced by the date read from
  // the text, which is rewritten day first.
  QTest::newRow("month-first text") << "" << dmy << false << noFile << "12.25.2010"
                                    << ""
                                    << "25.12.2010"
                                    << "2010-12-25";
  // When the text is unreadable, the value alone decides the date and the text is rebuilt in the
  // user's format.
  QTest::newRow("value gives the text") << "" << dmy << false << noFile << "весна 2010"
                                        << "2010-03-01"
                                        << "01.03.2010"
                                        << "2010-03-01";
  QTest::newRow("value is written back in its form") << "" << dmy << false << noFile << ""
                                                     << "2010/03/01"
                                                     << "01.03.2010"
                                                     << "2010-03-01";
  // With both readable and different, the value wins unless programUsed is kLibRusEc.
  QTest::newRow("value comes before the text") << "" << dmy << false << noFile << "25.12.2010"
                                               << "2011-01-01"
                                               << "01.01.2011"
                                               << "2011-01-01";
  QTest::newRow("LibRusEc kit: text comes first") << kLibRusEc << dmy << false << noFile << "25.12.2010"
                                                  << "2011-01-01"
                                                  << "25.12.2010"
                                                  << "2010-12-25";
  QTest::newRow("LibRusEc kit: unreadable text falls back to the value")
      << kLibRusEc << dmy << false << noFile << "зима"
      << "2011-01-01"
      << "01.01.2011"
      << "2011-01-01";
  QTest::newRow("unreadable value falls back to the text") << "" << dmy << false << noFile << "2010 december 25"
                                                           << "когда-то"
                                                           << "25.12.2010"
                                                           << "2010-12-25";
  // TxtDateFormat shapes only the text; the value keeps yyyy-mm-dd.
  QTest::newRow("other text format") << ""
                                     << "dd mmmm yyyy" << false << noFile << "2010-12-25" << none << "25 December 2010"
                                     << "2010-12-25";
  QTest::newRow("empty text format means the default") << ""
                                                       << "" << false << noFile << "2010-12-25" << none << "25.12.2010"
                                                       << "2010-12-25";
  // Nothing differs, so changed is false and no correction line is expected, even with the
  // fallback on.
  QTest::newRow("already right") << "" << dmy << true << fileTime << "25.12.2010"
                                 << "2010-12-25"
                                 << "25.12.2010"
                                 << "2010-12-25";
  QTest::newRow("nothing readable, no fallback") << "" << dmy << false << fileTime << "лето"
                                                 << "когда-то"
                                                 << "лето"
                                                 << "когда-то";
  // The file date only fills an empty or blank date; an unreadable text and value stay as they
  // were.
  QTest::newRow("nothing readable: kept, no file date") << "" << dmy << true << fileTime << "лето"
                                                        << "когда-то"
                                                        << "лето"
                                                        << "когда-то";
  // Unlike the hyphenated year-first form, the dotted day-first form is not read with one-digit
  // day and month, so the date is kept untouched and no value is added.
  QTest::newRow("one-digit day and month: kept") << "" << dmy << true << fileTime << "9.2.2025" << none << "9.2.2025"
                                                 << "";
  QTest::newRow("a bare year: kept") << "" << dmy << true << fileTime << "2023" << none << "2023"
                                     << "";
  // A text of blanks counts as empty, so the file time gives both forms.
  QTest::newRow("blank date, file date") << "" << dmy << true << fileTime << "  " << none << "30.06.2021"
                                         << "2021-06-30";
  QTest::newRow("empty date, file date") << "" << dmy << true << fileTime << "" << none << "30.06.2021"
                                         << "2021-06-30";
  QTest::newRow("empty date, no fallback") << "" << dmy << false << fileTime << "" << none << ""
                                           << "";
  // An invalid file time gives no fallback date, so the unreadable text stays.
  QTest::newRow("file date without a time stamp") << "" << dmy << true << noFile << "лето" << none << "лето"
                                                  << "";
}

void TestDateRules::rule() {
  QFETCH(QString, programUsed);
  QFETCH(QString, textFormat);
  QFETCH(bool, fallback);
  QFETCH(QDateTime, fileTime);
  QFETCH(QString, oldText);
  QFETCH(QString, oldValue);
  QFETCH(QString, newText);
  QFETCH(QString, newValue);
  // TxtDateFormat is a global setting; it is restored right after CheckDate, before any QCOMPARE
  // can leave the function, so later rows and tests see the original format.
  const QString savedFormat = MySettings.TxtDateFormat;
  MySettings.TxtDateFormat = textFormat;
  // Cleared so the check at the end shows that CheckDate itself does not set the global
  // FileChanged flag in these rows.
  RunState.FileChanged = false;

  TXmlDocument doc;
  doc.LoadFromXml(DateXml(oldText, oldValue));
  TFB2Date date;
  date.Load(ChildElement(doc.DocumentElement(), u"date"));
  TRunLog log;
  // The rule is given a full path and level 1; the expected line carries only the file name, after
  // PrefixFor(1) and LogIndent(1).
  const bool changed = CheckDate(date, TRuleLog{log, QStringLiteral("/in/book.fb2"), 1},
                                 TDateRuleInput{kLabel, fallback, fileTime, programUsed});
  MySettings.TxtDateFormat = savedFormat;

  QCOMPARE(date.NewValue(), newText);
  QCOMPARE(date.DateValue.NewValue(), newValue);
  // QString(oldValue) keeps a null old value null; a null and an empty QString compare equal, so a
  // row with no attribute before and none after, like "a bare year: kept", counts as unchanged.
  QCOMPARE(changed, newText != oldText || newValue != QString(oldValue));
  // Here Modified must agree with the return value; emptyValueAttributeIsDropped shows a case
  // where they differ.
  QCOMPARE(date.Modified(), changed);
  QVERIFY(!RunState.FileChanged);
  QStringList expectedLines;
  if (changed)
    expectedLines << TRunLog::PrefixFor(1) + LogIndent(1) + QStringLiteral("book.fb2: ") + kLabel +
                         QStringLiteral(" исправлена с \"") + oldText + QStringLiteral("\" (") + oldValue +
                         QStringLiteral(") на \"") + newText + QStringLiteral("\" (") + newValue + QStringLiteral(")");
  // Only correction lines are compared, so other lines the rule writes, such as that a date could
  // not be read, do not disturb the match.
  QCOMPARE(log.Lines().filter(" исправлена с "), expectedLines);

  // Written back, the document holds the corrected forms.
  date.SaveToXML();
  const TXmlNode element = ChildElement(doc.DocumentElement(), u"date");
  QCOMPARE(element.Text(), newText);
  // A missing attribute reads as an empty string, matching rows whose newValue is empty.
  QCOMPARE(element.Attribute(QStringLiteral("value")).value_or(QString()), newValue);
}

// A date in a form the rule cannot read is kept and said to be kept, with the file's date
// at hand or not; a readable one is not reported so.
void TestDateRules::unreadableDateIsReported_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("reported");
  QTest::newRow("one-digit day and month") << "29.1.2011" << QString() << true;
  QTest::newRow("a bare year") << "2023" << QString() << true;
  QTest::newRow("words, unreadable value") << "лето" << "когда-то" << true;
  QTest::newRow("readable text") << "25.12.2010" << QString() << false;
  QTest::newRow("empty") << QString() << QString() << false;
}

void TestDateRules::unreadableDateIsReported() {
  QFETCH(QString, text);
  QFETCH(QString, value);
  QFETCH(bool, reported);
  // The report must appear or stay absent the same way with the fallback off and on, while a file
  // time is always supplied.
  for (const bool fallback : {false, true}) {
    TXmlDocument doc;
    // An empty value is passed as null, so no value attribute is written for it.
    doc.LoadFromXml(DateXml(text, value.isEmpty() ? QString() : value));
    TFB2Date date;
    date.Load(ChildElement(doc.DocumentElement(), u"date"));
    TRunLog log;
    CheckDate(date, TRuleLog{log, QStringLiteral("book.fb2"), 0},
              TDateRuleInput{kLabel, fallback, QDateTime(QDate(2021, 6, 30), QTime(12, 0)), QString()});
    // Expected exactly: prefix, file name, label, the kept text in quotes and the value in
    // parentheses, which stay empty when there is no value.
    const QString line = TRunLog::PrefixFor(1) + QStringLiteral("book.fb2: ") + kLabel +
                         QStringLiteral(" не распознана, оставлена как есть: \"") + text + QStringLiteral("\" (") +
                         value + QLatin1Char(')');
    // Both ways are checked: the line must be present for unreadable dates and absent for readable
    // or empty ones; with the fallback on, the empty row is filled from the file time instead.
    QCOMPARE(log.Lines().contains(line), reported);
    // A reported date keeps its text unchanged.
    if (reported) QCOMPARE(date.NewValue(), text);
  }
}

void TestDateRules::emptyValueAttributeIsDropped() {
  TXmlDocument doc;
  // An empty non-null value writes value="" into the element, beside unreadable text.
  doc.LoadFromXml(DateXml(QStringLiteral("лето"), QStringLiteral("")));
  TFB2Date date;
  date.Load(ChildElement(doc.DocumentElement(), u"date"));
  TRunLog log;
  // No correction is reported, since the text stays and an empty value counts as no value.
  QVERIFY(!CheckDate(date, TRuleLog{log, QStringLiteral("book.fb2"), 0},
                     TDateRuleInput{kLabel, false, QDateTime(), QString()}));
  QVERIFY(log.Lines().filter(" исправлена с ").isEmpty());  // only the line that it could not be read
  // Yet the date is marked modified, so saving removes the empty attribute, as the last check
  // shows.
  QVERIFY(date.Modified());
  date.SaveToXML();
  QVERIFY(!ChildElement(doc.DocumentElement(), u"date").HasAttribute(QStringLiteral("value")));
}

// Runs under a QCoreApplication only, with no GUI.
QTEST_GUILESS_MAIN(TestDateRules)
#include "tst_valuerules_dates.moc"
