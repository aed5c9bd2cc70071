/*
 * Keeps the process-wide separator set that FirstWord, LastWord and the Delete helpers split at.
 * It is held in a function-local static that SetWordSeparators replaces and that
 * TWordSeparatorsScope saves and restores. Transliterate splits a text into alternating runs of
 * WordDelimiters and word characters. Each word is lower-cased and passed through an ordered table
 * of replace-all pairs, then gets back the case kind it had. The case and initial helpers build on
 * the Windows-1251 and character-class functions.
 */
#include "text/TextWords.h"

#include "text/CharClasses.h"
#include "text/Cp1251.h"

#include <span>

namespace shelvix {

namespace {

// Created on first use, holding a single space until SetWordSeparators replaces it.
QString& WordSeparatorsStorage() {
  static QString separators = QStringLiteral(" ");
  return separators;
}

bool IsWordSeparator(QChar c) { return WordSeparatorsStorage().contains(c); }

// A plain scan; every character of the separator set counts on its own, and -1 means none.
qsizetype IndexOfSeparator(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsWordSeparator(text[i])) return i;
  }
  return -1;
}

qsizetype LastIndexOfSeparator(const QString& text) {
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    if (IsWordSeparator(text[i])) return i;
  }
  return -1;
}

struct TTranslitPair {
  QStringView from;
  QStringView to;
};

// Applied in this order, each as a replace-all on the lower-cased word, so later
// pairs see the output of earlier ones. The pairs with an apostrophe never fire:
// the apostrophe is a word delimiter, so no word holds one.
constexpr TTranslitPair kLatinToCyrillic[] = {
    {u"shch", u"щ"}, {u"sch", u"щ"}, {u"yu", u"ю"},  {u"ya", u"я"},  {u"kh", u"х"},  {u"ts", u"ц"},  {u"ch", u"ч"},
    {u"sh", u"ш"},   {u"yo", u"ё"},  {u"zh", u"ж"},  {u"oy", u"ой"}, {u"yy", u"ый"}, {u"uy", u"уй"}, {u"ay", u"ай"},
    {u"iy", u"ий"},  {u"ey", u"ей"}, {u"tz", u"ц"},  {u"ja", u"я"},  {u"ju", u"ю"},  {u"jo", u"ё"},  {u"jya", u"ья"},
    {u"jyu", u"ью"}, {u"ce", u"це"}, {u"ci", u"ци"}, {u"ck", u"к"},  {u"x", u"кс"},  {u"ph", u"ф"},  {u"th", u"т"},
    {u"a", u"а"},    {u"b", u"б"},   {u"v", u"в"},   {u"g", u"г"},   {u"d", u"д"},   {u"e'", u"э"},  {u"z", u"з"},
    {u"i", u"и"},    {u"y", u"ы"},   {u"k", u"к"},   {u"l", u"л"},   {u"m", u"м"},   {u"n", u"н"},   {u"o", u"о"},
    {u"p", u"п"},    {u"r", u"р"},   {u"s", u"с"},   {u"t", u"т"},   {u"u", u"у"},   {u"f", u"ф"},   {u"e", u"е"},
    {u"j", u"й"},    {u"h", u"х"},   {u"c", u"к"},   {u"w", u"у"},   {u"'", u"ь"},   {u"'", u"ъ"},
};

// Repeated letters (the second ц, ья, ью and й pairs) never fire: an earlier pair
// has already consumed them.
constexpr TTranslitPair kCyrillicToLatin[] = {
    {u"щ", u"shch"}, {u"ью", u"yu"}, {u"ья", u"ya"}, {u"х", u"kh"},  {u"ц", u"ts"},  {u"тч", u"tch"}, {u"ш", u"sh"},
    {u"ё", u"yo"},   {u"ж", u"zh"},  {u"ой", u"oy"}, {u"ый", u"yy"}, {u"уй", u"uy"}, {u"ай", u"ay"},  {u"ий", u"iy"},
    {u"ей", u"ey"},  {u"ц", u"tz"},  {u"я", u"ya"},  {u"ю", u"yu"},  {u"ья", u"ya"}, {u"ью", u"yu"},  {u"а", u"a"},
    {u"б", u"b"},    {u"в", u"v"},   {u"г", u"g"},   {u"д", u"d"},   {u"е", u"e"},   {u"з", u"z"},    {u"и", u"i"},
    {u"ы", u"y"},    {u"к", u"k"},   {u"л", u"l"},   {u"м", u"m"},   {u"н", u"n"},   {u"о", u"o"},    {u"п", u"p"},
    {u"р", u"r"},    {u"с", u"s"},   {u"т", u"t"},   {u"у", u"u"},   {u"ф", u"f"},   {u"й", u"y"},    {u"э", u"e"},
    {u"й", u"y"},    {u"ь", u"'"},   {u"ъ", u"'"},   {u"і", u"i"},   {u"є", u"e"},   {u"ї", u"i"},    {u"ґ", u"g"},
    {u"ч", u"tch"},
};

// The case kind is read before lower-casing because the tables only hold lower-case letters:
// "Shchuka" becomes "shchuka", then "щука", then "Щука".
QString TransliterateWord(const QString& word, std::span<const TTranslitPair> pairs) {
  const int caseKind = GetCaseKind(word);
  QString result = word.toLower();
  for (const TTranslitPair& pair : pairs)
    result.replace(pair.from.data(), pair.from.size(), pair.to.data(), pair.to.size());
  // A word of mixed case comes back all lower case.
  if (caseKind == ckUpper) return result.toUpper();
  if (caseKind == ckCapitalized) return CapitalizeWord(result);
  return result;
}

bool IsWordDelimiter(QChar c) { return WordDelimiters.contains(c); }

// End of the run that starts at start and whose characters all are (or all are
// not) word delimiters.
qsizetype EndOfRun(const QString& text, qsizetype start, bool delimiters) {
  // Returns start itself when start is at the end or text[start] is of the other kind.
  qsizetype end = start;
  while (end < text.size() && IsWordDelimiter(text[end]) == delimiters) ++end;
  return end;
}

}  // namespace

void SetWordSeparators(const QString& separators) { WordSeparatorsStorage() = separators; }

QString GetWordSeparators() { return WordSeparatorsStorage(); }

// FSaved is filled from the current set before the body replaces it.
TWordSeparatorsScope::TWordSeparatorsScope(const QString& separators) : FSaved(GetWordSeparators()) {
  SetWordSeparators(separators);
}

// Nested scopes restore correctly when they end in reverse order of creation, as automatic objects
// do.
TWordSeparatorsScope::~TWordSeparatorsScope() { SetWordSeparators(FSaved); }

QString TrimLeftSpaces(const QString& text) {
  qsizetype start = 0;
  while (start < text.size() && text[start] == u' ') ++start;
  return text.mid(start);
}

QString TrimRightSpaces(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  return text.left(end);
}

QString FirstWord(const QString& text) {
  const QString trimmed = TrimLeftSpaces(text);
  const qsizetype separator = IndexOfSeparator(trimmed);
  // Leading spaces go first, so "  Ivan Petrov" gives "Ivan"; a text without separator is returned
  // whole, trimmed.
  return separator < 0 ? trimmed : trimmed.left(separator);
}

QString LastWord(const QString& text) {
  const QString trimmed = TrimRightSpaces(text);
  const qsizetype separator = LastIndexOfSeparator(trimmed);
  // "Ivan Petrov  " gives "Petrov".
  return separator < 0 ? trimmed : trimmed.mid(separator + 1);
}

void DeleteFirstWord(QString& text) {
  const QString trimmed = TrimLeftSpaces(text);
  const qsizetype separator = IndexOfSeparator(trimmed);
  // Spaces behind the separator go too, so "Ivan  Petrov" becomes "Petrov".
  text = separator < 0 ? QString() : TrimLeftSpaces(trimmed.mid(separator + 1));
}

void DeleteLastWord(QString& text) {
  const QString trimmed = TrimRightSpaces(text);
  const qsizetype separator = LastIndexOfSeparator(trimmed);
  // The separator itself stays and only spaces are trimmed, so with separators "," the text "a, b"
  // becomes "a,".
  text = separator < 0 ? QString() : TrimRightSpaces(trimmed.left(separator + 1));
}

// Judged on the character as the code page gives it back, so one that the code
// page lacks counts as the "?" it turns into.
bool IsWordChar(QChar c) {
  const char byte = ToCp1251Char(c);
  // Bytes from 33 up keep printable ASCII and the upper half of the code page and exclude control
  // characters and space; a character the code page lacks turns into "?", which is a delimiter.
  return static_cast<unsigned char>(byte) >= 33 && !IsWordDelimiter(FromCp1251Char(byte));
}

bool IsInitial(const QString& text) {
  // Upper-casing lets "дж" and "Дж." match the upper-case literals.
  const QString upper = text.toUpper();
  if (upper.size() == 1) return IsWordChar(upper[0]);
  if (upper.size() == 2 && upper[1] == u'.' && IsWordChar(upper[0])) return true;
  return upper == QStringLiteral("ДЖ") || upper == QStringLiteral("ДЖ.");
}

int GetCaseKind(const QString& word) {
  // The order of the tests decides ties: "123" and a single "A" are ckUpper, "a" is ckLower, and
  // only a word that fails both can be ckCapitalized.
  if (word.toUpper() == word) return ckUpper;
  if (word.toLower() == word) return ckLower;
  if (CapitalizeWord(word) == word) return ckCapitalized;
  return ckMixed;
}

// An empty word stays empty; "McDonald" becomes "Mcdonald".
QString CapitalizeWord(const QString& word) { return word.left(1).toUpper() + word.mid(1).toLower(); }

QString CapitalizeText(const QString& text, bool eachWord) {
  QString result = CapitalizeWord(text);
  if (!eachWord) return result;
  // The loop stops before the last character because it has no follower to upper-case.
  for (qsizetype i = 1; i + 1 < result.size(); ++i) {
    if (IsDelimiterChar(result[i])) result[i + 1] = result[i + 1].toUpper();
  }
  return result;
}

QString Transliterate(const QString& text, bool toLatin) {
  const std::span<const TTranslitPair> pairs =
      toLatin ? std::span<const TTranslitPair>(kCyrillicToLatin) : std::span<const TTranslitPair>(kLatinToCyrillic);
  QString result;
  // Only a hint: one Cyrillic letter can become four Latin ones.
  result.reserve(text.size() * 2);
  qsizetype pos = 0;
  while (pos < text.size()) {
    // Each pass copies one delimiter run and transliterates the following word; at least one of
    // the two runs is non-empty, so pos always advances.
    const qsizetype wordStart = EndOfRun(text, pos, true);
    const qsizetype wordEnd = EndOfRun(text, wordStart, false);
    result += QStringView(text).sliced(pos, wordStart - pos);
    result += TransliterateWord(text.sliced(wordStart, wordEnd - wordStart), pairs);
    pos = wordEnd;
  }
  return result;
}

}  // namespace shelvix
