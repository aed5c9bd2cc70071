/*
 * Loads the plain-text lists that sit beside the program and answers lookups against them. Each
 * file goes through ReadListFile and NumberLines, which keep each line's number in the file.
 * TLookupTable sorts name=value lines ignoring case and indexes the case-folded names.
 * TPatternList compiles each line once as a regular expression. TLookupLists loads its five lists
 * at run start and logs unreadable files and unusable lines.
 */
#include "refdb/LookupLists.h"

#include "base/RunLog.h"
#include "base/Settings.h"
#include "text/TextFileLines.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace shelvix {

namespace {

const QChar kNameValueSeparator = QLatin1Char('=');

// Numbers the lines from 1; trimmed reading drops empty and "--" lines.
QList<TListLine> NumberLines(const QStringList& raw, TListReading reading) {
  // The number is taken from the raw position before any line is dropped, so it still points into
  // the file: raw lines "", "-- note", "de=fr" read trimmed give one line with LineNo 3.
  QList<TListLine> lines;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    QString text = raw[i];
    if (reading == TListReading::Trimmed) {
      text = text.trimmed();
      if (text.isEmpty() || text.startsWith(QLatin1String("--"))) continue;
    }
    lines.append({text, static_cast<int>(i + 1)});
  }
  return lines;
}

TListLoad ReadListFile(const QString& fileName, TListReading reading, QList<TListLine>& lines, QString* error) {
  // An absent file is checked first so it counts as Missing, not as a read error. `lines` is only
  // written on Loaded, so callers can leave their list unchanged otherwise.
  if (!QFileInfo(fileName).isFile()) return TListLoad::Missing;
  QStringList raw;
  if (!ReadTextFileLines(fileName, raw, error)) return TListLoad::Failed;
  lines = NumberLines(raw, reading);
  return TListLoad::Loaded;
}

QString NameOf(const QString& line) {
  // The split is at the first "=", so "a=b=c" has name "a" and value "b=c". A line without "=", or
  // starting with it, has an empty name.
  const qsizetype eq = line.indexOf(kNameValueSeparator);
  return eq < 0 ? QString() : line.left(eq);
}

QString ValueOf(const QString& line) {
  const qsizetype eq = line.indexOf(kNameValueSeparator);
  return eq < 0 ? QString() : line.mid(eq + 1);
}

bool HasLanguage(const QString& languages, const QString& lang) {
  // Codes are compared trimmed and ignoring case, so languages "en, RU" with lang " ru " gives
  // true. An empty lang is refused before splitting, so it can never match an empty entry such as
  // the one in "en,,ru".
  const QString wanted = lang.trimmed();
  if (wanted.isEmpty()) return false;
  const QStringList codes = languages.split(QLatin1Char(','));
  return std::any_of(codes.cbegin(), codes.cend(),
                     [&](const QString& code) { return code.trimmed().compare(wanted, Qt::CaseInsensitive) == 0; });
}

}  // namespace

// ---- TListLineProblem ---------------------------------------------------------------

QString TListLineProblem::LogText() const {
  // The message text reads: error in file, line number, the quoted line, the reason, line skipped.
  return QStringLiteral("Ошибка в файле ") + FileName + QStringLiteral(", строка ") + QString::number(LineNo) +
         QStringLiteral(": ") + QLatin1Char('"') + Line + QLatin1Char('"') + QStringLiteral(" - ") + Reason +
         QStringLiteral(", строка пропущена");
}

// ---- TLookupTable -------------------------------------------------------------------

TListLoad TLookupTable::Load(const QString& fileName, QString* error) {
  QList<TListLine> lines;
  const TListLoad result = ReadListFile(fileName, TListReading::Trimmed, lines, error);
  if (result != TListLoad::Loaded) return result;
  // The sort compares whole lines, not just names. So of "de=fr" and "de=en" the second sorts
  // first and wins in BuildIndex, whatever their file order. stable_sort keeps file order only for
  // lines equal ignoring case.
  std::stable_sort(lines.begin(), lines.end(), [](const TListLine& a, const TListLine& b) {
    return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
  });
  // The file name, lines and index are replaced only after a successful read.
  FFileName = fileName;
  FLines = std::move(lines);
  BuildIndex();
  return result;
}

void TLookupTable::Clear() {
  FFileName.clear();
  FLines.clear();
  FIndex.clear();
}

void TLookupTable::BuildIndex() {
  FIndex.clear();
  for (qsizetype i = 0; i < FLines.size(); ++i) {
    // Names are case-folded here and keys in Value the same way, so "DE", "de" and "De" find one
    // entry.
    const QString name = NameOf(FLines[i].Text).toCaseFolded();
    if (!name.isEmpty() && !FIndex.contains(name)) FIndex.insert(name, i);  // the first line of a name decides
  }
}

QStringList TLookupTable::Lines() const {
  QStringList result;
  result.reserve(FLines.size());
  for (const TListLine& line : FLines) result.append(line.Text);
  return result;
}

QString TLookupTable::Value(const QString& key) const {
  const auto it = FIndex.constFind(key.toCaseFolded());
  // The result is empty both for an unknown key and for a line such as "key=". Callers cannot tell
  // the two apart.
  return it == FIndex.cend() ? QString() : ValueOf(FLines[*it].Text);
}

bool TLookupTable::ListsLanguage(const QString& key, const QString& lang) const {
  return HasLanguage(Value(key), lang);
}

QList<TListLineProblem> TLookupTable::Problems() const {
  QList<TListLineProblem> problems;
  for (const TListLine& line : FLines) {
    // Only lines with an empty name are reported, and BuildIndex also skips exactly those.
    if (!NameOf(line.Text).isEmpty()) continue;
    const QString reason = line.Text.contains(kNameValueSeparator)
                               ? QStringLiteral("пустое имя перед знаком =")
                               : QStringLiteral("нет знака = между именем и значением");
    problems.append({FFileName, line.LineNo, line.Text, reason});
  }
  return problems;
}

// ---- TPatternList -------------------------------------------------------------------

TListLoad TPatternList::Load(const QString& fileName, QString* error) {
  QList<TListLine> lines;
  // FReading, fixed at construction, decides whether lines are trimmed and comments dropped.
  const TListLoad result = ReadListFile(fileName, FReading, lines, error);
  if (result != TListLoad::Loaded) return result;
  FFileName = fileName;
  Assign(lines);
  return result;
}

void TPatternList::SetLines(const QStringList& lines, const QString& sourceName) {
  FFileName = sourceName;
  // The lines take the same numbering and compiling path as a file's, but there is no Missing or
  // Failed outcome.
  Assign(NumberLines(lines, FReading));
}

void TPatternList::Clear() {
  FFileName.clear();
  FPatterns.clear();
}

void TPatternList::Assign(const QList<TListLine>& lines) {
  FPatterns.clear();
  FPatterns.reserve(lines.size());
  for (const TListLine& line : lines) {
    // An empty pattern would match every subject; a line of blanks is an empty line
    // to anyone reading the file.
    const bool blank = line.Text.trimmed().isEmpty();
    // Blank lines get a default TRegex and the Blank flag, so Problems never reports them as bad
    // expressions.
    FPatterns.push_back({line, blank ? TRegex() : TRegex(line.Text), blank});
  }
}

QStringList TPatternList::Lines() const {
  QStringList result;
  result.reserve(Count());
  for (const TPattern& pattern : FPatterns) result.append(pattern.Line.Text);
  return result;
}

bool TPatternList::AnyMatches(const QString& subject) const {
  // The subject is converted to UTF-8 once for all patterns; any_of stops at the first pattern
  // that matches.
  const QByteArray utf8 = subject.toUtf8();
  return std::any_of(FPatterns.cbegin(), FPatterns.cend(),
                     [&](const TPattern& pattern) { return pattern.Regex.MatchesUtf8(utf8); });
}

QList<TListLineProblem> TPatternList::Problems() const {
  QList<TListLineProblem> problems;
  for (const TPattern& pattern : FPatterns) {
    // The reported position is the regex error offset plus one.
    if (pattern.Blank || pattern.Regex.IsValid()) continue;
    const QString reason = QStringLiteral("неправильное регулярное выражение (") + pattern.Regex.ErrorMessage() +
                           QStringLiteral(", позиция ") + QString::number(pattern.Regex.ErrorOffset() + 1) +
                           QLatin1Char(')');
    problems.append({FFileName, pattern.Line.LineNo, pattern.Line.Text, reason});
  }
  return problems;
}

// ---- TLookupLists -------------------------------------------------------------------

TListLoad TLookupLists::LoadLUT(const QString& fn, TLookupTable& sList, QString* error) {
  return sList.Load(fn, error);
}

TListLoad TLookupLists::LoadLUTLang(const QString& curDir, QString* error) {
  return LoadLUT(curDir + LUTLangFileName, LUTLang, error);
}

TListLoad TLookupLists::LoadLUTDottedWord(const QString& curDir, QString* error) {
  return LoadLUT(curDir + LUTDottedWordFileName, LUTDottedWord, error);
}

TListLoad TLookupLists::LoadLUTHyphenWord(const QString& curDir, QString* error) {
  return LoadLUT(curDir + LUTHyphenWordFileName, LUTHyphenWord, error);
}

TListLoad TLookupLists::LoadValidISBNList(const QString& curDir, QString* error) {
  return ValidISBNList.Load(curDir + ValidISBNFileName, error);
}

TListLoad TLookupLists::LoadNonValidIdList(const QString& curDir, QString* error) {
  return NonValidIdList.Load(curDir + NonValidIdFileName, error);
}

void TLookupLists::LoadForRun(const QString& curDir, TRunLog& log) {
  using TLoader = TListLoad (TLookupLists::*)(const QString&, QString*);
  // The lists load in this order, and each load is independent of the others' outcome.
  constexpr std::array<TLoader, 5> loaders = {
      &TLookupLists::LoadNonValidIdList, &TLookupLists::LoadValidISBNList, &TLookupLists::LoadLUTLang,
      &TLookupLists::LoadLUTDottedWord,  &TLookupLists::LoadLUTHyphenWord,
  };
  for (const TLoader loader : loaders) {
    QString error;
    // Only Failed is logged, with level 2 and the reader's error text. A missing file is silent.
    if ((this->*loader)(curDir, &error) == TListLoad::Failed) log.WriteLogStr(error, 2);
  }
  // Problems run after all loads, so they describe the lists now in force. This includes a list
  // kept from an earlier load when this run's file was missing or failed.
  for (const TListLineProblem& problem : Problems()) log.WriteLogStr(problem.LogText(), 2);
}

QList<TListLineProblem> TLookupLists::Problems() const {
  QList<TListLineProblem> problems = NonValidIdList.Problems();
  problems += ValidISBNList.Problems();
  problems += LUTLang.Problems();
  problems += LUTDottedWord.Problems();
  problems += LUTHyphenWord.Problems();
  return problems;
}

bool TLookupLists::ValidISBN(const QString& aISBN) const { return ValidISBNList.AnyMatches(aISBN); }

bool TLookupLists::ValidId(const QString& aid, bool doId2013) const {
  // The empty check comes first. The time stamp test sees the trimmed id, but the patterns see the
  // id exactly as given.
  if (aid.isEmpty()) return false;
  if (doId2013 && IsTimeStampId2000to2013(aid.trimmed())) return false;
  return !NonValidIdList.AnyMatches(aid);
}

bool TLookupLists::ValidId(const QString& aid) const { return ValidId(aid, MySettings.DoId2013); }

bool TLookupLists::InLUTDottedWord(const QString& word, const QString& lang) const {
  return LUTDottedWord.ListsLanguage(word, lang);
}

bool TLookupLists::InLUTHyphenWord(const QString& word, const QString& lang) const {
  return LUTHyphenWord.ListsLanguage(word, lang);
}

bool TLookupLists::IsPartNameForLowCase(const QString& aWord) {
  static const std::array<QStringView, 23> particles = {
      u"DE", u"DA", u"DI",   u"DEL", u"D",  u"LA", u"DU", u"LE",  u"VAN", u"VON",  u"DELA", u"ДЕ",
      u"ДА", u"ДИ", u"ДЕЛЬ", u"Д",   u"ЛА", u"ДЮ", u"ЛЕ", u"ВАН", u"ФОН", u"ДЕЛА", u"ЛЯ",
  };
  // The comparison is exact and case-sensitive, so "van" is not found while "VAN" is.
  return std::find(particles.cbegin(), particles.cend(), QStringView(aWord)) != particles.cend();
}

bool TLookupLists::IsTitleCapsMode(const QString& lang, const QString& capsModeLangs) {
  return HasLanguage(capsModeLangs, lang);
}

bool TLookupLists::IsTitleCapsMode(const QString& lang) {
  return IsTitleCapsMode(lang, MySettings.SpellCheckCapsModeLangs);
}

bool IsTimeStampId2000to2013(const QString& trimmedId) {
  // Only the length and the two colons are checked before the year. "Mon Jan 01 12:34:56 2013" has
  // ':' at 13 and 16 and the year at 20 to 23; the other characters are not examined.
  if (trimmedId.size() != 24 || trimmedId[13] != QLatin1Char(':') || trimmedId[16] != QLatin1Char(':')) return false;
  const QStringView year = QStringView(trimmedId).mid(20, 4);
  // All four year characters must be ASCII digits before toInt, so forms such as "+201" or " 201"
  // are refused.
  if (!std::all_of(year.begin(), year.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return false;
  const int number = year.toInt();
  return number >= 2000 && number <= 2013;
}

}  // namespace shelvix
