#include "refdb/SpellCheck.h"

#include "refdb/LookupLists.h"
#include "text/CharClasses.h"
#include "text/HunspellDicList.h"
#include "text/Util.h"

#include <QRegularExpression>
#include <algorithm>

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

// Capitals after the first letter beside lower-case letters, or digits among letters
// ("FictionBook", "iPhone", "McCoy", "FB2", "0x0faced"): the word is written the way its
// owner writes it, which no case rule can rebuild.
bool HasOwnCase(const QString& w) {
  bool letter = false, lower = false, innerUpper = false, digit = false;
  for (qsizetype i = 0; i < w.size(); ++i) {
    const QChar c = w.at(i);
    if (c.isDigit()) {
      digit = true;
    } else if (c.isLetter()) {
      letter = true;
      if (c.isLower()) lower = true;
      else if (i > 0 && c.isUpper()) innerUpper = true;
    }
  }
  return letter && (digit || (lower && innerUpper));
}

// Two to four letters, all capitals ("EPUB", "FBE", "ООО").
bool IsShortCapitals(const QString& w) {
  if (w.size() < 2 || w.size() > 4) return false;
  return std::all_of(w.cbegin(), w.cend(), [](QChar c) { return c.isLetter() && c.isUpper(); });
}

// Latin letters (no Cyrillic one) in a word.
bool IsLatinWord(const QString& w) {
  const int alphabet = AlphabetMask(w);
  return !(alphabet & abCyrillic) && (alphabet & abOther);
}

// The words of a text: runs between delimiters.
QStringList WordsOf(const QString& text) {
  QStringList words;
  QString word;
  for (const QChar c : text) {
    if (!IsDelimiterChar(c) || IsStraightQuoteChar(c)) {
      word += c;
      continue;
    }
    if (!word.isEmpty()) words.append(word);
    word.clear();
  }
  if (!word.isEmpty()) words.append(word);
  return words;
}

bool IsWellFormedRoman(const QString& upper) {
  static const QRegularExpression pattern(QStringLiteral("^M{0,3}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$"));
  return !upper.isEmpty() && pattern.match(upper).hasMatch();
}

}  // namespace

// The walk's state that the word rule reads and changes.
struct TSpellChecker::TWalk {
  bool titleCase = false;  // words in title case (the walk over a title-case language)
  bool lastWord = false;   // the word ends the text
  bool afterApostrophe = false;
  bool inLatinName = false;  // the word is one of two or more capitalised Latin words in a row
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

bool TSpellChecker::JudgesWord(const QString& W) const {
  // A dictionary whose input conversion drops Latin letters (uk_UA's) takes every word in
  // Latin letters, a made-up one too: it cannot judge them.
  return !IsLatinWord(W) || !dics_.Spell(QStringLiteral("zqxjvkwqz"));
}

bool TSpellChecker::KnownAsWord(const QString& W, const QString& lang) {
  TDicResult r;
  const QString lower = W.toLower(), capitalised = Capitalised(W);
  if (dics_.SetCurrentLang(lang, r) && JudgesWord(W) && (dics_.Spell(lower) || dics_.Spell(capitalised))) return true;
  return IsLatinWord(W) && lang.compare(QLatin1String("en"), Qt::CaseInsensitive) != 0 &&
         dics_.SetCurrentLang(QStringLiteral("en"), r) && (dics_.Spell(lower) || dics_.Spell(capitalised));
}

bool TSpellChecker::IsForeignLatinText(const QString& Sentence) const {
  bool latin = false;
  for (const QString& w : WordsOf(Sentence)) {
    const int alphabet = AlphabetMask(w);
    if (!(alphabet & (abCyrillic | abOther))) continue;  // no letters
    if (alphabet & abCyrillic) return false;
    latin = true;
    if (JudgesWord(w) && (dics_.Spell(w) || dics_.Spell(w.toLower()) || dics_.Spell(Capitalised(w)))) return false;
  }
  return latin;
}

QString TSpellChecker::WordRule(const QString& W, bool F, bool K, const QString& lang, TCaseMode Mode, TWalk& walk,
                                int level) {
  const QString lower = W.toLower();
  if (!F && Mode != TCaseMode::Names && lists_.InLUTDottedWord(lower, lang)) return lower;
  const QString W1 = options_.WithYo ? W : WithoutYo(W);
  if (Excluded(W, lang)) return F && !K && !HasOwnCase(W) ? UpperFirst(W) : W;
  if (IsRomanNumeralWord(W)) return W.toUpper();
  const QString U = W.toUpper(), C = Capitalised(W);

  if (Mode == TCaseMode::Names) {
    if (HasOwnCase(W)) return W;
    if (W.size() > 2 && W.startsWith(QLatin1String("MC"), Qt::CaseInsensitive))
      return QStringLiteral("Mc") + W.mid(2, 1).toUpper() + W.mid(3).toLower();
    // A short word in capitals that no dictionary knows as a word is an abbreviation
    // ("EPUB", "FBE"); a known one is a name in capitals ("ИВАН").
    if (IsShortCapitals(W) && !KnownAsWord(W, lang)) return W;
    return TLookupLists::IsPartNameForLowCase(W.toUpper()) ? AsWrittenFirst(W) : C;
  }

  TDicResult r;
  const bool dictionary = Mode == TCaseMode::Dictionary && dics_.SetCurrentLang(lang, r);
  bool sU = false, sL = false, sC = false;
  if (dictionary && JudgesWord(W)) {
    sU = dics_.Spell(W1.toUpper());
    sL = dics_.Spell(W1.toLower());
    sC = dics_.Spell(Capitalised(W1));
  }
  const bool known = sU || sL || sC;
  // A word of its own case stays as written, unless the dictionary knows it as an
  // ordinary word written otherwise ("вОЙНА").
  if (HasOwnCase(W) && (!dictionary || !(sL || sC) || dics_.Spell(W1))) return W;
  // A word in capitals that the dictionary holds in capitals ("JPEG" beside "jpeg").
  if (dictionary && known && W == U && W != lower && W.size() > 1 && HasStem(W1, TStemCase::Capitals)) return W;

  if (walk.titleCase) {
    if (walk.afterApostrophe) {
      walk.afterApostrophe = false;
      return lower;
    }
    if (dictionary) {
      if (sU && !sL && !sC) return U;                  // an abbreviation
      if (!known) return F && !K ? UpperFirst(W) : W;  // the dictionary cannot tell: as written
    }
    // The last word of a title is capitalised too ("Never Give Up").
    if (F || walk.lastWord) return C;
    return Excluded(lower, lang) ? lower : C;
  }
  if (Mode == TCaseMode::Simple || !dictionary) return F ? C : AsWrittenFirst(W);

  if (U == lower || U == QLatin1String("N")) return U;
  if (sU && !sC && !sL) return U;  // an abbreviation
  if (!known) {
    // An unknown word in Latin letters in a text of another language: the forms of the
    // English dictionary decide (not English title case).
    if (level == 0 && lang.compare(QLatin1String("en"), Qt::CaseInsensitive) != 0 && IsLatinWord(W)) {
      if (walk.inLatinName && W == C) return W;
      if (dics_.SetCurrentLang(QStringLiteral("en"), r)) {
        const QString english = WordRule(W, F, K, QStringLiteral("en"), Mode, walk, level + 1);
        dics_.SetCurrentLang(lang, r);
        return english;
      }
      dics_.SetCurrentLang(lang, r);
    }
    // The dictionary cannot tell what the word is (a name, a term, a new word): it keeps
    // the case it is written in, but for the capital of a sentence's first word.
    return F && !K ? UpperFirst(W) : W;
  }
  if (F) return K ? AsWrittenFirst(W) : C;
  if (sU && sC && !sL) return C;  // a proper name
  // A word the dictionary holds capitalised as well, a noun or a name beside an ordinary
  // word ("Zimmer" beside "zimmern"), is right either way.
  if (W == C && HasStem(W1, TStemCase::Capitalised)) return W;
  return K ? AsWrittenFirst(W) : lower;
}

bool TSpellChecker::HasStem(const QString& W, TStemCase kind) const {
  QStringList stems;
  dics_.Stem(W, stems);
  return std::any_of(stems.cbegin(), stems.cend(), [kind](const QString& stem) {
    if (stem.size() < 2) return false;
    return kind == TStemCase::Capitals ? stem == stem.toUpper() && stem != stem.toLower()
                                       : stem == Capitalised(stem) && stem != stem.toLower();
  });
}

bool TSpellChecker::SpellCheck(const QString& Sentence, const QString& lang, TCaseMode Mode,
                               QString& SuggestStrOrMessage, bool& SpellSuccess) {
  SpellSuccess = false;
  SuggestStrOrMessage.clear();
  const bool titleCaps = TLookupLists::IsTitleCapsMode(lang, options_.CapsModeLangs);
  bool dictionary = false;
  if (Mode == TCaseMode::Dictionary) {
    TDicResult r;
    dictionary = dics_.SetCurrentLang(lang, r);
    if (!dictionary && r == TDicResult::NoLibrary) {
      SuggestStrOrMessage = QStringLiteral("Не могу загрузить словари из ") + dics_.DicPath();
      return false;
    }
    if (!dictionary && !titleCaps) {
      if (options_.WarnNoDictionary) {
        SuggestStrOrMessage = QStringLiteral("Нет словаря для языка ") + lang;
        return false;
      }
      return SpellCheck(Sentence, lang, TCaseMode::Simple, SuggestStrOrMessage, SpellSuccess);
    }
    // A text in Latin letters none of which the language's dictionary knows, in a book of
    // a language that is not in title case, is an English text ("The Last Wish" in a
    // Russian book).
    if (dictionary && !titleCaps && lang.compare(QLatin1String("en"), Qt::CaseInsensitive) != 0 &&
        IsForeignLatinText(Sentence))
      return SpellCheck(Sentence, QStringLiteral("en"), Mode, SuggestStrOrMessage, SpellSuccess);
  }
  SpellSuccess = true;
  // A name of one word in capitals is an organisation or a brand written as it writes
  // itself ("ГАРАНТ", "ЮНЕСКО").
  if (Mode == TCaseMode::Names) {
    const QStringList words = WordsOf(Sentence);
    if (words.size() == 1 && words.front().size() > 1 && words.front() == words.front().toUpper() &&
        words.front() != words.front().toLower()) {
      SuggestStrOrMessage = Sentence;
      return true;
    }
  }
  SuggestStrOrMessage = Rebuild(Sentence, lang, Mode, titleCaps);
  if (SuggestStrOrMessage == Sentence) return true;
  // A title-case language takes sentence case as well (the style of library catalogues
  // and of many publishers) when the whole text keeps to it.
  if (titleCaps && dictionary && Mode == TCaseMode::Dictionary && Rebuild(Sentence, lang, Mode, false) == Sentence) {
    SuggestStrOrMessage = Sentence;
    return true;
  }
  return false;
}

QString TSpellChecker::Rebuild(const QString& Sentence, const QString& lang, TCaseMode Mode, bool titleCase) {
  QString result;
  bool F = true, K = false;
  int straightQuotes = 0;
  QChar lastDelimiter;
  TWalk walk;
  walk.titleCase = titleCase;
  QString word;
  const qsizetype n = Sentence.size();
  qsizetype lastLetter = n - 1;
  while (lastLetter >= 0 && !Sentence.at(lastLetter).isLetterOrNumber()) --lastLetter;
  // A list of single capitalised words between commas is a list of titles or names
  // ("Детство, Отрочество, Юность"): each of them may start with a capital.
  const QStringList parts = Sentence.split(QLatin1Char(','));
  const bool listOfWords = parts.size() > 1 && std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) {
                             const QStringList words = WordsOf(part);
                             return words.size() == 1 && words.front().at(0).isUpper();
                           });

  // Two or more capitalised Latin words in a row in a text of another language are a
  // name ("Cool Reader", "Harry Potter"): they keep their capitals.
  static const QRegularExpression kLatinName(QStringLiteral("\\b[A-Z][A-Za-z]*(?:[ ]+[A-Z][A-Za-z]*)+\\b"));
  QList<std::pair<qsizetype, qsizetype>> latinNames;
  for (QRegularExpressionMatchIterator it = kLatinName.globalMatch(Sentence); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    latinNames.append({m.capturedStart(), m.capturedEnd()});
  }

  auto flushWord = [&](qsizetype end) {
    if (word.isEmpty()) return;
    walk.lastWord = end > lastLetter;
    const qsizetype start = end - word.size();
    walk.inLatinName = std::any_of(latinNames.cbegin(), latinNames.cend(),
                                   [&](const auto& span) { return start >= span.first && end <= span.second; });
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
    flushWord(i);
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
    } else if (c == QLatin1Char(',') && listOfWords) {
      F = K = true;
    } else if (c == QLatin1Char(':') && titleCase) {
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
  flushWord(n);
  return result;
}

}  // namespace shelvix
