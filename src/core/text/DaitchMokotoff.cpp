#include "text/DaitchMokotoff.h"

#include "text/TextWords.h"

#include <algorithm>
#include <array>

namespace shelvix {

namespace {

constexpr QChar kVowelMark = u'#';
constexpr QChar kConsonantMark = u'%';
// The code of a group that leaves no digit.
constexpr QStringView NC = u"%";

// Letters (and the mark of a coded vowel group) that make a group "before a vowel".
constexpr QStringView kVowelsAndMark = u"AEIOUY#";
constexpr QStringView kVowelLetters = u"IEYOAU";

// The Latin capitals that occur in the text, as bits: A = bit 0 ... Z = bit 25.
constexpr quint32 LettersOf(QStringView text) {
  quint32 letters = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] >= u'A' && text[i] <= u'Z') letters |= 1u << (text[i].unicode() - u'A');
  }
  return letters;
}

constexpr TDMRule MakeRule(QStringView pattern, QStringView start, QStringView beforeVowel, QStringView other,
                           QStringView altStart, QStringView altBeforeVowel, QStringView altOther, QChar kind,
                           QChar altKind) {
  return {pattern, start, beforeVowel, other, altStart, altBeforeVowel, altOther, kind, altKind, LettersOf(pattern)};
}

constexpr TDMRule Consonant(QStringView pattern, QStringView start, QStringView beforeVowel, QStringView other,
                            QStringView altStart = {}, QStringView altBeforeVowel = {}, QStringView altOther = {}) {
  return MakeRule(pattern, start, beforeVowel, other, altStart, altBeforeVowel, altOther, kConsonantMark,
                  kConsonantMark);
}

constexpr TDMRule Vowel(QStringView pattern, QStringView start, QStringView beforeVowel, QStringView other,
                        QStringView altStart = {}, QStringView altBeforeVowel = {}, QStringView altOther = {}) {
  return MakeRule(pattern, start, beforeVowel, other, altStart, altBeforeVowel, altOther, kVowelMark, kVowelMark);
}

// A vowel group whose alternative reads as a consonant (AJ, EJ, OJ, UJ).
constexpr TDMRule VowelConsonantAlt(QStringView pattern, QStringView start, QStringView beforeVowel, QStringView other,
                                    QStringView altStart, QStringView altBeforeVowel, QStringView altOther) {
  return MakeRule(pattern, start, beforeVowel, other, altStart, altBeforeVowel, altOther, kVowelMark, kConsonantMark);
}

// Longer groups come before the shorter groups they contain: the first rule that
// matches a letter codes it, and the marks around a coded group hide its letters
// from every later rule.
constexpr TDMRule kRules[] = {
    Consonant(u"SCHTSCH", u"2", u"4", u"4"),
    Consonant(u"SCHTSH", u"2", u"4", u"4"),
    Consonant(u"SCHTCH", u"2", u"4", u"4"),
    Consonant(u"SHTCH", u"2", u"4", u"4"),
    Consonant(u"SHTSH", u"2", u"4", u"4"),
    Consonant(u"STSCH", u"2", u"4", u"4"),
    Consonant(u"ZHDZH", u"2", u"4", u"4"),
    Consonant(u"SHCH", u"2", u"4", u"4"),
    Consonant(u"STCH", u"2", u"4", u"4"),
    Consonant(u"ZDZH", u"2", u"4", u"4"),
    Consonant(u"SCHT", u"2", u"43", u"43"),
    Consonant(u"SCHD", u"2", u"43", u"43"),
    Consonant(u"STRZ", u"2", u"4", u"4"),
    Consonant(u"STRS", u"2", u"4", u"4"),
    Consonant(u"STSH", u"2", u"4", u"4"),
    Consonant(u"SZCZ", u"2", u"4", u"4"),
    Consonant(u"SZCS", u"2", u"4", u"4"),
    Consonant(u"TSCH", u"4", u"4", u"4"),
    Consonant(u"ZSCH", u"4", u"4", u"4"),
    Consonant(u"ZSH", u"4", u"4", u"4"),
    Consonant(u"SHT", u"2", u"43", u"43"),
    Consonant(u"TSH", u"4", u"4", u"4"),
    Consonant(u"TCH", u"4", u"4", u"4"),
    Consonant(u"ZDZ", u"2", u"4", u"4"),
    Consonant(u"DRS", u"4", u"4", u"4"),
    Consonant(u"DSZ", u"4", u"4", u"4"),
    Consonant(u"DZH", u"4", u"4", u"4"),
    Consonant(u"DRZ", u"4", u"4", u"4"),
    Consonant(u"DSH", u"4", u"4", u"4"),
    Consonant(u"TRZ", u"4", u"4", u"4"),
    Consonant(u"TRS", u"4", u"4", u"4"),
    Consonant(u"TZS", u"4", u"4", u"4"),
    Consonant(u"TSZ", u"4", u"4", u"4"),
    Consonant(u"SCH", u"4", u"4", u"4"),
    Consonant(u"SZT", u"2", u"43", u"43"),
    Consonant(u"SHD", u"2", u"43", u"43"),
    Consonant(u"SZD", u"2", u"43", u"43"),
    Consonant(u"ZHD", u"2", u"43", u"43"),
    Consonant(u"CHS", u"5", u"54", u"54"),
    Consonant(u"CSZ", u"4", u"4", u"4"),
    Consonant(u"CZS", u"4", u"4", u"4"),
    Consonant(u"CS", u"4", u"4", u"4"),
    Consonant(u"CZ", u"4", u"4", u"4"),
    Consonant(u"ZD", u"2", u"43", u"43"),
    Consonant(u"SD", u"2", u"43", u"43"),
    Consonant(u"TZ", u"4", u"4", u"4"),
    Consonant(u"DS", u"4", u"4", u"4"),
    Consonant(u"DZ", u"4", u"4", u"4"),
    Consonant(u"ZH", u"4", u"4", u"4"),
    Consonant(u"ZS", u"4", u"4", u"4"),
    Consonant(u"TC", u"4", u"4", u"4"),
    Consonant(u"TS", u"4", u"4", u"4"),
    Consonant(u"SC", u"2", u"4", u"4", u"45", u"45", u"45"),
    Vowel(u"AI", u"0", u"1", NC, u"", NC, u""),
    VowelConsonantAlt(u"AJ", u"0", u"1", NC, u"04", u"4", u"4"),
    Vowel(u"AY", u"0", u"1", NC, u"", NC, u""),
    Vowel(u"AU", u"0", u"7", NC),
    Vowel(u"EI", u"0", u"1", NC),
    VowelConsonantAlt(u"EJ", u"0", u"1", NC, u"04", u"4", u"4"),
    Vowel(u"EY", u"0", u"1", NC),
    Vowel(u"EU", u"1", u"1", NC, u"0", u"0", NC),
    Vowel(u"IA", u"1", NC, NC, u"0", u"", u""),
    Vowel(u"IE", u"1", NC, NC, u"0", u"", u""),
    Vowel(u"IO", u"1", NC, NC, u"0", u"", u""),
    Vowel(u"IU", u"1", NC, NC, u"0", u"", u""),
    Vowel(u"OI", u"0", u"1", NC),
    VowelConsonantAlt(u"OJ", u"0", u"1", NC, u"04", u"4", u"4"),
    Vowel(u"OY", u"0", u"1", NC),
    Vowel(u"UI", u"0", u"1", NC),
    VowelConsonantAlt(u"UJ", u"0", u"1", NC, u"04", u"4", u"4"),
    Vowel(u"UY", u"0", u"1", NC),
    Vowel(u"UE", u"0", NC, NC),
    Consonant(u"CH", u"4", u"4", u"4", u"5", u"5", u"5"),
    Consonant(u"CK", u"5", u"5", u"5", u"45", u"45", u"45"),
    Consonant(u"DT", u"3", u"3", u"3"),
    Consonant(u"FB", u"7", u"7", u"7"),
    Consonant(u"KS", u"5", u"54", u"54"),
    Consonant(u"KH", u"5", u"5", u"5"),
    Consonant(u"MN", u"66", u"66", u"66"),
    Consonant(u"NM", u"66", u"66", u"66"),
    Consonant(u"PF", u"7", u"7", u"7"),
    Consonant(u"PH", u"7", u"7", u"7"),
    Consonant(u"SH", u"4", u"4", u"4"),
    Consonant(u"SZ", u"4", u"4", u"4"),
    Consonant(u"ST", u"2", u"43", u"43"),
    Consonant(u"TH", u"3", u"3", u"3"),
    Consonant(u"DH", u"3", u"3", u"3", u"35", u"35", u"35"),
    Consonant(u"RS", u"94", u"94", u"94", u"4", u"4", u"4"),
    Consonant(u"RZ", u"94", u"94", u"94", u"4", u"4", u"4"),
    Consonant(u"M", u"6", u"6", u"6"),
    Consonant(u"N", u"6", u"6", u"6"),
    Consonant(u"P", u"7", u"7", u"7"),
    Consonant(u"B", u"7", u"7", u"7"),
    Consonant(u"C", u"5", u"5", u"5", u"4", u"4", u"4"),
    Consonant(u"D", u"3", u"3", u"3"),
    Consonant(u"F", u"7", u"7", u"7"),
    Consonant(u"G", u"5", u"5", u"5"),
    Consonant(u"H", u"5", u"5", NC),
    Consonant(u"J", u"4", u"4", u"4", u"1", NC, NC),
    Consonant(u"K", u"5", u"5", u"5"),
    Consonant(u"Q", u"5", u"5", u"5"),
    Consonant(u"L", u"8", u"8", u"8"),
    Consonant(u"R", u"9", u"9", u"9"),
    Consonant(u"S", u"4", u"4", u"4"),
    Consonant(u"T", u"3", u"3", u"3"),
    Consonant(u"V", u"7", u"7", u"7"),
    Consonant(u"W", u"7", u"7", u"7"),
    Consonant(u"X", u"5", u"54", u"54"),
    Consonant(u"Z", u"4", u"4", u"4"),
    Vowel(u"U", u"0", NC, NC),
    Vowel(u"A", u"0", NC, NC),
    Vowel(u"E", u"0", NC, NC),
    Vowel(u"I", u"0", NC, NC),
    Vowel(u"O", u"0", NC, NC),
    Vowel(u"Y", u"1", NC, NC, u"0", u"", u""),
};

constexpr qsizetype kLongestCode = 2;

constexpr bool CodesFitReplacement() {
  for (const TDMRule& rule : kRules) {
    for (QStringView code :
         {rule.Start, rule.BeforeVowel, rule.Other, rule.AltStart, rule.AltBeforeVowel, rule.AltOther}) {
      if (code.size() > kLongestCode) return false;
    }
  }
  return true;
}
static_assert(std::size(kRules) == 115);
static_assert(CodesFitReplacement());

TDMCase CaseAt(const QString& text, qsizetype pos, qsizetype length) {
  if (pos == 0 || text[pos - 1] == u' ') return dmcStart;
  const qsizetype next = pos + length;
  if (next < text.size() && kVowelsAndMark.contains(text[next])) return dmcBeforeVowel;
  return dmcOther;
}

// Replaces the group of the rule at pos by Kind + code + AltKind; answers the
// length of what replaced it.
qsizetype CodeGroup(QString& text, qsizetype pos, const TDMRule& rule, QStringView code) {
  std::array<QChar, kLongestCode + 2> coded;
  qsizetype length = 0;
  coded[length++] = rule.Kind;
  for (QChar c : code) coded[length++] = c;
  coded[length++] = rule.AltKind;
  text.replace(pos, rule.Pattern.size(), coded.data(), length);
  return length;
}

QString WithoutDigits(QString text) {
  text.removeIf([](QChar c) { return c >= u'0' && c <= u'9'; });
  return text;
}

// Every run of equal adjacent characters reduced to one character.
QString WithoutRepeats(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (QChar c : text) {
    if (result.isEmpty() || result.back() != c) result.append(c);
  }
  return result;
}

void ReplaceAll(QString& text, QStringView from, QStringView to) {
  if (text.contains(from))  // cheaper than setting up a replacement that finds nothing
    text.replace(from.data(), from.size(), to.data(), to.size());
}

QString Replaced(QString text, QStringView from, QStringView to) {
  ReplaceAll(text, from, to);
  return text;
}

// Replaces every occurrence of pattern that is followed by one of followers. The
// text is scanned from its end, and the letter after an occurrence is taken from
// the text as changed so far.
QString ReplacedBefore(QString text, QStringView pattern, QStringView followers, QStringView replacement) {
  qsizetype pos = text.lastIndexOf(pattern);
  while (pos >= 0) {
    const qsizetype next = pos + pattern.size();
    if (next < text.size() && followers.contains(text[next]))
      text.replace(pos, pattern.size(), replacement.data(), replacement.size());
    pos = pos == 0 ? -1 : text.lastIndexOf(pattern, pos - 1);
  }
  return text;
}

struct TWordEnding {
  QStringView From;
  QStringView To;
};

// Final spellings, replaced in this order at the end of every word.
constexpr TWordEnding kFinalSpellings[] = {{u"QUE", u"K"}, {u"ROIX", u"RUA"}, {u"EIGH", u"I"}};
// A silent final T after M, N or E.
constexpr TWordEnding kSilentFinalT[] = {{u"MT", u"M"}, {u"NT", u"N"}, {u"ET", u"E"}};
constexpr TWordEnding kSilentFinalS[] = {{u"AS", u"A"}};
constexpr TWordEnding kFinalOurt[] = {{u"OURT", u"OUR"}};

constexpr qsizetype kMinEndingWordLength = 3;

bool ContainsAnyEnding(const QString& text, std::span<const TWordEnding> endings) {
  return std::any_of(endings.begin(), endings.end(),
                     [&text](const TWordEnding& ending) { return text.contains(ending.From); });
}

// The endings replaced, in their order, in every space-separated word of at least
// three letters.
QString ReplacedWordEndings(const QString& text, std::span<const TWordEnding> endings) {
  if (!ContainsAnyEnding(text, endings)) return text;
  QStringList words = text.split(u' ');
  for (QString& word : words) {
    if (word.size() < kMinEndingWordLength) continue;
    for (const TWordEnding& ending : endings) {
      if (word.endsWith(ending.From)) {
        word.chop(ending.From.size());
        word.append(ending.To);
      }
    }
  }
  return words.join(u' ');
}

constexpr QStringView kParticles[] = {
    u"DE", u"DA", u"DI",   u"DEL", u"LA", u"DU", u"LE",  u"VAN", u"VON",  u"DELA", u"SAINT", u"ДЕ",
    u"ДА", u"ДИ", u"ДЕЛЬ", u"ЛА",  u"ДЮ", u"ЛЕ", u"ВАН", u"ФОН", u"ДЕЛА", u"МАК",  u"СЕНТ",  u"ЛЯ",
};

// A particle of a family name. A single D is one unless a full stop follows it,
// which makes it an initial.
bool IsParticle(QStringView word, bool followedByStop) {
  if (std::find(std::begin(kParticles), std::end(kParticles), word) != std::end(kParticles)) return true;
  return (word == u"D" || word == u"Д") && !followedByStop;
}

bool IsWordDelimiter(QChar c) { return WordDelimiters.contains(c); }

// The start of the delimiters that end text[0, end).
qsizetype DelimitersStart(const QString& text, qsizetype end) {
  while (end > 0 && IsWordDelimiter(text[end - 1])) --end;
  return end;
}

// The start of the word that ends at end.
qsizetype WordStart(const QString& text, qsizetype end) {
  while (end > 0 && !IsWordDelimiter(text[end - 1])) --end;
  return end;
}

// Upper case, Ё read as Е, and the surname Мак before the first-name separator
// made Макк so that it is not taken for a particle.
QString NormalisedName(const QString& st) {
  QString text = st.toUpper();
  text.replace(u'Ё', u'Е');
  text.prepend(u' ');
  ReplaceAll(text, u" МАК;", u" МАКК;");
  return TrimLeftSpaces(text);
}

}  // namespace

QStringView TDMRule::Code(TDMCase c) const {
  switch (c) {
    case dmcStart: return Start;
    case dmcBeforeVowel: return BeforeVowel;
    case dmcOther: break;
  }
  return Other;
}

QStringView TDMRule::AltCode(TDMCase c) const {
  switch (c) {
    case dmcStart: return AltStart;
    case dmcBeforeVowel: return AltBeforeVowel;
    case dmcOther: break;
  }
  return AltOther;
}

TDaitchMokotoff::TDaitchMokotoff() : fList(kRules) {}

void TDaitchMokotoff::SoundEx(const QString& st) {
  FOutList.clear();
  FOutList.append(WithoutDigits(st));
  if (FDoPrepare) {
    // By index: preparing appends variants, which are prepared in turn.
    for (qsizetype i = 0; i < FOutList.size(); ++i) {
      const QString entry = FOutList.at(i);  // a copy, the list may grow meanwhile
      FOutList[i] = PrepareName(entry);
    }
  }
  for (QString& entry : FOutList) entry = WithoutRepeats(entry);
  // By index again: coding appends partly coded variants, completed here in turn.
  for (qsizetype i = 0; i < FOutList.size(); ++i) FOutList[i] = ApplyRules(FOutList.at(i));
}

QString TDaitchMokotoff::PrepareName(const QString& st) {
  if (st.isEmpty()) return {};
  QString result = TrimRightSpaces(TakeWords(NormalisedName(st)));
  ApplySpellingRules(result);
  return Transliterate(result, true);
}

bool TDaitchMokotoff::HasRoomForVariant() const { return FOutList.size() < MaxVariants; }

void TDaitchMokotoff::AddVariant(const QString& variant) {
  if (HasRoomForVariant()) FOutList.append(variant);
}

void TDaitchMokotoff::AddVariantIfChanged(const QString& changed, const QString& result) {
  if (changed != result) AddVariant(changed);
}

// The words of the text, last to first, each put in front of the result with one
// space behind it; particles are left out. A particle in front of a word also gives
// the variant in which it is written together with that word.
QString TDaitchMokotoff::TakeWords(const QString& text) {
  QString result;
  qsizetype end = DelimitersStart(text, text.size());
  while (end > 0) {
    const qsizetype start = WordStart(text, end);
    const QStringView word = QStringView(text).sliced(start, end - start);
    const bool followedByStop = end < text.size() && text[end] == u'.';
    end = DelimitersStart(text, start);  // the delimiters in front go with the word
    if (!IsParticle(word, followedByStop)) {
      result.prepend(u' ');
      result.prepend(word);
    } else if (!result.isEmpty()) {
      AddVariant(text.left(end) + u' ' + word.toString() + result);
    }
  }
  return result;
}

// Russian and western spelling variants: the result changes where the spelling is
// settled, and a variant is added where either reading is likely.
void TDaitchMokotoff::ApplySpellingRules(QString& result) {
  ReplaceAll(result, u"УО", u"ВА");
  ReplaceAll(result, u"УАЙ", u"ВИ");
  AddVariantIfChanged(Replaced(result, u"УА", u"ВА"), result);

  ReplaceAll(result, u"УИ", u"ВИ");
  AddVariantIfChanged(Replaced(result, u"УЭ", u"ВЕ"), result);

  result.remove(u'Ь');
  result.remove(u'Ъ');
  ReplaceAll(result, u"Э", u"Е");
  ReplaceAll(result, u"ЦДЖ", u"ЦЖ");
  ReplaceAll(result, u"OUGH", u"OU");
  ReplaceAll(result, u"AUGH", u"O");

  AddVariantIfChanged(Replaced(result, u"UGH", u"IU"), result);
  AddVariantIfChanged(Replaced(result, u"EW", u"IU"), result);

  result = ReplacedWordEndings(result, kFinalSpellings);
  result = ReplacedBefore(result, u"QU", kVowelLetters, u"KV");

  AddVariantIfChanged(ReplacedBefore(result, u"GU", kVowelLetters, u"GV"), result);
  AddVariantIfChanged(ReplacedBefore(result, u"G", u"IE", u"SH"), result);

  AddVariantIfChanged(Replaced(result, u"OW", u"OU"), result);
  AddVariantIfChanged(Replaced(result, u"ILL", u"I"), result);
  AddVariantIfChanged(Replaced(result, u"AW", u"OU"), result);

  AddVariantIfChanged(ReplacedWordEndings(result, kSilentFinalT), result);
  AddVariantIfChanged(ReplacedWordEndings(result, kSilentFinalS), result);
  AddVariantIfChanged(ReplacedWordEndings(result, kFinalOurt), result);
}

// Codes every occurrence of the rule's group, first to last. Where the rule has an
// alternative code, the text with the alternative in place of this occurrence is
// added as a variant, to be coded on its own.
void TDaitchMokotoff::ApplyRule(const TDMRule& rule, QString& work) {
  qsizetype pos = work.indexOf(rule.Pattern);
  while (pos >= 0) {
    const TDMCase c = CaseAt(work, pos, rule.Pattern.size());
    const QStringView alt = rule.AltCode(c);
    if (!alt.isEmpty() && HasRoomForVariant()) {
      QString variant = work;
      CodeGroup(variant, pos, rule, alt);
      AddVariant(variant);
    }
    // Nothing before the coded group can match any more: marks are no letters.
    pos = work.indexOf(rule.Pattern, pos + CodeGroup(work, pos, rule, rule.Code(c)));
  }
}

QString TDaitchMokotoff::ApplyRules(QString work) {
  // Coding only removes letters, so a rule whose letters are missing now never matches.
  const quint32 letters = LettersOf(work);
  for (const TDMRule& rule : fList) {
    if ((rule.Letters & ~letters) == 0) ApplyRule(rule, work);
  }
  work.remove(kVowelMark);
  work.remove(kConsonantMark);
  return work;
}

}  // namespace shelvix
