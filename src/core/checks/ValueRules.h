#pragma once
// Small automatic corrections of single values of a book description: Latin look-alike
// letters inside Cyrillic words, "ё", dashes, superfluous blanks and enclosing quotes,
// the dot of an initial, superfluous trailing dots, and the two forms of a date.
//
// Each rule works on one tag: it computes the corrected text, stores it through
// SetNewValue only when it differs from the current new value (so the tag becomes
// modified), writes one warning line to the run log and answers whether it changed the
// tag. The Latin-letter, "ё", dash and blank rules also note that the document changed
// (TRuleLog::FileChanged); the dot and date rules leave that to the model's modified
// state. Which rule runs on which
// value, and under which setting, is the business of the description check.

#include <QDateTime>
#include <QString>

namespace shelvix {

class TFB2Date;
class TFB2TagData;
class TRunLog;

// Where a rule reports: the run log, the book's file (lines show its name without the
// folder), the book's nesting level in archives (the lines' indent) and the flag set
// when a rule changes the document itself (none: the change is not noted).
struct TRuleLog {
  TRunLog& Log;
  QString FileName;
  int Level = 0;
  bool* FileChanged = nullptr;

  // LogIndent(Level), the file name, ": " and the text, as a warning line.
  void Write(const QString& text) const;
};

// The element a tag belongs to: its node name, then a blank and the attribute name when
// the value is an attribute; empty for a tag without node.
QString ElementLabel(const TFB2TagData& tag);

// ---- The corrections as plain text functions ----------------------------------------

// In every word (a run between delimiters) that holds a Cyrillic letter and no Latin
// letter without a Cyrillic twin, the 19 look-alikes A B C E H K M O P T X a c e h k o p x
// become their Cyrillic twins.
QString ReplaceLatinLookAlikes(const QString& text);
// "ё" becomes "е", "Ё" becomes "Е".
QString ReplaceYo(const QString& text);
// Every dash character becomes dash ("-" when dash is null); a soft hyphen, which only
// marks where a word may be broken, is removed.
QString UnifyDashes(const QString& text, QChar dash);
// Other white space becomes blanks, the text is trimmed, with removeQuotes an enclosing
// pair of quotes is removed (when that quote does not also stand inside), runs of blanks
// become one, and blanks before closing brackets and . , ! ? : ; and behind opening
// brackets are removed.
QString TrimSpaces(const QString& text, bool removeQuotes);
// An initial without its dot ("А", "Дж") gets one; every other text is returned as is.
QString AddInitialDot(const QString& text);
// Trailing full stops are removed, but not an ellipsis "...", not the dot of " г." and
// " гг." and not the last dot of an abbreviation such as "т.д.".
QString RemoveTrailingDots(const QString& text);

// ---- The rules on tags --------------------------------------------------------------

// Latin look-alikes; logs the element label, " заменены латинские символы - " and the
// previous value with its Cyrillic stretches marked.
bool CheckLatinLetter(TFB2TagData& tag, const TRuleLog& log);
// "ё" to "е"; logs the element label, " заменены "ё" - " and the previous value.
bool CheckYo(TFB2TagData& tag, const TRuleLog& log);
// Dashes to the setting DashSymbol; logs "Замена тире".
bool CheckDash(TFB2TagData& tag, const TRuleLog& log);
// Blanks, and enclosing quotes when allowQuotes and the setting DoRemoveQuotation are on;
// logs the node name, the value as loaded in quotes and " убраны лишние пробелы" (with
// " или кавычки" when quote removal was allowed).
bool CheckTrim(TFB2TagData& tag, const TRuleLog& log, bool allowQuotes);
// The dot of an initial; logs the new value and " добавлена точка к инициалу".
bool CheckInitialDot(TFB2TagData& tag, const TRuleLog& log);
// Trailing dots of titles and series names; logs label, " - ", the new value and
// " убраны лишние точки".
bool CheckTrailingDots(TFB2TagData& tag, const TRuleLog& log, const QString& label);

// What the date rule needs besides the date.
struct TDateRuleInput {
  QString Label;             // names the date in the log line ("Дата документа")
  bool UseFileDate = false;  // a date that cannot be read takes the file's date
  QDateTime FileTime;        // the book file's time stamp
  QString ProgramUsed;       // the document's program-used value
};

// The date's element text in the setting TxtDateFormat and its value attribute as
// "yyyy-mm-dd", read from whichever of the two can be parsed (the text first for books
// made by "LibRusEc kit", else the value first), else, when both are empty, with
// UseFileDate from the file's time stamp. A date that cannot be read stays as written,
// with the log line label, " не распознана, оставлена как есть: ", the text in quotes and
// the value in brackets. A value that ends empty while the element still has the attribute marks
// the date modified so that writing it back removes the attribute. Logs label,
// " исправлена с ", the old text in quotes and old value in brackets, " на " and the
// new ones, when the text or the value changed.
bool CheckDate(TFB2Date& date, const TRuleLog& log, const TDateRuleInput& input);

}  // namespace shelvix
