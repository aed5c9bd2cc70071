#pragma once
// Character classes of UTF-16 code units and the fixed pairs of opening and
// closing characters (brackets, quotes).

#include <QChar>
#include <QtGlobal>

#include <array>

namespace shelvix {

// Class bits held by CharClassTable; bit 7 is never set.
enum TCharClass : quint8 {
  ccPunctuation = 0x01,
  ccSpace = 0x02,
  ccDigit = 0x04,
  ccDash = 0x08,
  ccDelimiter = 0x10,  // every punctuation and white-space unit, plus ` + < = > |
  ccCyrillic = 0x20,   // Russian, Ukrainian and Belarusian letters and the numero sign
  ccSentenceEnd = 0x40,
};

using TCharClassTable = std::array<quint8, 0x10000>;

// The class bits of every UTF-16 code unit; built on first use, never changed.
const TCharClassTable& CharClassTable();

bool IsPunctuationChar(QChar c);
bool IsSpaceChar(QChar c);
bool IsDigitChar(QChar c);
bool IsDashChar(QChar c);
bool IsDelimiterChar(QChar c);
bool IsCyrillicChar(QChar c);
bool IsSentenceEndChar(QChar c);

// Partner of a paired character, or QChar(0) when c is not on that side of a pair.
QChar ClosingParenFor(QChar c);
QChar OpeningParenFor(QChar c);
QChar ClosingBracketFor(QChar c);
QChar OpeningBracketFor(QChar c);
QChar ClosingQuoteFor(QChar c);

bool IsOpeningParenChar(QChar c);
bool IsClosingParenChar(QChar c);
bool IsOpeningBracketChar(QChar c);
bool IsClosingBracketChar(QChar c);
bool IsOpeningQuoteChar(QChar c);

bool IsHyphenChar(QChar c);
bool IsStraightQuoteChar(QChar c);

}  // namespace shelvix
