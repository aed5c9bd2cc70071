/*
 * Corrections of single values, written as plain text functions with thin wrappers that apply them
 * to tags. Each wrapper computes the corrected text and hands it to StoreResult. StoreResult
 * stores the text only when it differs, logs through TRuleLog::Write and, for rules that change
 * the document, sets the caller's FileChanged flag. The dash, quote and date rules read the global
 * MySettings (DashSymbol, DoRemoveQuotation, TxtDateFormat). CheckDate parses one of the date's
 * two forms and writes both back through StoreIfDifferent.
 */
#include "checks/ValueRules.h"

#include "base/RunLog.h"
#include "base/Settings.h"
#include "checks/DateText.h"
#include "model/FB2Date.h"
#include "model/FB2TagData.h"
#include "text/CharClasses.h"
#include "text/TextWords.h"
#include "text/Util.h"

#include <QFileInfo>

#include <functional>
#include <utility>

namespace shelvix {

namespace {

constexpr QChar kBlank = u' ';
constexpr QChar kQuote = u'"';
constexpr QChar kSoftHyphen = u'\u00AD';

// The Latin letters that look like Cyrillic ones, with their Cyrillic twins.
constexpr std::pair<char16_t, char16_t> kLookAlikes[] = {
    {u'A', u'\u0410'}, {u'B', u'\u0412'}, {u'C', u'\u0421'}, {u'E', u'\u0415'}, {u'H', u'\u041D'},
    {u'K', u'\u041A'}, {u'M', u'\u041C'}, {u'O', u'\u041E'}, {u'P', u'\u0420'}, {u'T', u'\u0422'},
    {u'X', u'\u0425'}, {u'a', u'\u0430'}, {u'c', u'\u0441'}, {u'e', u'\u0435'}, {u'h', u'\u043D'},
    {u'k', u'\u043A'}, {u'o', u'\u043E'}, {u'p', u'\u0440'}, {u'x', u'\u0445'},
};

// Linear search over the 19 pairs; a null QChar means the character has no Cyrillic twin.
QChar CyrillicTwin(QChar c) {
  for (const auto& [latin, cyrillic] : kLookAlikes) {
    if (c == latin) return QChar(cyrillic);
  }
  return QChar();
}

// Only ASCII A–Z after upper-casing, so a letter such as "é" does not count as Latin.
bool IsLatinLetter(QChar c) {
  const QChar upper = c.toUpper();
  return upper >= u'A' && upper <= u'Z';
}

// end is exclusive; positions index result, which has the same length as the scanned text.
void ReplaceLookAlikesInWord(QString& text, qsizetype start, qsizetype end) {
  for (qsizetype i = start; i < end; ++i) {
    const QChar twin = CyrillicTwin(text[i]);
    if (!twin.isNull()) text[i] = twin;
  }
}

QString TrimBlanks(const QString& text) { return TrimRightSpaces(TrimLeftSpaces(text)); }

// A text of one character or less comes back unchanged. "«Мир»" becomes "Мир", but "\"а\" и \"б\""
// stays because the quote also stands inside; the inner text is trimmed.
QString WithoutEnclosingQuotes(const QString& text) {
  if (text.size() <= 1) return text;
  const QChar first = text.front();
  const QChar last = text.back();
  const QStringView inner = QStringView(text).mid(1, text.size() - 2);
  const bool straight = IsStraightQuoteChar(first) && last == first && !inner.contains(first);
  const bool typographic = IsOpeningQuoteChar(first) && last == ClosingQuoteFor(first) && !inner.contains(last);
  return straight || typographic ? TrimBlanks(inner.toString()) : text;
}

bool IsClosingMark(QChar c) {
  return IsClosingParenChar(c) || IsClosingBracketChar(c) || QStringView(u".,!?:;").contains(c);
}

bool IsOpeningMark(QChar c) { return IsOpeningParenChar(c) || IsOpeningBracketChar(c); }

// Walks from the last character to the first, once for each character the text had.
void RemoveBlanksAtMarks(QString& text) {
  const qsizetype steps = text.size();
  for (qsizetype i = steps - 1; i >= 0; --i) {
    if (i >= text.size()) continue;
    const QChar c = text[i];
    if (IsClosingMark(c) && i > 0 && text[i - 1] == kBlank) text.remove(i - 1, 1);
    else if (IsOpeningMark(c) && i + 1 < text.size() && text[i + 1] == kBlank) text.remove(i + 1, 1);
  }
}

// True stops RemoveTrailingDots. A text without a final dot keeps it by definition. For an
// abbreviation, the third character from the end, with blanks removed, is a dot: "т. д." gives
// "т.д.", whose [1] is ".". "Конец." gives "е" there, so its dot goes.
bool KeepsTrailingDot(const QString& text) {
  if (!text.endsWith(u'.') || text.endsWith(QLatin1String("..."))) return true;
  if (text.endsWith(QStringLiteral(" г.")) || text.endsWith(QStringLiteral(" гг."))) return true;
  QString compact = text;
  compact.remove(kBlank);
  return compact.size() >= 3 && compact[compact.size() - 3] == u'.';
}

QString Quoted(const QString& text) { return kQuote + text + kQuote; }

// Stores result when it differs from the tag's value, logs the text made from the value
// before the change and, for rules that change the document itself, notes that the book
// must be written back.
bool StoreResult(TFB2TagData& tag, const QString& result, const TRuleLog& log, bool changesFile,
                 const std::function<QString(const QString& previous)>& logText) {
  const QString previous = tag.NewValue();
  if (result == previous) return false;
  tag.SetNewValue(result);
  if (changesFile && log.FileChanged) *log.FileChanged = true;
  log.Write(logText(previous));
  return true;
}

// Stores value into the tag when it differs; answers whether it did.
bool StoreIfDifferent(TFB2TagData& tag, const QString& value) {
  if (tag.NewValue() == value) return false;
  tag.SetNewValue(value);
  return true;
}

// An empty TxtDateFormat setting falls back to kDefaultTextDateFormat.
QString TextDateFormat() {
  return MySettings.TxtDateFormat.isEmpty() ? kDefaultTextDateFormat.toString() : MySettings.TxtDateFormat;
}

}  // namespace

void TRuleLog::Write(const QString& text) const {
  Log.WriteLogStr(LogIndent(Level) + QFileInfo(FileName).fileName() + QStringLiteral(": ") + text, 1);
}

// For an attribute the label is the node name, a blank and the attribute name, as in "date value".
QString ElementLabel(const TFB2TagData& tag) {
  if (!tag.Node()) return QString();
  const QString name = tag.Node().NodeName();
  return tag.IsAttribute() ? name + kBlank + tag.AttrName() : name;
}

// ---- Text functions ---------------------------------------------------------------------

QString ReplaceLatinLookAlikes(const QString& text) {
  QString result = text;
  qsizetype wordStart = 0;
  bool hasCyrillic = false;
  bool hasForeignLatin = false;
  // The loop runs to text.size() so that the last word is closed like the others. Cyrillic is
  // tested on the upper-case letter. "Мocква" with Latin "o" and "c" is converted; a word with
  // "s", which has no twin, or a word with no Cyrillic letter is left alone.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsDelimiterChar(text[i])) {
      if (hasCyrillic && !hasForeignLatin) ReplaceLookAlikesInWord(result, wordStart, i);
      wordStart = i + 1;
      hasCyrillic = hasForeignLatin = false;
      continue;
    }
    const QChar c = text[i];
    if (IsCyrillicChar(c.toUpper())) hasCyrillic = true;
    else if (IsLatinLetter(c) && CyrillicTwin(c).isNull()) hasForeignLatin = true;
  }
  return result;
}

QString ReplaceYo(const QString& text) {
  QString result = text;
  result.replace(u'ё', u'е');
  result.replace(u'Ё', u'Е');
  return result;
}

QString UnifyDashes(const QString& text, QChar dash) {
  const QChar symbol = dash.isNull() ? QChar(u'-') : dash;
  QString result;
  result.reserve(text.size());
  for (const QChar c : text) {
    // The soft hyphen is dropped before the dash test, so it never becomes the dash symbol.
    if (c == kSoftHyphen) continue;
    result += IsDashChar(c) ? symbol : c;
  }
  return result;
}

QString TrimSpaces(const QString& text, bool removeQuotes) {
  QString result = text;
  for (QChar& c : result) {
    // Tabs and other spaces become blanks first, so the trim and the collapse of repeated blanks
    // catch them. The quotes are removed after trimming, so outer blanks do not hide them. With
    // quotes allowed, "\t\"Мир  ( 2 )\" " becomes "Мир (2)".
    if (c != kBlank && IsSpaceChar(c)) c = kBlank;
  }
  result = TrimBlanks(result);
  if (removeQuotes) result = WithoutEnclosingQuotes(result);
  while (result.contains(QLatin1String("  "))) result.replace(QLatin1String("  "), QLatin1String(" "));
  RemoveBlanksAtMarks(result);
  return result;
}

QString AddInitialDot(const QString& text) { return IsInitial(text) && !text.endsWith(u'.') ? text + u'.' : text; }

QString RemoveTrailingDots(const QString& text) {
  QString result = text;
  // Trimming after each chop lets "Конец . ." lose both dots and the blanks; "Конец.." loses two
  // dots, while "т.д." keeps its dot.
  while (!KeepsTrailingDot(result)) {
    result.chop(1);
    result = result.trimmed();
  }
  return result;
}

// ---- Rules --------------------------------------------------------------------------

bool CheckLatinLetter(TFB2TagData& tag, const TRuleLog& log) {
  return StoreResult(tag, ReplaceLatinLookAlikes(tag.NewValue()), log, true, [&](const QString& previous) {
    return ElementLabel(tag) + QStringLiteral(" заменены латинские символы - ") + MarkCyrillicRuns(previous);
  });
}

bool CheckYo(TFB2TagData& tag, const TRuleLog& log) {
  return StoreResult(tag, ReplaceYo(tag.NewValue()), log, true, [&](const QString& previous) {
    return ElementLabel(tag) + QStringLiteral(" заменены ") + Quoted(QStringLiteral("ё")) + QStringLiteral(" - ") +
           previous;
  });
}

bool CheckDash(TFB2TagData& tag, const TRuleLog& log) {
  return StoreResult(tag, UnifyDashes(tag.NewValue(), MySettings.DashSymbol), log, true,
                     [](const QString&) { return QStringLiteral("Замена тире"); });
}

// The log line quotes OldValue, the value as loaded, not the value before this rule.
bool CheckTrim(TFB2TagData& tag, const TRuleLog& log, bool allowQuotes) {
  const bool quotes = allowQuotes && MySettings.DoRemoveQuotation;
  return StoreResult(tag, TrimSpaces(tag.NewValue(), quotes), log, true, [&](const QString&) {
    const QString node = tag.Node() ? tag.Node().NodeName() + kBlank : QString();
    return node + Quoted(tag.OldValue()) + QStringLiteral(" убраны лишние пробелы") +
           (quotes ? QStringLiteral(" или кавычки") : QString());
  });
}

bool CheckInitialDot(TFB2TagData& tag, const TRuleLog& log) {
  // changesFile is false here and in CheckTrailingDots, so the FileChanged flag stays untouched;
  // the log line is built after the store and shows the new value.
  return StoreResult(tag, AddInitialDot(tag.NewValue()), log, false,
                     [&](const QString&) { return tag.NewValue() + QStringLiteral(" добавлена точка к инициалу"); });
}

bool CheckTrailingDots(TFB2TagData& tag, const TRuleLog& log, const QString& label) {
  return StoreResult(tag, RemoveTrailingDots(tag.NewValue()), log, false, [&](const QString&) {
    return label + QStringLiteral(" - ") + tag.NewValue() + QStringLiteral(" убраны лишние точки");
  });
}

bool CheckDate(TFB2Date& date, const TRuleLog& log, const TDateRuleInput& input) {
  TFB2TagData& value = date.DateValue;
  // Both old forms are kept for the comparison and the log at the end, because store overwrites
  // them.
  const QString oldText = date.NewValue();
  const QString oldValue = value.NewValue();
  const QString textFormat = TextDateFormat();
  const auto store = [&](const QDate& parsed) {
    StoreIfDifferent(date, FormatDateText(parsed, textFormat));
    StoreIfDifferent(value, FormatDateText(parsed, kIsoDateFormat.toString()));
  };

  std::optional<QDate> parsed;
  // Books whose program-used value names LibRusEc kit in any letter case are read from the text
  // first.
  if (input.ProgramUsed.toUpper().contains(QLatin1String("LIBRUSEC KIT"))) parsed = ParseBookDate(oldText);
  if (!parsed && !oldValue.isEmpty()) parsed = ParseBookDate(oldValue);
  if (!parsed && !oldText.isEmpty()) parsed = ParseBookDate(oldText);
  // Only a date that says nothing takes the file's date: one written in a form the rule
  // cannot read ("9.2.2025", "2023") is the book's own statement and stays as written.
  const bool saysNothing = oldText.trimmed().isEmpty() && oldValue.trimmed().isEmpty();
  // The file time goes through its text form and the ISO parser, so both forms are written from
  // one parsed day.
  if (!parsed && saysNothing && input.UseFileDate) parsed = ParseIsoDate(FileDateToText(input.FileTime));
  if (parsed) store(*parsed);
  else if (!saysNothing)
    log.Write(input.Label + QStringLiteral(" не распознана, оставлена как есть: ") + Quoted(oldText) + kBlank +
              QLatin1Char('(') + oldValue + QLatin1Char(')'));

  // An empty value whose element still carries the attribute is marked modified, so writing back
  // removes the attribute. This alone does not make the function return true.
  if (value.NewValue().isEmpty() && date.Node() && date.Node().HasAttribute(value.AttrName())) value.SetModified(true);

  const QString newText = date.NewValue();
  const QString newValue = value.NewValue();
  // A date that could not be read keeps both forms, so it returns false after its "не распознана"
  // line.
  if (newText == oldText && newValue == oldValue) return false;
  log.Write(input.Label + QStringLiteral(" исправлена с ") + Quoted(oldText) + kBlank + QLatin1Char('(') + oldValue +
            QStringLiteral(") на ") + Quoted(newText) + kBlank + QLatin1Char('(') + newValue + QLatin1Char(')'));
  return true;
}

}  // namespace shelvix
