#pragma once
// The letter case of title-like texts (titles, series names, author names): each word
// rebuilt with the capitals it is expected to have, from the spelling dictionaries, the
// exception words, the lists of words that stay lower case after a full stop or a
// hyphen, and the name particles.

#include <QString>
#include <functional>

namespace shelvix {

class THunspellDicList;
class TLookupLists;

// SpellCheckCaseMode: how words are expected to be written.
enum class TCaseMode { Off = 0, Simple = 1, Dictionary = 2, Names = 3 };

// The options of the case check (from the settings).
struct TSpellOptions {
  bool WarnNoDictionary = false;                    // DoWarnSpellCheckNoDictionary
  bool ExBothCase = true;                           // DoSpellExBothCase
  bool WithYo = true;                               // DoSpellCheckWithYo
  QString CapsModeLangs = QStringLiteral("en,de");  // SpellCheckCapsModeLangs
};

class TSpellChecker {
 public:
  // isExclusion(word, lang): the word is an exception word of the language.
  using TExclusion = std::function<bool(const QString& word, const QString& lang)>;

  TSpellChecker(THunspellDicList& dics, const TLookupLists& lists, TExclusion isExclusion, TSpellOptions options);

  // True when the text already has the expected capitals. When false and SpellSuccess is
  // set, SuggestStrOrMessage is the corrected text; otherwise a message or empty.
  bool SpellCheck(const QString& Sentence, const QString& lang, TCaseMode Mode, QString& SuggestStrOrMessage,
                  bool& SpellSuccess);

  // A Roman numeral as a word: well formed, and written in upper case, or capitalised and
  // not one of the few numerals that are ordinary words or names too ("Xiv", not "Mix").
  // Written in lower case ("mix", "liv") it is a word.
  static bool IsRomanNumeralWord(const QString& word);

 private:
  struct TWalk;
  // The text rebuilt word by word; titleCase: words in title case.
  QString Rebuild(const QString& Sentence, const QString& lang, TCaseMode Mode, bool titleCase);
  QString WordRule(const QString& W, bool F, bool K, const QString& lang, TCaseMode Mode, TWalk& walk, int level);
  // The dictionary of the language (or, for a word in Latin letters, the English one)
  // knows the word in lower case or capitalised.
  bool KnownAsWord(const QString& W, const QString& lang);
  // The current dictionary can tell whether it knows the word.
  bool JudgesWord(const QString& W) const;
  // The current dictionary holds a stem of the word in capitals ("JPEG"), or capitalised
  // ("Zimmer").
  enum class TStemCase { Capitals, Capitalised };
  bool HasStem(const QString& W, TStemCase kind) const;
  // Every word with letters is in Latin letters and unknown to the current dictionary.
  bool IsForeignLatinText(const QString& Sentence) const;
  bool Excluded(const QString& W, const QString& lang) const;

  THunspellDicList& dics_;
  const TLookupLists& lists_;
  TExclusion isExclusion_;
  TSpellOptions options_;
};

}  // namespace shelvix
