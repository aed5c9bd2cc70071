// The value corrections of the description check: Latin look-alikes, "ё", dashes,
// blanks and quotes, initial dots and trailing dots, as text functions and as rules on
// tags with their log lines and the book's changed flag.

#include "base/RunLog.h"
#include "base/Settings.h"
#include "checks/ValueRules.h"
#include "model/FB2TagData.h"
#include "model/Fb2Dom.h"
#include "text/Util.h"
#include "xml/XmlDocument.h"

#include <QTest>

using namespace shelvix;

namespace {

// Each kind names one correction; rkTrim and rkTrimQuotes both reach TrimSpaces or CheckTrim and
// differ only in the quote flag, so one data column can pick both the text function and the tag
// rule.
enum TRuleKind { rkLatin, rkYo, rkDash, rkTrim, rkTrimQuotes, rkInitialDot, rkTrailingDots };

// Label that ApplyRule hands to CheckTrailingDots, the only rule here that takes one; the
// trailing-dots row of logLine uses a book-title element, so its expected line fits this label.
const QString kLabel = QStringLiteral("book-title");

// The text function behind each rule, with the settings the rule would use.
QString Corrected(TRuleKind kind, const QString& text) {
  // Each case calls the plain text function behind the matching tag rule, so correction can check
  // the function and the rule against the same expected value; the dash case reads
  // MySettings.DashSymbol at call time, so the symbol must be set before this runs.
  switch (kind) {
    case rkLatin: return ReplaceLatinLookAlikes(text);
    case rkYo: return ReplaceYo(text);
    case rkDash: return UnifyDashes(text, MySettings.DashSymbol);
    case rkTrim: return TrimSpaces(text, false);
    case rkTrimQuotes: return TrimSpaces(text, true);
    case rkInitialDot: return AddInitialDot(text);
    case rkTrailingDots: return RemoveTrailingDots(text);
  }
  // Reached only for a value outside the enum; returning the text unchanged keeps every path
  // returning a value.
  return text;
}

// Runs the tag-level rule for a kind; each returns true when it changed the tag's new value, which
// correction compares against input != expected.
bool ApplyRule(TRuleKind kind, TFB2TagData& tag, const TRuleLog& log) {
  switch (kind) {
    case rkLatin: return CheckLatinLetter(tag, log);
    case rkYo: return CheckYo(tag, log);
    case rkDash: return CheckDash(tag, log);
    case rkTrim: return CheckTrim(tag, log, false);
    case rkTrimQuotes: return CheckTrim(tag, log, true);
    case rkInitialDot: return CheckInitialDot(tag, log);
    case rkTrailingDots: return CheckTrailingDots(tag, log, kLabel);
  }
  // Same fallback as in Corrected: an unknown kind reports no change.
  return false;
}

// The rules that change the document itself and so mark the book for writing back.
bool ChangesFile(TRuleKind kind) { return kind != rkInitialDot && kind != rkTrailingDots; }

// Settings the rules read, restored when the test ends.
class TSettingsScope {
 public:
  // Copies the whole global settings object on construction and assigns it back in the destructor,
  // so changes a test makes to MySettings are undone even when a failing QCOMPARE returns early.
  TSettingsScope() : FSaved(MySettings) {}
  ~TSettingsScope() { MySettings = FSaved; }

 private:
  TMySettings FSaved;
};

// A small document with the element a tag belongs to.
class TTagDocument {
 public:
  // The document is owned here, so nodes handed out by Element stay usable while this object
  // lives; logLine and ruleWorksOnTheCurrentValue keep it alive across the rule call.
  explicit TTagDocument(const QString& xml) { FDoc.LoadFromXml(xml); }
  // Looks up a child of the root by name, e.g. "<r><book-title>Мир.</book-title></r>" with
  // "book-title" gives the book-title node.
  TXmlNode Element(const QString& name) const { return ChildElement(FDoc.DocumentElement(), name); }

 private:
  TXmlDocument FDoc;
};

// Values are spliced into XML text or an attribute with arg, so characters such as &, < and " must
// be escaped or the fixture would not parse as meant.
QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

// Lets QTest::addColumn<TRuleKind> and QFETCH store the enum in data rows.
Q_DECLARE_METATYPE(TRuleKind)

class TestValueRules : public QObject {
  Q_OBJECT

 private slots:

  void correction_data();
  void correction();
  void dashSymbol_data();
  void dashSymbol();
  void quotesNeedTheSetting();
  void logLine_data();
  void logLine();
  void ruleWorksOnTheCurrentValue();
};

// One input and expected value per row; rows where both are equal check that the rule reports no
// change and writes no log line.
void TestValueRules::correction_data() {
  QTest::addColumn<TRuleKind>("kind");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");

  // Latin look-alikes.
  QTest::newRow("latin: Latin C in a Cyrillic word") << rkLatin << "Cамолёт"
                                                     << "Самолёт";
  // No Cyrillic letter in "Cyber", so the word is left alone even though its C has a twin.
  QTest::newRow("latin: word without Cyrillic stays") << rkLatin << "Cyber Кот"
                                                      << "Cyber Кот";
  // The y has no Cyrillic twin, so the whole word is kept, including the a that has one:
  // replacement happens only when every Latin letter in the word can be replaced.
  QTest::newRow("latin: letter without twin keeps the word") << rkLatin << "Tyлa"
                                                             << "Tyлa";
  // The first word is fixed, while "mини" is kept because its lower-case m lacks a twin.
  QTest::newRow("latin: lower-case m has no twin") << rkLatin << "Кoмпьютеp mини"
                                                   << "Компьютер mини";
  // Blanks split the words, and neither Latin word holds a Cyrillic letter, so nothing changes.
  QTest::newRow("latin: every look-alike, both cases") << rkLatin << "Ж ABCEHKMOPTX acehkopx"
                                                       << "Ж ABCEHKMOPTX acehkopx";
  // 11 upper-case and 8 lower-case Latin letters follow Ж in a single word, and all of them are
  // replaced; the expected value is written as escapes so the two scripts cannot be mixed up.
  QTest::newRow("latin: all 19 twins inside a Cyrillic word")
      << rkLatin << "ЖABCEHKMOPTXacehkopx"
      << "Ж\u0410\u0412\u0421\u0415\u041D\u041A\u041C\u041E\u0420\u0422\u0425\u0430\u0441\u0435\u043D\u043A\u043E\u0440"
         "\u0445";
  // Hyphen, comma and blank end words; "cat" holds no Cyrillic and stays.
  QTest::newRow("latin: words end at delimiters") << rkLatin << "Нoвый-гoд, cat"
                                                  << "Новый-год, cat";
  // The digit neither splits "Кoт2o" nor counts as Cyrillic, so the final o is replaced as part of
  // the same word.
  QTest::newRow("latin: digits neither count nor split") << rkLatin << "Кoт2o"
                                                         << "Кот2о";
  // Digits alone do not make a word Cyrillic.
  QTest::newRow("latin: digits alone are no Cyrillic") << rkLatin << "2o"
                                                       << "2o";
  // Lower-case letters, ё included, make the word Cyrillic, so the Latin K is replaced.
  QTest::newRow("latin: lower-case Cyrillic counts") << rkLatin << "ёжиK"
                                                     << "ёжиК";
  QTest::newRow("latin: Ukrainian letters count") << rkLatin << "їжaк"
                                                  << "їжак";
  // ı counts as a Latin letter without a twin, so the word is kept whole.
  QTest::newRow("latin: dotless i is a Latin letter without twin") << rkLatin << "Кıoт"
                                                                   << "Кıoт";
  QTest::newRow("latin: nothing to do") << rkLatin << "Война и мир"
                                        << "Война и мир";
  QTest::newRow("latin: empty") << rkLatin << ""
                                << "";

  // "ё".
  QTest::newRow("yo: both cases") << rkYo << "Ёжик и ёлка"
                                  << "Ежик и елка";
  QTest::newRow("yo: nothing to do") << rkYo << "Ежик"
                                     << "Ежик";

  // Dashes, with the default dash symbol.
  QTest::newRow("dash: em dash") << rkDash << "Война — мир"
                                 << "Война - мир";
  QTest::newRow("dash: en dash and minus sign") << rkDash << "1941–1945 −5"
                                                << "1941-1945 -5";
  QTest::newRow("dash: hyphen stays") << rkDash << "Римский-Корсаков"
                                      << "Римский-Корсаков";
  // A soft hyphen is dropped, not turned into the dash symbol.
  QTest::newRow("dash: soft hyphen is removed") << rkDash << "Воспо\u00ADминания"
                                                << "Воспоминания";
  QTest::newRow("dash: other characters stay") << rkDash << "A_B~C"
                                               << "A_B~C";

  // Blanks, without quote removal.
  QTest::newRow("trim: around") << rkTrim << "  Война и мир  "
                                << "Война и мир";
  // Tab, no-break space and ideographic space each become one ordinary blank.
  QTest::newRow("trim: other white space") << rkTrim << "Война\t\u00A0и\u3000мир"
                                           << "Война и мир";
  QTest::newRow("trim: double blanks") << rkTrim << "Война   и  мир"
                                       << "Война и мир";
  // Blanks go before closing marks and after opening brackets; the rows below cover each mark.
  QTest::newRow("trim: before closing bracket") << rkTrim << "(текст )"
                                                << "(текст)";
  QTest::newRow("trim: behind opening bracket") << rkTrim << "[ текст ]"
                                                << "[текст]";
  QTest::newRow("trim: before comma") << rkTrim << "Да , нет"
                                      << "Да, нет";
  QTest::newRow("trim: before every closing mark") << rkTrim << "a . b ! c ? d : e ; f"
                                                   << "a. b! c? d: e; f";
  QTest::newRow("trim: empty brackets") << rkTrim << "( )"
                                        << "()";
  QTest::newRow("trim: both sides of brackets") << rkTrim << "Том ( 2 ) , часть"
                                                << "Том (2), часть";
  // A dash is not a closing mark, so the blank before it stays.
  QTest::newRow("trim: blank before a dash stays") << rkTrim << "Война - мир"
                                                   << "Война - мир";
  // rkTrim passes false for quote removal, so quotes stay even with DoRemoveQuotation on.
  QTest::newRow("trim: quotes stay when not allowed") << rkTrim << "\"Слово\""
                                                      << "\"Слово\"";
  // A value of blanks only ends up empty.
  QTest::newRow("trim: only blanks") << rkTrim << "   "
                                     << "";

  // Blanks and quotes (DoRemoveQuotation on).
  QTest::newRow("quotes: straight double quotes") << rkTrimQuotes << "\"Слово\""
                                                  << "Слово";
  QTest::newRow("quotes: apostrophes") << rkTrimQuotes << "'Слово'"
                                       << "Слово";
  // Blanks outside and inside the pair are both gone, so one call turns " \" Слово \" " into
  // "Слово".
  QTest::newRow("quotes: rest is trimmed") << rkTrimQuotes << " \" Слово \" "
                                           << "Слово";
  // The same quote character inside the text means the outer quotes are not one wrapping pair, so
  // they stay.
  QTest::newRow("quotes: quote inside keeps them") << rkTrimQuotes << "\"Война\" и \"мир\""
                                                   << "\"Война\" и \"мир\"";
  QTest::newRow("quotes: guillemets") << rkTrimQuotes << "«Война и мир»"
                                      << "Война и мир";
  QTest::newRow("quotes: closing guillemet inside keeps them") << rkTrimQuotes << "«Война» и «мир»"
                                                               << "«Война» и «мир»";
  QTest::newRow("quotes: curly quotes") << rkTrimQuotes << "\u201CWar\u201D"
                                        << "War";
  QTest::newRow("quotes: different quotes stay") << rkTrimQuotes << "\"Слово'"
                                                 << "\"Слово'";
  // A closing mark first and an opening one last is not a pair.
  QTest::newRow("quotes: closing quote first stays") << rkTrimQuotes << "»Слово«"
                                                     << "»Слово«";
  QTest::newRow("quotes: a single quote stays") << rkTrimQuotes << "\""
                                                << "\"";
  // A lone pair is removed and leaves an empty value.
  QTest::newRow("quotes: two quotes become empty") << rkTrimQuotes << "\"\""
                                                   << "";
  // Only the outer pair is removed per call; the inner quotes survive.
  QTest::newRow("quotes: one pair only") << rkTrimQuotes << "«\"Слово\"»"
                                         << "\"Слово\"";

  // Initial dots.
  QTest::newRow("initial: one letter") << rkInitialDot << "А"
                                       << "А.";
  QTest::newRow("initial: Latin letter") << rkInitialDot << "j"
                                         << "j.";
  QTest::newRow("initial: Дж") << rkInitialDot << "Дж"
                               << "Дж.";
  QTest::newRow("initial: дж in lower case") << rkInitialDot << "дж"
                                             << "дж.";
  QTest::newRow("initial: dot present") << rkInitialDot << "А."
                                        << "А.";
  QTest::newRow("initial: name") << rkInitialDot << "Анна"
                                 << "Анна";
  QTest::newRow("initial: two letters") << rkInitialDot << "Ан"
                                        << "Ан";
  QTest::newRow("initial: empty") << rkInitialDot << ""
                                  << "";

  // Trailing dots.
  QTest::newRow("dots: one dot") << rkTrailingDots << "Война и мир."
                                 << "Война и мир";
  QTest::newRow("dots: two dots") << rkTrailingDots << "Война и мир.."
                                  << "Война и мир";
  // A blank before the trailing dot is removed along with it.
  QTest::newRow("dots: dot behind a blank") << rkTrailingDots << "Война и мир ."
                                            << "Война и мир";
  QTest::newRow("dots: ellipsis") << rkTrailingDots << "Война и мир..."
                                  << "Война и мир...";
  // Four dots still end with three, so they are treated as an ellipsis and kept.
  QTest::newRow("dots: four dots end with an ellipsis") << rkTrailingDots << "Мир...."
                                                        << "Мир....";
  // Abbreviations and the year marks г. and гг. keep their dot.
  QTest::newRow("dots: abbreviation") << rkTrailingDots << "Т.Д."
                                      << "Т.Д.";
  QTest::newRow("dots: abbreviation with blanks") << rkTrailingDots << "Стихи и т. д."
                                                  << "Стихи и т. д.";
  QTest::newRow("dots: year") << rkTrailingDots << "1812 г."
                              << "1812 г.";
  QTest::newRow("dots: years") << rkTrailingDots << "1941-1945 гг."
                               << "1941-1945 гг.";
  QTest::newRow("dots: г without blank") << rkTrailingDots << "Новый г."
                                         << "Новый г.";
  QTest::newRow("dots: no dot") << rkTrailingDots << "Война и мир"
                                << "Война и мир";
  QTest::newRow("dots: other mark stays") << rkTrailingDots << "Война!"
                                          << "Война!";
}

// Checks the text function first, then the tag rule on the same input; fixing DoRemoveQuotation
// and DashSymbol keeps the quote and dash rows independent of the stored settings.
void TestValueRules::correction() {
  QFETCH(TRuleKind, kind);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  const TSettingsScope settings;
  MySettings.DoRemoveQuotation = true;
  MySettings.DashSymbol = u'-';

  QCOMPARE(Corrected(kind, input), expected);

  // Old and new value start equal and unmodified, so any change seen afterwards comes from the
  // rule.
  TFB2TagData tag;
  tag.SetOldValue(input);
  tag.SetNewValue(input);
  tag.SetModified(false);
  TRunLog log;
  // For example the row "Ежик" gives false: no change, no log line, tag left unmodified.
  const bool changed = input != expected;
  bool fileChanged = false;
  // The log context carries the file path, indent 0 and a pointer the rule sets when the book must
  // be written back.
  QCOMPARE(ApplyRule(kind, tag, TRuleLog{log, QStringLiteral("/books/book.fb2"), 0, &fileChanged}), changed);
  QCOMPARE(tag.NewValue(), expected);
  // The old value stays as loaded; the rules touch only the new value.
  QCOMPARE(tag.OldValue(), input);
  QCOMPARE(tag.Modified(), changed);
  // Each change writes exactly one log line.
  QCOMPARE(log.Lines().size(), changed ? 1 : 0);
  // For example the initial-dot row "А" changes the tag but leaves fileChanged false.
  QCOMPARE(fileChanged, changed && ChangesFile(kind));
}

void TestValueRules::dashSymbol_data() {
  QTest::addColumn<QChar>("symbol");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  // With an em dash as the symbol, the hyphen between letters also becomes an em dash.
  QTest::newRow("em dash everywhere") << QChar(u'—') << "А-Б — В"
                                      << "А—Б — В";
  // A null QChar setting falls back to the hyphen.
  QTest::newRow("empty setting means hyphen") << QChar() << "А—Б"
                                              << "А-Б";
  QTest::newRow("already unified") << QChar(u'—') << "А—Б"
                                   << "А—Б";
}

void TestValueRules::dashSymbol() {
  QFETCH(QChar, symbol);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  const TSettingsScope settings;
  MySettings.DashSymbol = symbol;
  TFB2TagData tag;
  tag.SetNewValue(input);
  TRunLog log;
  // Here only the return value and the new value are checked.
  QCOMPARE(CheckDash(tag, TRuleLog{log, QStringLiteral("book.fb2"), 0}), input != expected);
  QCOMPARE(tag.NewValue(), expected);
}

// Runs all four combinations of the global setting and the per-call flag; quotes go only when both
// are true.
void TestValueRules::quotesNeedTheSetting() {
  const TSettingsScope settings;
  const QString quoted = QStringLiteral("\"Слово\"");
  for (const bool setting : {false, true}) {
    MySettings.DoRemoveQuotation = setting;
    for (const bool allowed : {false, true}) {
      TFB2TagData tag;
      tag.SetNewValue(quoted);
      TRunLog log;
      CheckTrim(tag, TRuleLog{log, QStringLiteral("book.fb2"), 0}, allowed);
      // Any difference from the quoted input counts as removal, since the value holds no blanks to
      // trim.
      QCOMPARE(tag.NewValue() != quoted, setting && allowed);
    }
  }
}

// Each row builds a tag from a tiny document and checks the one log line the rule writes.
void TestValueRules::logLine_data() {
  QTest::addColumn<TRuleKind>("kind");
  QTest::addColumn<QString>("element");    // element name; empty: a tag without node
  QTest::addColumn<QString>("attribute");  // attribute name; empty: the element's text
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("text");  // the log line behind "file name: "

  QTest::newRow("latin, element") << rkLatin << "book-title"
                                  << ""
                                  << "Cамолёт"
                                  << "book-title заменены латинские символы - C>амолёт<";
  QTest::newRow("latin, attribute") << rkLatin << "sequence"
                                    << "name"
                                    << "Bойна"
                                    << "sequence name заменены латинские символы - B>ойна<";
  // With no node the line starts with a blank where the element name would be.
  QTest::newRow("latin, no node") << rkLatin << ""
                                  << ""
                                  << "Cамолёт"
                                  << " заменены латинские символы - C>амолёт<";
  QTest::newRow("yo") << rkYo << "last-name"
                      << ""
                      << "Ёлкин"
                      << "last-name заменены \"ё\" - Ёлкин";
  // The dash line names neither element nor value.
  QTest::newRow("dash") << rkDash << "book-title"
                        << ""
                        << "А — Б"
                        << "Замена тире";
  QTest::newRow("trim, element") << rkTrim << "first-name"
                                 << ""
                                 << " Иван "
                                 << "first-name \" Иван \" убраны лишние пробелы";
  // For an attribute the trim line shows only the element name, unlike the Latin line.
  QTest::newRow("trim, attribute shows the element only") << rkTrim << "sequence"
                                                          << "name"
                                                          << "Серия  1"
                                                          << "sequence \"Серия  1\" убраны лишние пробелы";
  QTest::newRow("trim, no node") << rkTrim << ""
                                 << ""
                                 << " Иван "
                                 << "\" Иван \" убраны лишние пробелы";
  // With quotes allowed the wording mentions quotes even though only blanks were removed.
  QTest::newRow("trim with quotes allowed, only blanks removed")
      << rkTrimQuotes << "book-title"
      << ""
      << " Мир "
      << "book-title \" Мир \" убраны лишние пробелы или кавычки";
  QTest::newRow("initial dot") << rkInitialDot << "middle-name"
                               << ""
                               << "С"
                               << "С. добавлена точка к инициалу";
  // The trailing-dots line shows the label, then the value after the change.
  QTest::newRow("trailing dots") << rkTrailingDots << "book-title"
                                 << ""
                                 << "Мир.."
                                 << "book-title - Мир убраны лишние точки";
}

void TestValueRules::logLine() {
  QFETCH(TRuleKind, kind);
  QFETCH(QString, element);
  QFETCH(QString, attribute);
  QFETCH(QString, value);
  QFETCH(QString, text);
  const TSettingsScope settings;
  MySettings.DoRemoveQuotation = true;

  // Three shapes: an empty root, an element with text, or an element with one attribute, e.g.
  // sequence, name and "Bойна" give <r><sequence name="Bойна"/></r>.
  const QString xml = element.isEmpty() ? QStringLiteral("<r/>")
                      : attribute.isEmpty()
                          ? QStringLiteral("<r><%1>%2</%1></r>").arg(element, Escaped(value))
                          : QStringLiteral("<r><%1 %2=\"%3\"/></r>").arg(element, attribute, Escaped(value));
  const TTagDocument doc(xml);
  TFB2TagData tag;
  // A tag without a node gets its values set directly.
  if (element.isEmpty()) {
    tag.SetOldValue(value);
    tag.SetNewValue(value);
  } else {
    tag.Load(doc.Element(element), attribute);
  }
  // Confirms Load read the value from the node before the rule runs.
  QCOMPARE(tag.NewValue(), value);

  TRunLog log;
  // Indent level 2 and a full path; the expected line uses only the file name.
  QVERIFY(ApplyRule(kind, tag, TRuleLog{log, QStringLiteral("/books/in/Война.fb2"), 2}));
  // Expected line: the prefix for 1, indent 2, the file name with ": ", then the row's text.
  QCOMPARE(log.Lines(), QStringList{TRunLog::PrefixFor(1) + LogIndent(2) + QStringLiteral("Война.fb2: ") + text});
}

// The rule works on the new value, not the loaded one: old "Мир." and new "Война." differ.
void TestValueRules::ruleWorksOnTheCurrentValue() {
  const TTagDocument doc(QStringLiteral("<r><book-title>Мир.</book-title></r>"));
  TFB2TagData tag;
  tag.Load(doc.Element(QStringLiteral("book-title")));
  tag.SetNewValue(QStringLiteral("Война."));
  TRunLog log;
  QVERIFY(CheckTrailingDots(tag, TRuleLog{log, QStringLiteral("b.fb2"), 0}, QStringLiteral("book-title")));
  QCOMPARE(tag.NewValue(), QStringLiteral("Война"));
  QCOMPARE(tag.OldValue(), QStringLiteral("Мир."));
  // A second pass finds nothing to do and writes nothing.
  QVERIFY(!CheckTrailingDots(tag, TRuleLog{log, QStringLiteral("b.fb2"), 0}, QStringLiteral("book-title")));
  // The log still holds only the line from the first pass.
  QCOMPARE(log.Lines().size(), 1);
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestValueRules)
#include "tst_valuerules.moc"
