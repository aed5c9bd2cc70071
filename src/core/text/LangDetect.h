#pragma once
// Language detection by character n-gram statistics, and the table of known
// languages with their codes in four coding standards.
//
// A text and every language fingerprint are ranked profiles of n-grams of one to
// four UTF-16 code units taken from words marked "_" on both sides; a text gets the
// language whose profile is nearest by the out-of-place distance. A text in a script
// written without blanks between words is compared with the fingerprints of its
// script only (TTextScript).

#include "text/ListSorted.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace shelvix {

// The coding standards of TLanguage::Name, numbered 1 to 4 in every interface:
// 1 ISO 639-1, 2 ISO 639-2/T, 3 ISO 639-2/B, 4 ISO 639-3.
inline constexpr int LangStandardCount = 4;
inline constexpr qsizetype LangCodeLength = 3;   // a main code keeps at most 3 characters
inline constexpr qsizetype LangNameLength = 35;  // English and Russian names

// Limits of the profiles and of the distance.
inline constexpr int NGramMaxLength = 4;
inline constexpr qsizetype TextNGramLimit = 350;  // n-grams kept in a text's profile
inline constexpr int MissingNGramPenalty = 400;   // a text n-gram the fingerprint lacks
inline constexpr int DistanceLimit = 140000;      // start value of the best distance
inline constexpr int ClearedDelta = DistanceLimit + 1;
// The distance given to a fingerprint of another script than the text's (TTextScript):
// beyond every ratio of any best distance, so it is never a candidate.
inline constexpr int OtherScriptDelta = 100 * DistanceLimit;

// The candidates of a detection are the languages whose distance is at most this
// ratio of the best distance (the TextCat convention): the text cannot tell them apart.
inline constexpr int CandidatePercent = 105;
// A text with more candidate languages than this says too little to decide between them.
inline constexpr int MaxCandidates = 5;
// A text with fewer letters (code units of its words) is too short to decide.
inline constexpr qsizetype MinDecisiveLetters = 25;
// A declared language that is a close relative of the best one (TLangDetect::Agrees)
// agrees with a text when its distance is at most this ratio of the best distance.
inline constexpr int RelativePercent = 115;

// The scripts written without blanks between words. A text most of whose letters are
// in one of them is compared only with the fingerprints of that script: its words are
// whole clauses, whose n-grams the fingerprints share too little of to outweigh a few
// words of another script.
enum class TTextScript {
  tsSpaced,    // any other script, or a mix: every fingerprint is compared
  tsHan,       // Chinese characters without kana
  tsJapanese,  // Chinese characters with kana, a twentieth of them at least, or kana alone
  tsThai,
  tsLao,
  tsKhmer,
  tsMyanmar,
  tsTibetan,
};
// The script a text (or a fingerprint's n-grams) is written in: one written without
// blanks when its letters are at least half of all letters, else tsSpaced.
TTextScript TextScript(QStringView text);

inline constexpr QChar NGramWordMark = u'_';

// The answer of DetectLanguage when no language is found.
inline constexpr QStringView UnknownLanguageName = u"unknown";

using TLangNames = std::array<QString, LangStandardCount>;

// What the last detection found.
enum class TLangVerdict {
  ldvUnknown,    // no fingerprint came below the distance limit
  ldvUndecided,  // the text is too short or too mixed to choose among its candidates
  ldvDecided,    // the best candidate stands for the text
};

// One known language.
struct TLanguage {
  int InnerId = 0;  // running number given when the language is added, from 0
  TLangNames Name;  // main code in standards 1 to 4; empty when the standard has none
  int Code = 0;     // numeric code from the table file
  QString NameRu;
  QString NameEn;  // also links the language to its fingerprints
};

// An n-gram: up to four code units, padded with zero units.
using TNGram4Arr = std::array<char16_t, NGramMaxLength>;

// The n-gram of up to four code units of text (longer text is cut).
TNGram4Arr MakeNGram(QStringView text);
// The n-gram as text, without its padding.
QString NGramText(const TNGram4Arr& nGram);
// The four code units as one number whose order is the n-gram order.
quint64 NGramKey(const TNGram4Arr& nGram);

// An n-gram by its key, with its rank: the compact form distances are measured on.
struct TRankedNGramKey {
  quint64 Key = 0;
  int Rank = 0;
};
using TRankedNGramKeys = std::vector<TRankedNGramKey>;

class TNGramIndex;

// A detection worked out without changing the detector, so that other threads can do
// it while the run uses the detector; TLangDetect::Adopt makes it the last detection.
struct TLangDetection {
  bool Empty = true;         // the text was empty
  qsizetype Letters = 0;     // letters of the text
  TRankedNGramKeys Profile;  // the text's ranked n-grams, in n-gram order
  // The distance to each fingerprint; OtherScriptDelta for one of another script.
  std::vector<int> Deltas;
  TTextScript Script = TTextScript::tsSpaced;  // the script of the text
  int Winner = -1;                             // the nearest fingerprint below the limit, or -1
  int BestDelta = ClearedDelta;
};

struct TNGramItem {
  TNGram4Arr NGram{};
  int Count = 0;  // a count while a text is counted, a rank afterwards
};

// N-grams ordered by their code units compared one after another as unsigned
// numbers. The list owns its items.
class TNGramList : public TListSorted<TNGramItem> {
 public:
  TNGramList() = default;
  TNGramList(const TNGramList&) = delete;
  TNGramList& operator=(const TNGramList&) = delete;

  int Compare(const TNGramItem* item1, const TNGramItem* item2) const override;

  // Binary search: true with index at the n-gram, or false with index where it
  // would be inserted.
  bool Find(const TNGram4Arr& nGram, qsizetype& index) const;

  // Creates an item and inserts it at index, which a Find for the same n-gram gave.
  TNGramItem* InsertNew(qsizetype index, const TNGram4Arr& nGram, int count);

  // Drops and frees all items.
  void Clear();

 private:
  std::deque<TNGramItem> FStore;  // stable addresses for the pointers of the list
};

// The ranked profile of one language in one text encoding, loaded from one
// fingerprint file.
class TFingerPrint {
 public:
  TFingerPrint(const QString& aLanguage, const QString& aEncoding);
  TFingerPrint(const TFingerPrint&) = delete;
  TFingerPrint& operator=(const TFingerPrint&) = delete;

  void Clear();

  // Reads a fingerprint file (see LoadFromText for its lines). A leading byte-order
  // mark decides its encoding (UTF-8, UTF-16 LE or BE); without one, a file whose
  // encoding name is "utf8" is read as UTF-16 LE and any other as Windows-1251.
  // Returns false, with a message naming the file, when it cannot be read.
  bool LoadFromTable(const QString& fileName, QString* error = nullptr);
  // One n-gram per line, the text before the first TAB (or the whole line), cut to
  // four code units; its rank is the line number counted from 1. Empty lines and
  // lines beginning with "#" hold no n-gram but take their line number.
  void LoadFromText(QStringView text);

  // Adds the n-gram with its rank; an n-gram the profile already holds keeps its
  // earlier (better) rank.
  void AddNGram(const TNGram4Arr& nGram, int rank);
  bool FindNGram(const TNGram4Arr& nGram, qsizetype& index) const;
  int GetNGramRank(qsizetype index) const;
  const TNGramList& NGrams() const { return fList; }
  // The profile in compact form, keys ascending.
  const TRankedNGramKeys& Keys() const { return FKeys; }

  // The out-of-place distance of a text profile (keys ascending): over the text's
  // n-grams in order, the difference of the two ranks, or MissingNGramPenalty when
  // this profile lacks the n-gram; summing stops once the sum exceeds limit.
  int Distance(const TRankedNGramKeys& text, int limit) const;

  const QString& Language() const { return fLanguage; }
  const QString& Encoding() const { return fEncoding; }
  int Delta() const { return fDelta; }
  void SetDelta(int delta) { fDelta = delta; }

 private:
  TNGramList fList;
  TRankedNGramKeys FKeys;  // fList in compact form, same order
  QString fLanguage;
  QString fEncoding;
  int fDelta = ClearedDelta;
};

// Languages ordered by English name, ties by the standard-3 code, with case.
class TNameEnList : public TListSorted<TLanguage> {
 public:
  int Compare(const TLanguage* item1, const TLanguage* item2) const override;
};

// Languages ordered by InnerId.
class TInnerIdList : public TListSorted<TLanguage> {
 public:
  int Compare(const TLanguage* item1, const TLanguage* item2) const override;
  const TLanguage* FindId(int innerId) const;
};

// Per standard: every code, main or alternative, lower-cased, with the InnerId of
// its language. A code keeps the language it was first entered for.
using TStandardList = std::array<QMap<QString, int>, LangStandardCount>;

// The language detector: the language table, the fingerprints and the profile of
// the text being examined. It owns all of them.
class TLangDetect {
 public:
  TLangDetect();
  ~TLangDetect();
  TLangDetect(const TLangDetect&) = delete;
  TLangDetect& operator=(const TLangDetect&) = delete;

  // Drops all languages, alternative codes and fingerprints; InnerIds restart at 0.
  void Clear();
  // Drops the text's n-grams; every fingerprint's distance becomes ClearedDelta.
  void ClearText();

  // Reads the language table and adds its languages. Each line that is neither
  // empty nor begins with "#" holds fields separated by ";", trimmed: English name;
  // Russian name; one code field per standard 1 to 4; numeric code (0 when not a
  // number). A code field may list codes separated by "/": the first is the main
  // code, the others alternative codes. Returns false, with a message naming the
  // file, when it cannot be read.
  bool LoadLangList(const QString& fileName, QString* error = nullptr);
  void LoadLangLines(const QStringList& lines);

  // Loads one fingerprint per file of the directory (given with a trailing "/")
  // that matches the mask, in file name order. A name "language-encoding.ext"
  // gives the language name and the encoding name (empty without "-"). Returns
  // false, with a message, at the first file that cannot be read; the fingerprints
  // loaded before it stay.
  bool LoadFingerPrints(const QString& dir, const QString& mask, QString* error = nullptr);

  // Adds a language with its main codes (cut to 3 characters), entering each
  // non-empty main code under its standard.
  const TLanguage* AddLang(const QString& aNameRu, const QString& aNameEn, int aCode, const TLangNames& aName);
  // Enters a further code of a standard (1 to 4) for the language.
  void AddAlterName(int standard, const QString& name, const TLanguage* Lang);

  // The language whose code in the standard (1 to 4), main or alternative, equals
  // name ignoring case; nullptr when none.
  const TLanguage* FindLang(int standard, const QString& name) const;
  // Binary search by lower-cased English name: true with index into the languages
  // in English name order, or false with the insertion index.
  bool FindNameEn(const QString& name, qsizetype& index) const;
  // Whether the language FindLang finds has a fingerprint.
  bool FindInFigerPrints(int standard, const QString& name) const;

  // Builds the ranked profile of the text: its most frequent TextNGramLimit n-grams,
  // in n-gram order, each with its rank by frequency.
  void CreateTextNGram(QStringView sTxt);
  // The index of the fingerprint nearest to the text's profile, or -1 when none
  // comes below DistanceLimit. Stores each fingerprint's distance, the same number
  // TFingerPrint::Distance gives with the limit DistanceLimit.
  int CompareNGram();

  // The language of the text, or nullptr. NameEn and Encoding get the winning
  // fingerprint's language and encoding names, or "unknown" and "" when none wins;
  // a winning fingerprint without a language in the table also gives nullptr.
  // Verdict() then tells whether the winner stands for the text: an empty text, a
  // text of fewer than MinDecisiveLetters letters and one with more than
  // MaxCandidates candidate languages are undecided.
  const TLanguage* DetectLanguage(QStringView sTxt, QString& NameEn, QString& Encoding);
  // The same detection as a value, the detector unchanged (safe beside other threads
  // as long as no models are loaded meanwhile).
  TLangDetection Analyze(QStringView sTxt) const;
  // Takes a detection of Analyze over as if DetectLanguage had made it.
  const TLanguage* Adopt(const TLangDetection& detection, QString& NameEn, QString& Encoding);

  // After DetectLanguage: whether the best candidate stands for the text.
  TLangVerdict Verdict() const { return FVerdict; }
  // After DetectLanguage: whether the language is a candidate, one of its
  // fingerprints within CandidatePercent of the best distance.
  bool IsCandidate(const TLanguage& language) const;
  // After DetectLanguage: the candidate languages, nearest first (equal distances in
  // fingerprint order).
  std::vector<const TLanguage*> Candidates() const;
  // After DetectLanguage: whether a declared language agrees with the text: it is a
  // candidate, or a close relative of the best language (IsCloseRelative) with a
  // fingerprint within RelativePercent of the best distance.
  bool Agrees(const TLanguage& language) const;
  // Whether two languages are close relatives whose texts the fingerprints tell apart
  // poorly: es/ast, cs/sk, da/nb, ca/oc, fr/ht, be/uk, pt/gl (either way round).
  static bool IsCloseRelative(const TLanguage& a, const TLanguage& b);

  qsizetype LanguageCount() const { return fList.Count(); }
  // Languages in English name order.
  const TLanguage* Languages(qsizetype index) const { return fList.Items(index); }
  qsizetype FingerPrintCount() const { return qsizetype(fFingerPrintList.size()); }
  const TFingerPrint& FingerPrints(qsizetype index) const { return *fFingerPrintList[size_t(index)]; }
  const TNGramList& TextNGrams() const { return fTextNGramList; }

 private:
  bool HasFingerPrint(const TLanguage& language) const;
  bool LoadFingerPrintFiles(const QString& dir, const QString& mask, QString* error);
  TRankedNGramKeys TextKeys() const;
  // The distances of a profile to the fingerprints, its winner and best distance.
  void Compare(TLangDetection& detection) const;
  bool IsCandidateDelta(int delta) const;
  const TLanguage* LanguageOf(const TFingerPrint& fingerPrint) const;
  TLangVerdict JudgeText() const;

  std::vector<std::unique_ptr<TLanguage>> FRecords;
  TNameEnList fList;
  TInnerIdList InnerIndex;
  TStandardList fNameListArray;
  int CurId = 0;
  std::vector<std::unique_ptr<TFingerPrint>> fFingerPrintList;
  std::unique_ptr<TNGramIndex> FIndex;  // every fingerprint n-gram, built when loading
  std::vector<TTextScript> FScripts;    // the script of each fingerprint's n-grams
  TNGramList fTextNGramList;
  qsizetype FTextLetters = 0;                   // of the last text
  int FBestDelta = ClearedDelta;                // of the last comparison
  int FWinner = -1;                             // of the last comparison
  TTextScript FScript = TTextScript::tsSpaced;  // of the last text
  TLangVerdict FVerdict = TLangVerdict::ldvUnknown;
};

}  // namespace shelvix
