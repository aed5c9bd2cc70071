#pragma once
// Word helpers: splitting on the process-wide word separators, letter case,
// capitalisation and Latin/Cyrillic transliteration.

#include <QChar>
#include <QString>
#include <QStringView>

namespace shelvix {

// The characters that end a word in transliteration, IsWordChar and the
// program's usual separator set: space . , ? ! : ; ( ) ] [ { } - _ ` U+2019 + < > | " \ / ' CR LF.
inline constexpr QStringView WordDelimiters = u" .,?!:;()][{}-_`\u2019+<>|\"\\/'\r\n";

// WordSeparators: the characters at which FirstWord, LastWord, DeleteFirstWord
// and DeleteLastWord split. One set for the whole process; it starts as a single space.
void SetWordSeparators(const QString& separators);
QString GetWordSeparators();

// Sets the word separators for the lifetime of the object and restores the
// previous set afterwards, also when the scope is left by an exception.
class TWordSeparatorsScope {
 public:
  explicit TWordSeparatorsScope(const QString& separators);
  ~TWordSeparatorsScope();
  TWordSeparatorsScope(const TWordSeparatorsScope&) = delete;
  TWordSeparatorsScope& operator=(const TWordSeparatorsScope&) = delete;

 private:
  QString FSaved;
};

// Only U+0020 counts as a space here.
QString TrimLeftSpaces(const QString& text);
QString TrimRightSpaces(const QString& text);

// Callers pass names, name parts and single lines, but texts of any length are accepted.
QString FirstWord(const QString& text);
QString LastWord(const QString& text);
// Removes the first word and the separator behind it; a text without separator becomes empty.
void DeleteFirstWord(QString& text);
// Removes everything behind the last separator; a text without separator becomes empty.
void DeleteLastWord(QString& text);

// A character that is a printable byte of Windows-1251 and not one of WordDelimiters.
bool IsWordChar(QChar c);

// One word character, a word character followed by ".", or "Дж" / "Дж." in any case.
bool IsInitial(const QString& text);

// Case kinds of GetCaseKind.
enum TCaseKind : int {
  ckLower = 0,        // all letters lower case
  ckUpper = 1,        // upper-casing changes nothing (also no letters at all)
  ckCapitalized = 2,  // as CapitalizeWord gives it
  ckMixed = 3,
};

int GetCaseKind(const QString& word);

// First character upper-cased, the rest lower-cased.
QString CapitalizeWord(const QString& word);

// CapitalizeWord; with eachWord, also upper-cases every character that follows a
// delimiter (IsDelimiterChar) standing at the second to the last but one position.
QString CapitalizeText(const QString& text, bool eachWord);

// Transliterates every word between the Latin and the Cyrillic alphabet, keeping
// the word's case kind; delimiters stay as they are.
QString Transliterate(const QString& text, bool toLatin);

}  // namespace shelvix
