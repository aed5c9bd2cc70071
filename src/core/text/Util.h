#pragma once
// General text helpers: log indentation, file names, SQL literals, initials,
// mixed Cyrillic/Latin detection and Roman numerals.

#include <QDateTime>
#include <QFileDevice>
#include <QString>

namespace shelvix {

// The local date of a file time stamp as "YYYY-MM-DD"; empty for an invalid stamp.
QString FileDateToText(const QDateTime& stamp);

// 2 × level spaces, put in front of run-log lines.
QString LogIndent(int level);

// Makes the text usable as a file name or, with keepPathDelimiters, as a relative
// path in the program's name syntax, where "\" separates folders (callers turn it
// into "/" when they make a real path). Replaces ? : ; * | > < / by "_", collapses
// ".\", " \" and "\\" into "\", and turns double quotes into apostrophes.
QString MakeValidFileName(const QString& text, bool keepPathDelimiters);

// Cuts the text to at most maxLength characters: first drops the last bracketed
// part "(...)", then cuts, trims spaces and collapses double spaces. A text that
// already fits is returned unchanged.
QString ShortenName(const QString& text, int maxLength);
// ShortenName with the length measured in bytes of the UTF-8 form, as file systems
// measure names; only whole characters are cut.
QString ShortenNameToBytes(const QString& text, int maxBytes);

// The system's reason for an error number (errno), in words a person reads ("нет места
// на диске" for ENOSPC).
QString SystemErrorText(int errorNumber);
// The characters of a new file name as the option of Unicode names leaves them: with
// cp1251 only those Windows-1251 holds (any other becomes "?"); otherwise every letter,
// digit, mark and sign of any script, with format characters (zero-width, direction
// marks) dropped and what no file system keeps reliably (private-use and unassigned code
// points, unpaired surrogates) as "?".
QString FileNameCharacters(const QString& name, bool cp1251);
// A message with every value set "{'a', 'b', …}" of more than `keep` values cut after
// `keep` of them, with the number left out ("{'a', 'b', … ещё 240}"), so that a log line
// stays readable (a schema message lists every allowed genre).
QString ShortenValueSets(const QString& message, int keep = 5);
// Whether a failure text says that the disk is full or the quota used up, in the words
// SystemErrorText gives them: every write of the program says its reason so.
bool SaysNoSpace(const QString& failure);
// The reason a file operation failed: the system's, from errno, when the failing call
// left one (callers clear errno before the operation), else the device's own text.
QString FileErrorText(const QFileDevice& device);

// The text as an SQL string literal: apostrophes doubled, between apostrophes.
QString SqlQuote(const QString& text);

// "Дж." for names beginning with "Дж" in any case, else the first character and ".".
QString MakeInitial(const QString& firstName);

// Bits of AlphabetMask.
enum TAlphabetBit : int {
  abDelimiterOrDigit = 1,
  abCyrillic = 2,
  abOther = 4,
};

// Which kinds of character the text holds, as TAlphabetBit bits.
int AlphabetMask(const QString& text);

// True when a word (a run between delimiters) mixes Cyrillic letters with
// characters that are neither Cyrillic letters nor digits.
bool HasMixedAlphabetWord(const QString& text);

// Puts ">" in front of and "<" behind every stretch of Cyrillic writing; digits and
// delimiters between Cyrillic letters stay inside the stretch.
QString MarkCyrillicRuns(const QString& text);

// True when every character is a Roman digit (any case); value gets the number.
// Non-canonical forms are summed as they stand ("IIII" is 4, "IC" is 99). On a
// false answer value holds what was summed, from the end, up to the bad character.
bool RomanToInt(const QString& text, int& value);

}  // namespace shelvix
