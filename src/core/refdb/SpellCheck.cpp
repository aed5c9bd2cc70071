#include "refdb/SpellCheck.h"

#include "refdb/LookupLists.h"
#include "text/CharClasses.h"
#include "text/HunspellDicList.h"
#include "text/Util.h"

#include <QRegularExpression>

namespace shelvix {

namespace {

QString Capitalised(const QString& w) { return w.isEmpty() ? w : w.left(1).toUpper() + w.mid(1).toLower(); }
QString AsWrittenFirst(const QString& w) { return w.isEmpty() ? w : w.left(1) + w.mid(1).toLower(); }
QString UpperFirst(const QString& w) { return w.isEmpty() ? w : w.left(1).toUpper() + w.mid(1); }

QString WithoutYo(const QString& w) {
  QString r = w;
  r.replace(QChar(u'ё'), QChar(u'е'));
  r.replace(QChar(u'Ё'), QChar(u'Е'));
  return r;
}

bool IsWellFormedRoman(const QString& upper) {
  static const QRegularExpression pattern(QStringLiteral("^M{0,3}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$"));
  return !upper.isEmpty() && pattern.match(upper).hasMatch();
}

}  // namespace

// The walk's state that the word rule reads and changes.
struct TSpellChecker::TWalk {
  bool afterApostrophe = false;
};

TSpellChecker::TSpellChecker(THunspellDicList& dics, const TLookupLists& lists, TExclusion isExclusion,
                             TSpellOptions options)
    : dics_(dics), lists_(lists), isExclusion_(std::move(isExclusion)), options_(std::move(options)) {}

bool TSpellChecker::Excluded(const QString& W, const QString& lang) const {
  if (!isExclusion_) return false;
  if (isExclusion_(W, lang)) return true;
  const QString yo = options_.WithYo ? W : WithoutYo(W);
  return yo != W && isExclusion_(yo, lang);
}

bool TSpellChecker::IsRomanNumeralWord(const QString& word) {
  // Well-formed numerals that are ordinary words or names as well ("Mix", "Xi", "Liv").
  static const QStringList kWords = {
      QStringLiteral("mi"),  QStringLiteral("mix"), QStringLiteral("di"), QStringLiteral("dix"), QStringLiteral("li"),
      QStringLiteral("liv"), QStringLiteral("lix"), QStringLiteral("vi"), QStringLiteral("xi"),  QStringLiteral("civ"),
      QStringLiteral("cc"),  QStringLiteral("cd"),  QStringLiteral("cm"), QStringLiteral("dc"),  QStringLiteral("mm"),
      QStringLiteral("ml"),  QStringLiteral("mc")};
  const QString upper = word.toUpper();
  if (!IsWellFormedRoman(upper)) return false;
  if (word == upper) return true;
  const QString lower = word.toLower();
  if (word == lower) return false;  // written in lower case: a word, not a number
  return !kWords.contains(lower);
}

QString TSpellChecker::WordRule(const QString& W, bool F, bool K, const QString& lang, TCaseMode Mode, TWalk& walk,
                                int level) {
  const QString lower = W.toLower();
  if (!F && Mode != TCaseMode::Names && lists_.InLUTDottedWord(lower, lang)) return lower;
  const QString W1 = options_.WithYo ? W : WithoutYo(W);
  if (Excluded(W, lang)) return F && !K ? UpperFirst(W) : W;
  if (IsRomanNumeralWord(W)) return W.toUpper();

  TDicResult r;
  if (TLookupLists::IsTitleCapsMode(lang, options_.CapsModeLangs) && Mode != TCaseMode::Names) {
    if (walk.afterApostrophe) {
      walk.afterApostrophe = false;
      return lower;
    }
    if (Mode == TCaseMode::Dictionary && dics_.SetCurrentLang(lang, r) && dics_.Spell(W1.toUpper()) &&
        !dics_.Spell(W1.toLower()) && !dics_.Spell(Capitalised(W1)))
      return W.toUpper();
    if (F) return Capitalised(W);
    return Excluded(lower, lang) ? lower : Capitalised(W);
  }
  if (Mode == TCaseMode::Simple) return F ? Capitalised(W) : AsWrittenFirst(W);
  if (Mode == TCaseMode::Names) {
    if (W.size() > 2 && W.startsWith(QLatin1String("MC"), Qt::CaseInsensitive))
      return QStringLiteral("Mc") + W.mid(2, 1).toUpper() + W.mid(3).toLower();
    return TLookupLists::IsPartNameForLowCase(W.toUpper()) ? AsWrittenFirst(W) : Capitalised(W);
  }

  const QString U = W.toUpper(), L = lower, C = Capitalised(W);
  if (U == L || U == QLatin1String("N")) return U;
  dics_.SetCurrentLang(lang, r);
  const bool sU = dics_.Spell(W1.toUpper()), sL = dics_.Spell(W1.toLower()), sC = dics_.Spell(Capitalised(W1));
  if (sU && !sC && !sL) return U;  // an abbreviation
  if (F) return K ? AsWrittenFirst(W) : C;
  if (sU && sC && !sL) return C;  // a proper name
  if (sU || sL || sC) return K ? AsWrittenFirst(W) : L;
  // An unknown word in Latin letters in a text of another language: English decides.
  const int alphabet = AlphabetMask(W);
  if (lang.compare(QLatin1String("en"), Qt::CaseInsensitive) != 0 && level == 0 && !(alphabet & abCyrillic) &&
      (alphabet & abOther)) {
    if (!dics_.SetCurrentLang(QStringLiteral("en"), r)) {
      dics_.SetCurrentLang(lang, r);
      return C;
    }
    const QString english = WordRule(W, F, K, QStringLiteral("en"), Mode, walk, level + 1);
    dics_.SetCurrentLang(lang, r);
    return english;
  }
  return C;
}

bool TSpellChecker::SpellCheck(const QString& Sentence, const QString& lang, TCaseMode Mode,
                               QString& SuggestStrOrMessage, bool& SpellSuccess) {
  SpellSuccess = false;
  SuggestStrOrMessage.clear();
  const bool titleCaps = TLookupLists::IsTitleCapsMode(lang, options_.CapsModeLangs);
  if (Mode == TCaseMode::Dictionary && !titleCaps) {
    TDicResult r;
    if (!dics_.SetCurrentLang(lang, r)) {
      if (r == TDicResult::NoLibrary) {
        SuggestStrOrMessage = QStringLiteral("Не могу загрузить словари из ") + dics_.DicPath();
        return false;
      }
      if (options_.WarnNoDictionary) {
        SuggestStrOrMessage = QStringLiteral("Нет словаря для языка ") + lang;
        return false;
      }
      return SpellCheck(Sentence, lang, TCaseMode::Simple, SuggestStrOrMessage, SpellSuccess);
    }
  }
  SpellSuccess = true;
  QString result;
  bool F = true, K = false;
  int straightQuotes = 0;
  QChar lastDelimiter;
  TWalk walk;
  QString word;
  const qsizetype n = Sentence.size();

  auto flushWord = [&]() {
    if (word.isEmpty()) return;
    const QString lower = word.toLower();
    if (!lastDelimiter.isNull() && IsHyphenChar(lastDelimiter) && lists_.InLUTHyphenWord(lower, lang)) result += lower;
    else result += WordRule(word, F, K && options_.ExBothCase, lang, Mode, walk, 0);
    F = K = false;
    // An alternative title after ", или" starts anew.
    if (lower == QStringLiteral("или") && lastDelimiter == QLatin1Char(',')) F = K = true;
    lastDelimiter = QChar();
  };
  auto inWord = [&](qsizetype i) {
    const QChar c = Sentence.at(i);
    if (!IsDelimiterChar(c)) return true;
    if (!IsStraightQuoteChar(c) || i == 0 || i == n - 1) return false;
    const QChar before = Sentence.at(i - 1), after = Sentence.at(i + 1);
    return !before.isSpace() && !IsDelimiterChar(before) && !after.isSpace() && !IsDelimiterChar(after);
  };

  for (qsizetype i = 0; i < n; ++i) {
    if (inWord(i)) {
      word += Sentence.at(i);
      continue;
    }
    const QString finished = word;
    flushWord();
    word.clear();
    const QChar c = Sentence.at(i);
    if (c == QChar(0x2026)) {
      F = false;
    } else if (c == QLatin1Char('.') && i + 2 < n && Sentence.at(i + 1) == c && Sentence.at(i + 2) == c) {
      F = false;
      result += QStringLiteral("...");
      i += 2;
      continue;
    } else if (c == QChar(0x2019)) {
      F = false;
      walk.afterApostrophe = true;
    } else if (IsStraightQuoteChar(c)) {
      F = ++straightQuotes % 2 == 1;
    } else if (c == QLatin1Char(':') && titleCaps) {
      F = true;
    } else if (IsOpeningQuoteChar(c) || c == QLatin1Char(':') || c == QLatin1Char('(') || c == QLatin1Char('[')) {
      F = K = true;
    } else if (IsSentenceEndChar(c)) {
      F = true;
      if (c == QLatin1Char('.') && !finished.isEmpty() && lists_.InLUTDottedWord(finished.toLower(), lang)) K = true;
    }
    if (!c.isSpace()) lastDelimiter = c;
    result += c;
  }
  flushWord();
  SuggestStrOrMessage = result;
  return result == Sentence;
}

}  // namespace shelvix
