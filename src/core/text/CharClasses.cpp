/*
 * Classifies UTF-16 code units and pairs opening characters with closing ones. BuildCharClassTable
 * ORs class bits into a 65,536-entry table, using fixed code-unit ranges, digit block starts and
 * character lists. CharClassTable builds that table on its first call, and after that every class
 * test is one lookup and one mask. Paired characters are found by a linear scan of small
 * opening/closing tables, and the side tests answer whether that scan finds a partner. Hyphens and
 * straight quotes are tested against short string lists, not the table.
 */
#include "text/CharClasses.h"

#include <QString>

#include <span>
#include <string_view>

namespace shelvix {

namespace {

// An inclusive range: MarkRange marks both first and last.
struct TCodeRange {
  char16_t first;
  char16_t last;
};

constexpr TCodeRange kPunctuation[] = {
    {0x0021, 0x0023}, {0x0025, 0x002A}, {0x002C, 0x002F}, {0x003A, 0x003B}, {0x003F, 0x0040}, {0x005B, 0x005D},
    {0x005F, 0x005F}, {0x007B, 0x007B}, {0x007D, 0x007D}, {0x00A1, 0x00A1}, {0x00AB, 0x00AB}, {0x00AD, 0x00AD},
    {0x00B7, 0x00B7}, {0x00BB, 0x00BB}, {0x00BF, 0x00BF}, {0x037E, 0x037E}, {0x0387, 0x0387}, {0x055A, 0x055F},
    {0x0589, 0x058A}, {0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05F3, 0x05F4}, {0x060C, 0x060C},
    {0x061B, 0x061B}, {0x061F, 0x061F}, {0x066A, 0x066D}, {0x06D4, 0x06D4}, {0x0700, 0x070D}, {0x0964, 0x0965},
    {0x0970, 0x0970}, {0x0DF4, 0x0DF4}, {0x0E4F, 0x0E4F}, {0x0E5A, 0x0E5B}, {0x0F04, 0x0F12}, {0x0F3A, 0x0F3D},
    {0x0F85, 0x0F85}, {0x104A, 0x104F}, {0x10FB, 0x10FB}, {0x1361, 0x1368}, {0x166D, 0x166E}, {0x169B, 0x169C},
    {0x16EB, 0x16ED}, {0x17D4, 0x17DA}, {0x17DC, 0x17DC}, {0x1800, 0x180A}, {0x2010, 0x2027}, {0x2030, 0x2043},
    {0x2045, 0x2046}, {0x2048, 0x204D}, {0x207D, 0x207E}, {0x208D, 0x208E}, {0x2329, 0x232A}, {0x3001, 0x3003},
    {0x3008, 0x3011}, {0x3014, 0x301F}, {0x3030, 0x3030}, {0x30FB, 0x30FB}, {0xFD3E, 0xFD3F}, {0xFE30, 0xFE44},
    {0xFE49, 0xFE52}, {0xFE54, 0xFE61}, {0xFE63, 0xFE63}, {0xFE68, 0xFE68}, {0xFE6A, 0xFE6B}, {0xFF01, 0xFF03},
    {0xFF05, 0xFF0A}, {0xFF0C, 0xFF0F}, {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF20}, {0xFF3B, 0xFF3D}, {0xFF3F, 0xFF3F},
    {0xFF5B, 0xFF5B}, {0xFF5D, 0xFF5D}, {0xFF61, 0xFF65},
};

constexpr TCodeRange kSpaces[] = {
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x3000, 0x3000},
};

// First code unit of each block of ten decimal digits.
constexpr char16_t kDigitBlocks[] = {
    0x0030, 0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0C66, 0x0CE6,
    0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0x2070, 0x2080, 0xFF10,
};

constexpr TCodeRange kDashes[] = {
    {0x002D, 0x002D}, {0x00AD, 0x00AD}, {0x058A, 0x058A}, {0x1806, 0x1806}, {0x2010, 0x2015},
    {0x207B, 0x207B}, {0x208B, 0x208B}, {0x2212, 0x2212}, {0x301C, 0x301C}, {0x3030, 0x3030},
    {0xFE31, 0xFE32}, {0xFE58, 0xFE58}, {0xFE63, 0xFE63}, {0xFF0D, 0xFF0D},
};

constexpr TCodeRange kSentenceEnds[] = {
    {0x0021, 0x0021}, {0x002E, 0x002E}, {0x003F, 0x003F}, {0x00A1, 0x00A1}, {0x00BF, 0x00BF}, {0x037E, 0x037E},
    {0x055C, 0x055C}, {0x055E, 0x055E}, {0x0589, 0x0589}, {0x061F, 0x061F}, {0x06D4, 0x06D4}, {0x0701, 0x0702},
    {0x1362, 0x1362}, {0x1367, 0x1367}, {0x166E, 0x166E}, {0x1803, 0x1803}, {0x1809, 0x1809}, {0x2024, 0x2027},
    {0x203C, 0x203D}, {0x2048, 0x2049}, {0x3002, 0x3002}, {0xFE52, 0xFE52}, {0xFE56, 0xFE57}, {0xFF01, 0xFF01},
    {0xFF0E, 0xFF0E}, {0xFF1F, 0xFF1F}, {0xFF61, 0xFF61},
};

// Delimiters that are neither punctuation nor white space (the slashes are both).
constexpr QStringView kExtraDelimiters = u"`+<>|/\\=";

// Upper-case forms; their lower-case forms are Cyrillic letters too.
constexpr QStringView kCyrillicLetters = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯЇЄІҐЎ№";

// unit is unsigned rather than char16_t, so a range ending at 0xFFFF stops after that unit instead
// of wrapping to 0 and looping again. A range with first above last marks nothing.
void MarkRange(TCharClassTable& table, TCodeRange range, quint8 bits) {
  for (unsigned unit = range.first; unit <= range.last; ++unit) table[unit] |= bits;
}

void MarkRanges(TCharClassTable& table, std::span<const TCodeRange> ranges, quint8 bits) {
  for (const TCodeRange& range : ranges) MarkRange(table, range, bits);
}

// Works by code unit, so a character outside the BMP would mark its two surrogate halves
// separately.
void MarkChars(TCharClassTable& table, QStringView chars, quint8 bits) {
  for (QChar c : chars) table[c.unicode()] |= bits;
}

// Every Mark call ORs its bits in, so a unit listed under several classes keeps all of them,
// whatever the call order. For example, 0x2010 lies in a kPunctuation range and in a kDashes
// range, so it ends up with 0x01 | 0x10 | 0x08 = 0x19.
TCharClassTable BuildCharClassTable() {
  TCharClassTable table{};
  MarkRanges(table, kPunctuation, ccPunctuation | ccDelimiter);
  MarkRanges(table, kDashes, ccDash);
  MarkRanges(table, kSpaces, ccSpace | ccDelimiter);
  // Each entry starts ten consecutive digits, so 0x0660 marks 0x0660 through 0x0669.
  for (char16_t first : kDigitBlocks) MarkRange(table, {first, char16_t(first + 9)}, ccDigit);
  MarkRanges(table, kSentenceEnds, ccSentenceEnd);
  MarkChars(table, kExtraDelimiters, ccDelimiter);
  MarkChars(table, kCyrillicLetters, ccCyrillic);
  // Marks the lower-case partners of the letters listed in upper case. A character with no
  // lower-case form, such as the numero sign, just marks itself a second time.
  MarkChars(table, kCyrillicLetters.toString().toLower(), ccCyrillic);
  return table;
}

// c.unicode() is always below 0x10000, so the index stays inside the table.
bool HasClass(QChar c, quint8 bit) { return (CharClassTable()[c.unicode()] & bit) != 0; }

struct TCharPair {
  char16_t opening;
  char16_t closing;
};

constexpr TCharPair kParenPairs[] = {
    {0x0028, 0x0029}, {0x207D, 0x207E}, {0x208D, 0x208E}, {0xFD3E, 0xFD3F},
    {0xFE35, 0xFE36}, {0xFE59, 0xFE5A}, {0xFF08, 0xFF09},
};

constexpr TCharPair kBracketPairs[] = {
    {0x005B, 0x005D}, {0x007B, 0x007D}, {0x2045, 0x2046}, {0x2329, 0x232A}, {0x3008, 0x3009},
    {0x300A, 0x300B}, {0x300C, 0x300D}, {0x300E, 0x300F}, {0x3010, 0x3011}, {0x3014, 0x3015},
    {0x3016, 0x3017}, {0x3018, 0x3019}, {0x301A, 0x301B}, {0xFE37, 0xFE38}, {0xFE39, 0xFE3A},
    {0xFE3B, 0xFE3C}, {0xFE3D, 0xFE3E}, {0xFE3F, 0xFE40}, {0xFE41, 0xFE42}, {0xFE43, 0xFE44},
    {0xFE5B, 0xFE5C}, {0xFE5D, 0xFE5E}, {0xFF3B, 0xFF3D}, {0xFF5B, 0xFF5D}, {0xFF62, 0xFF63},
};

constexpr TCharPair kQuotePairs[] = {
    {0x00AB, 0x00BB}, {0x2018, 0x2019}, {0x201A, 0x201B}, {0x201C, 0x201D},
    {0x201E, 0x201F}, {0x2039, 0x203A}, {0x301D, 0x301E},
};

// Scans the pairs in table order and answers the partner from the first pair that matches. It
// answers QChar() (code 0) when c opens no pair, and the side tests below read that as "not on
// this side".
QChar ClosingFor(std::span<const TCharPair> pairs, QChar c) {
  for (const TCharPair& pair : pairs) {
    if (pair.opening == c.unicode()) return QChar(pair.closing);
  }
  return QChar();
}

// Mirror of ClosingFor, matching on the closing side and answering the opening partner.
QChar OpeningFor(std::span<const TCharPair> pairs, QChar c) {
  for (const TCharPair& pair : pairs) {
    if (pair.closing == c.unicode()) return QChar(pair.opening);
  }
  return QChar();
}

// Searched directly rather than through the table, so these two sets have no class bit of their
// own.
constexpr std::u16string_view kHyphens = u"-\u00AD\u058A\u1806\u2010\u2011\u30FB\uFE63\uFF0D\uFF65";
constexpr std::u16string_view kStraightQuotes = u"\"'\uFF02\uFF07";

// Searches the set for c's code unit; npos means c is not in it.
bool IsOneOf(std::u16string_view set, QChar c) { return set.find(c.unicode()) != std::u16string_view::npos; }

}  // namespace

const TCharClassTable& CharClassTable() {
  // A function-local static, built once on the first call. The language makes its initialisation
  // run only once even when first calls come at the same time, and later calls return the same
  // table.
  static const TCharClassTable table = BuildCharClassTable();
  return table;
}

// Each test masks one class bit, so a unit may answer true to several of them, as 0x2010 does.
bool IsPunctuationChar(QChar c) { return HasClass(c, ccPunctuation); }
bool IsSpaceChar(QChar c) { return HasClass(c, ccSpace); }
bool IsDigitChar(QChar c) { return HasClass(c, ccDigit); }
bool IsDashChar(QChar c) { return HasClass(c, ccDash); }
bool IsDelimiterChar(QChar c) { return HasClass(c, ccDelimiter); }
bool IsCyrillicChar(QChar c) { return HasClass(c, ccCyrillic); }
bool IsSentenceEndChar(QChar c) { return HasClass(c, ccSentenceEnd); }

QChar ClosingParenFor(QChar c) { return ClosingFor(kParenPairs, c); }
QChar OpeningParenFor(QChar c) { return OpeningFor(kParenPairs, c); }
QChar ClosingBracketFor(QChar c) { return ClosingFor(kBracketPairs, c); }
QChar OpeningBracketFor(QChar c) { return OpeningFor(kBracketPairs, c); }
QChar ClosingQuoteFor(QChar c) { return ClosingFor(kQuotePairs, c); }

// True exactly when the matching lookup finds a partner, so these tests always agree with
// ClosingParenFor and the other lookups.
bool IsOpeningParenChar(QChar c) { return !ClosingParenFor(c).isNull(); }
bool IsClosingParenChar(QChar c) { return !OpeningParenFor(c).isNull(); }
bool IsOpeningBracketChar(QChar c) { return !ClosingBracketFor(c).isNull(); }
bool IsClosingBracketChar(QChar c) { return !OpeningBracketFor(c).isNull(); }
bool IsOpeningQuoteChar(QChar c) { return !ClosingQuoteFor(c).isNull(); }

bool IsHyphenChar(QChar c) { return IsOneOf(kHyphens, c); }
bool IsStraightQuoteChar(QChar c) { return IsOneOf(kStraightQuotes, c); }

}  // namespace shelvix
