#include "text/LangDetect.h"

#include "text/CharClasses.h"
#include "text/Cp1251.h"
#include "text/TextFileLines.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace shelvix {

namespace {

TNGram4Arr MakeNGram(const char16_t* units, qsizetype length) {
  TNGram4Arr nGram{};
  std::copy_n(units, std::min<qsizetype>(length, NGramMaxLength), nGram.begin());
  return nGram;
}

// White space, punctuation and decimal digits end a word; everything else belongs to it.
constexpr quint8 kWordSeparatorClasses = ccSpace | ccPunctuation | ccDigit;

// The text of a fingerprint file; see TFingerPrint::LoadFromTable for the rule.
QString DecodeFingerPrintFile(const QByteArray& data, const QString& encoding) {
  const auto startsWith = [&](QByteArrayView mark) { return data.startsWith(mark); };
  if (startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(data.mid(3));
  if (startsWith("\xFF\xFE"))
    return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)(data.mid(2));
  if (startsWith("\xFE\xFF"))
    return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless)(data.mid(2));
  if (encoding == QLatin1String("utf8"))
    return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)(data);
  return FromCp1251(data);
}

bool IsCommentOrEmpty(QStringView line) { return line.isEmpty() || line.startsWith(u'#'); }

bool IsValidStandard(int standard) { return standard >= 1 && standard <= LangStandardCount; }

// An open-addressing table of n-gram keys, each with a count. TSlot has the members
// Key and Count (and may carry more); a slot whose count is 0 is free, so every key
// value is usable. The table is at most half full.
template <typename TSlot>
class TKeyCountTable {
 public:
  // Empties the table, with room for about `expected` keys before it grows.
  void Reset(size_t expected) {
    int bits = kMinimumBits;
    while ((size_t(1) << bits) < expected * 2) ++bits;
    FSlots.assign(size_t(1) << bits, TSlot{});
    FBits = bits;
    FUsed = 0;
  }

  // Adds 1 to the count of the key, entering the key when it is new.
  TSlot& Count(quint64 key) {
    if (2 * (FUsed + 1) > FSlots.size()) Grow();
    TSlot& slot = FSlots[Probe(key)];
    if (slot.Count == 0) {
      slot.Key = key;
      ++FUsed;
    }
    ++slot.Count;
    return slot;
  }

  // The key's slot, or nullptr when the key is not in the table.
  const TSlot* Find(quint64 key) const {
    if (FSlots.empty()) return nullptr;
    const TSlot& slot = FSlots[Probe(key)];
    return slot.Count != 0 ? &slot : nullptr;
  }
  TSlot* Find(quint64 key) { return const_cast<TSlot*>(std::as_const(*this).Find(key)); }

  size_t Size() const { return FUsed; }

  // Calls action for every key's slot, in no particular order.
  template <typename TAction>
  void ForEach(TAction action) {
    for (TSlot& slot : FSlots) {
      if (slot.Count != 0) action(slot);
    }
  }

 private:
  static constexpr int kMinimumBits = 8;

  // The slot holding the key, or the free slot where it belongs.
  size_t Probe(quint64 key) const {
    const size_t mask = FSlots.size() - 1;
    size_t slot = Hash(key);
    while (FSlots[slot].Count != 0 && FSlots[slot].Key != key) slot = (slot + 1) & mask;
    return slot;
  }

  void Grow() {
    FBits = FSlots.empty() ? kMinimumBits : FBits + 1;
    std::vector<TSlot> old(size_t(1) << FBits);
    old.swap(FSlots);
    for (const TSlot& slot : old) {
      if (slot.Count != 0) FSlots[Probe(slot.Key)] = slot;
    }
  }

  // The top bits of the product: they depend on every unit of the key, also for
  // the keys of short n-grams, whose low bits are all zero.
  size_t Hash(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - FBits)); }

  std::vector<TSlot> FSlots;
  int FBits = 0;  // the table has 2 to the power FBits slots
  size_t FUsed = 0;
};

struct TNGramCount {
  quint64 Key = 0;
  int Count = 0;
};

// Counts the n-grams of the words of a text, each word marked "_" on both sides.
class TNGramCounter {
 public:
  void CountText(QStringView text) {
    // Distinct n-grams are rarely more than the text has characters.
    FTable.Reset(size_t(text.size()));
    const TCharClassTable& classes = CharClassTable();
    const auto isSeparator = [&classes](char16_t unit) { return (classes[unit] & kWordSeparatorClasses) != 0; };
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
      while (at < size && isSeparator(units[at])) ++at;
      const qsizetype start = at;
      while (at < size && !isSeparator(units[at])) ++at;
      CountWord(units + start, at - start);
      FLetters += at - start;
    }
  }

  // Code units of the words counted, separators left out.
  qsizetype Letters() const { return FLetters; }

  // The counted n-grams, in no particular order.
  std::vector<TNGramCount> Counts() {
    std::vector<TNGramCount> counts;
    counts.reserve(FTable.Size());
    FTable.ForEach([&counts](const TNGramCount& slot) { counts.push_back(slot); });
    return counts;
  }

 private:
  // Every n-gram of one to four units of the marked word, taken at the unit where it
  // ends: the last four units, packed as NGramKey packs them, shifted so that the
  // n-gram's first unit is the key's highest.
  void CountWord(const char16_t* word, qsizetype length) {
    quint64 window = 0;
    int taken = 0;
    const auto take = [&](char16_t unit) {
      window = (window << 16) | unit;
      taken = std::min(taken + 1, NGramMaxLength);
      for (int n = 1; n <= taken; ++n) FTable.Count(window << (16 * (NGramMaxLength - n)));
    };
    take(NGramWordMark.unicode());
    std::for_each(word, word + length, take);
    take(NGramWordMark.unicode());
  }

  TKeyCountTable<TNGramCount> FTable;
  qsizetype FLetters = 0;
};

TNGram4Arr NGramOfKey(quint64 key) {
  return {char16_t(key >> 48), char16_t(key >> 32), char16_t(key >> 16), char16_t(key)};
}

}  // namespace

// Every n-gram of the fingerprints with the fingerprints that hold it and its rank in
// each, so the distances of all fingerprints come from one pass over a text's n-grams.
class TNGramIndex {
 public:
  explicit TNGramIndex(const std::vector<std::unique_ptr<TFingerPrint>>& fingerPrints)
      : FFingerPrintCount(fingerPrints.size()) {
    for (const auto& fingerPrint : fingerPrints) {
      for (const TRankedNGramKey& nGram : fingerPrint->Keys()) FRanges.Count(nGram.Key);
    }
    FPostings.resize(PlaceRanges());
    for (size_t i = 0; i < fingerPrints.size(); ++i) {
      for (const TRankedNGramKey& nGram : fingerPrints[i]->Keys()) {
        TPostingRange& range = *FRanges.Find(nGram.Key);
        FPostings[size_t(range.Begin + range.Filled++)] = {int(i), nGram.Rank};
      }
    }
  }

  // The out-of-place distance of a text profile to every fingerprint, summed to the
  // end: each starts as if the fingerprint lacked every n-gram, and each n-gram a
  // fingerprint holds trades its penalty for the difference of the ranks.
  std::vector<int> FullDistances(const TRankedNGramKeys& text) const {
    std::vector<int> distances(FFingerPrintCount, int(text.size()) * MissingNGramPenalty);
    for (const TRankedNGramKey& nGram : text) {
      const TPostingRange* range = FRanges.Find(nGram.Key);
      if (!range) continue;
      const auto first = FPostings.begin() + range->Begin;
      for (auto posting = first; posting != first + range->Count; ++posting)
        distances[size_t(posting->FingerPrint)] += std::abs(nGram.Rank - posting->Rank) - MissingNGramPenalty;
    }
    return distances;
  }

 private:
  struct TPosting {
    int FingerPrint = 0;
    int Rank = 0;
  };
  // The postings of one n-gram: Count of them from Begin on.
  struct TPostingRange {
    quint64 Key = 0;
    int Count = 0;
    int Begin = 0;
    int Filled = 0;  // postings written so far while the index is built
  };

  // Gives every n-gram its place among the postings; returns their number.
  size_t PlaceRanges() {
    int next = 0;
    FRanges.ForEach([&next](TPostingRange& range) {
      range.Begin = next;
      next += range.Count;
    });
    return size_t(next);
  }

  size_t FFingerPrintCount;
  TKeyCountTable<TPostingRange> FRanges;
  std::vector<TPosting> FPostings;
};

TNGram4Arr MakeNGram(QStringView text) { return MakeNGram(text.utf16(), text.size()); }

TTextScript TextScript(QStringView text) {
  const TCharClassTable& classes = CharClassTable();
  qsizetype letters = 0;
  qsizetype han = 0;
  qsizetype kana = 0;
  // Thai, Lao, Khmer, Myanmar, Tibetan
  std::array<qsizetype, 5> others{};
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if ((classes[unit] & kWordSeparatorClasses) != 0 || unit == NGramWordMark) continue;
    char32_t c = unit;
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(unit, text[++i].unicode());
    ++letters;
    switch (QChar::script(c)) {
      case QChar::Script_Han: ++han; break;
      case QChar::Script_Hiragana:
      case QChar::Script_Katakana: ++kana; break;
      case QChar::Script_Thai: ++others[0]; break;
      case QChar::Script_Lao: ++others[1]; break;
      case QChar::Script_Khmer: ++others[2]; break;
      case QChar::Script_Myanmar: ++others[3]; break;
      case QChar::Script_Tibetan: ++others[4]; break;
      default: break;
    }
  }
  const qsizetype cjk = han + kana;
  const auto most = std::max_element(others.begin(), others.end());
  if (cjk >= *most) {
    if (cjk == 0 || 2 * cjk < letters) return TTextScript::tsSpaced;
    // Japanese writes its grammar in kana, even a heading has some; Chinese has none.
    return 20 * kana >= cjk ? TTextScript::tsJapanese : TTextScript::tsHan;
  }
  if (2 * *most < letters) return TTextScript::tsSpaced;
  static constexpr std::array<TTextScript, 5> kScripts = {TTextScript::tsThai, TTextScript::tsLao, TTextScript::tsKhmer,
                                                          TTextScript::tsMyanmar, TTextScript::tsTibetan};
  return kScripts[size_t(most - others.begin())];
}

quint64 NGramKey(const TNGram4Arr& nGram) {
  return (quint64(nGram[0]) << 48) | (quint64(nGram[1]) << 32) | (quint64(nGram[2]) << 16) | quint64(nGram[3]);
}

QString NGramText(const TNGram4Arr& nGram) {
  const auto end = std::find(nGram.begin(), nGram.end(), char16_t(0));
  return QString::fromUtf16(nGram.data(), end - nGram.begin());
}

// --- TNGramList

int TNGramList::Compare(const TNGramItem* item1, const TNGramItem* item2) const {
  const quint64 key1 = NGramKey(item1->NGram);
  const quint64 key2 = NGramKey(item2->NGram);
  return key1 < key2 ? -1 : (key1 > key2 ? 1 : 0);
}

bool TNGramList::Find(const TNGram4Arr& nGram, qsizetype& index) const {
  const quint64 key = NGramKey(nGram);
  qsizetype low = 0;
  qsizetype high = Count();
  while (low < high) {
    const qsizetype middle = low + (high - low) / 2;
    const quint64 middleKey = NGramKey(Items(middle)->NGram);
    if (middleKey == key) {
      index = middle;
      return true;
    }
    if (middleKey < key) low = middle + 1;
    else high = middle;
  }
  index = low;
  return false;
}

TNGramItem* TNGramList::InsertNew(qsizetype index, const TNGram4Arr& nGram, int count) {
  TNGramItem* item = &FStore.emplace_back(TNGramItem{nGram, count});
  Insert(index, item);
  return item;
}

void TNGramList::Clear() {
  TListSorted<TNGramItem>::Clear();
  FStore.clear();
}

// --- TFingerPrint

TFingerPrint::TFingerPrint(const QString& aLanguage, const QString& aEncoding)
    : fLanguage(aLanguage), fEncoding(aEncoding) {}

void TFingerPrint::Clear() {
  fList.Clear();
  FKeys.clear();
  fDelta = ClearedDelta;
}

bool TFingerPrint::LoadFromTable(const QString& fileName, QString* error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("Cannot read the language fingerprint ") + fileName + QStringLiteral(": ") +
               file.errorString();
    return false;
  }
  LoadFromText(DecodeFingerPrintFile(file.readAll(), fEncoding));
  return true;
}

void TFingerPrint::LoadFromText(QStringView text) {
  Clear();
  TRankedNGramKeys lines;  // the n-gram of every line, in line order
  int rank = 0;
  for (QStringView line : text.tokenize(u'\n')) {
    ++rank;
    if (line.endsWith(u'\r')) line.chop(1);
    if (IsCommentOrEmpty(line)) continue;
    const qsizetype tab = line.indexOf(u'\t');
    lines.push_back({NGramKey(MakeNGram(tab < 0 ? line : line.left(tab))), rank});
  }
  // Sorted once instead of inserted one by one; of an n-gram listed twice the first,
  // lowest rank stays, as AddNGram keeps it.
  std::sort(lines.begin(), lines.end(), [](const TRankedNGramKey& a, const TRankedNGramKey& b) {
    return a.Key != b.Key ? a.Key < b.Key : a.Rank < b.Rank;
  });
  const auto end = std::unique(lines.begin(), lines.end(),
                               [](const TRankedNGramKey& a, const TRankedNGramKey& b) { return a.Key == b.Key; });
  lines.erase(end, lines.end());
  for (const TRankedNGramKey& nGram : lines) fList.InsertNew(fList.Count(), NGramOfKey(nGram.Key), nGram.Rank);
  FKeys = std::move(lines);
}

void TFingerPrint::AddNGram(const TNGram4Arr& nGram, int rank) {
  qsizetype index = 0;
  if (fList.Find(nGram, index)) return;
  fList.InsertNew(index, nGram, rank);
  FKeys.insert(FKeys.begin() + index, TRankedNGramKey{NGramKey(nGram), rank});
}

bool TFingerPrint::FindNGram(const TNGram4Arr& nGram, qsizetype& index) const { return fList.Find(nGram, index); }

int TFingerPrint::GetNGramRank(qsizetype index) const { return fList.Items(index)->Count; }

int TFingerPrint::Distance(const TRankedNGramKeys& text, int limit) const {
  // Both lists are in n-gram order, so one forward walk through the profile finds
  // every text n-gram.
  auto at = FKeys.begin();
  const auto end = FKeys.end();
  int sum = 0;
  for (auto nGram = text.begin(); nGram != text.end(); ++nGram) {
    while (at != end && at->Key < nGram->Key) ++at;
    if (at == end) {
      // The profile holds none of the remaining n-grams: add their penalties up
      // to the first one that takes the sum over the limit.
      const qint64 missing = text.end() - nGram;
      const qint64 upToLimit = sum > limit ? 0 : (limit - sum) / MissingNGramPenalty + 1;
      return sum + int(std::min(missing, upToLimit)) * MissingNGramPenalty;
    }
    sum += at->Key == nGram->Key ? std::abs(nGram->Rank - at->Rank) : MissingNGramPenalty;
    if (sum > limit) break;
  }
  return sum;
}

// --- language lists

int TNameEnList::Compare(const TLanguage* item1, const TLanguage* item2) const {
  const int byName = QString::compare(item1->NameEn, item2->NameEn, Qt::CaseSensitive);
  if (byName != 0) return byName;
  return QString::compare(item1->Name[2], item2->Name[2], Qt::CaseSensitive);
}

int TInnerIdList::Compare(const TLanguage* item1, const TLanguage* item2) const {
  return item1->InnerId < item2->InnerId ? -1 : (item1->InnerId > item2->InnerId ? 1 : 0);
}

const TLanguage* TInnerIdList::FindId(int innerId) const {
  const auto found = std::partition_point(begin(), end(),
                                          [innerId](const TLanguage* language) { return language->InnerId < innerId; });
  return found != end() && (*found)->InnerId == innerId ? *found : nullptr;
}

// --- TLangDetect

TLangDetect::TLangDetect() = default;
TLangDetect::~TLangDetect() = default;

void TLangDetect::Clear() {
  fList.Clear();
  InnerIndex.Clear();
  for (auto& codes : fNameListArray) codes.clear();
  FRecords.clear();
  CurId = 0;
  fFingerPrintList.clear();
  FIndex.reset();
  FScripts.clear();
  ClearText();
}

void TLangDetect::ClearText() {
  fTextNGramList.Clear();
  FTextLetters = 0;
  FBestDelta = ClearedDelta;
  FWinner = -1;
  FScript = TTextScript::tsSpaced;
  FVerdict = TLangVerdict::ldvUnknown;
  for (auto& fingerPrint : fFingerPrintList) fingerPrint->SetDelta(ClearedDelta);
}

bool TLangDetect::LoadLangList(const QString& fileName, QString* error) {
  QStringList lines;
  if (!ReadTextFileLines(fileName, lines, error)) return false;
  LoadLangLines(lines);
  return true;
}

void TLangDetect::LoadLangLines(const QStringList& lines) {
  constexpr int kFirstCodeField = 2;
  constexpr int kNumberField = kFirstCodeField + LangStandardCount;
  for (const QString& line : lines) {
    if (IsCommentOrEmpty(QStringView(line).trimmed())) continue;
    QStringList fields = line.split(u';');
    for (QString& field : fields) field = field.trimmed();
    fields.resize(std::max<qsizetype>(fields.size(), kNumberField + 1));

    std::array<QStringList, LangStandardCount> codes;
    TLangNames mainCodes;
    for (int s = 0; s < LangStandardCount; ++s) {
      for (const QString& code : fields[kFirstCodeField + s].split(u'/', Qt::SkipEmptyParts))
        codes[s].append(code.trimmed());
      if (!codes[s].isEmpty()) mainCodes[s] = codes[s].takeFirst();
    }
    const TLanguage* language = AddLang(fields[1], fields[0], fields[kNumberField].toInt(), mainCodes);
    for (int s = 0; s < LangStandardCount; ++s) {
      for (const QString& alternative : std::as_const(codes[s])) AddAlterName(s + 1, alternative, language);
    }
  }
}

bool TLangDetect::LoadFingerPrints(const QString& dir, const QString& mask, QString* error) {
  const bool loaded = LoadFingerPrintFiles(dir, mask, error);
  FIndex = std::make_unique<TNGramIndex>(fFingerPrintList);
  FScripts.clear();
  for (const auto& fingerPrint : fFingerPrintList) {
    QString letters;
    for (const TRankedNGramKey& nGram : fingerPrint->Keys()) letters += NGramText(NGramOfKey(nGram.Key)) + u' ';
    FScripts.push_back(TextScript(letters));
  }
  return loaded;
}

bool TLangDetect::LoadFingerPrintFiles(const QString& dir, const QString& mask, QString* error) {
  const QStringList names = QDir(dir).entryList(QStringList{mask}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    const QString stem = name.section(u'.', 0, 0);
    const qsizetype dash = stem.indexOf(u'-');
    const QString language = dash < 0 ? stem : stem.left(dash);
    const QString encoding = dash < 0 ? QString() : stem.mid(dash + 1);
    auto fingerPrint = std::make_unique<TFingerPrint>(language, encoding);
    if (!fingerPrint->LoadFromTable(dir + name, error)) return false;
    fFingerPrintList.push_back(std::move(fingerPrint));
  }
  return true;
}

const TLanguage* TLangDetect::AddLang(const QString& aNameRu, const QString& aNameEn, int aCode,
                                      const TLangNames& aName) {
  auto record = std::make_unique<TLanguage>();
  record->InnerId = CurId++;
  for (int s = 0; s < LangStandardCount; ++s) record->Name[s] = aName[s].left(LangCodeLength);
  record->Code = aCode;
  record->NameRu = aNameRu.left(LangNameLength);
  record->NameEn = aNameEn.left(LangNameLength);

  TLanguage* language = FRecords.emplace_back(std::move(record)).get();
  fList.Add(language);
  InnerIndex.Add(language);
  for (int s = 0; s < LangStandardCount; ++s) {
    if (!language->Name[s].isEmpty()) AddAlterName(s + 1, language->Name[s], language);
  }
  return language;
}

void TLangDetect::AddAlterName(int standard, const QString& name, const TLanguage* Lang) {
  if (!IsValidStandard(standard) || !Lang || name.isEmpty()) return;
  auto& codes = fNameListArray[standard - 1];
  const QString key = name.toLower();
  if (!codes.contains(key)) codes.insert(key, Lang->InnerId);
}

const TLanguage* TLangDetect::FindLang(int standard, const QString& name) const {
  if (!IsValidStandard(standard)) return nullptr;
  const auto& codes = fNameListArray[standard - 1];
  const auto found = codes.constFind(name.toLower());
  return found == codes.cend() ? nullptr : InnerIndex.FindId(found.value());
}

bool TLangDetect::FindNameEn(const QString& name, qsizetype& index) const {
  const QString key = name.toLower();
  qsizetype low = 0;
  qsizetype high = fList.Count();
  while (low < high) {
    const qsizetype middle = low + (high - low) / 2;
    const int order = QString::compare(fList.Items(middle)->NameEn.toLower(), key, Qt::CaseSensitive);
    if (order == 0) {
      index = middle;
      return true;
    }
    if (order < 0) low = middle + 1;
    else high = middle;
  }
  index = low;
  return false;
}

bool TLangDetect::FindInFigerPrints(int standard, const QString& name) const {
  const TLanguage* language = FindLang(standard, name);
  return language && HasFingerPrint(*language);
}

bool TLangDetect::HasFingerPrint(const TLanguage& language) const {
  const QString key = language.NameEn.toLower();
  return std::any_of(fFingerPrintList.begin(), fFingerPrintList.end(),
                     [&](const auto& fingerPrint) { return fingerPrint->Language() == key; });
}

namespace {

// The ranked profile of a text: its most frequent TextNGramLimit n-grams, in n-gram
// order, each with its rank by frequency; and the number of its letters.
TRankedNGramKeys RankedProfile(QStringView sTxt, qsizetype& letters) {
  TNGramCounter counter;
  counter.CountText(sTxt);
  letters = counter.Letters();
  std::vector<TNGramCount> ranked = counter.Counts();

  // Most frequent first; equal counts in n-gram order, so the profile of a text
  // is always the same.
  const auto byCount = [](const TNGramCount& a, const TNGramCount& b) {
    return a.Count != b.Count ? a.Count > b.Count : a.Key < b.Key;
  };
  if (ranked.size() > size_t(TextNGramLimit)) {
    std::nth_element(ranked.begin(), ranked.begin() + TextNGramLimit, ranked.end(), byCount);
    ranked.resize(size_t(TextNGramLimit));
  }
  std::sort(ranked.begin(), ranked.end(), byCount);
  for (size_t i = 0; i < ranked.size(); ++i) ranked[i].Count = int(i + 1);

  std::sort(ranked.begin(), ranked.end(), [](const TNGramCount& a, const TNGramCount& b) { return a.Key < b.Key; });
  TRankedNGramKeys profile;
  profile.reserve(ranked.size());
  for (const TNGramCount& entry : ranked) profile.push_back({entry.Key, entry.Count});
  return profile;
}

}  // namespace

void TLangDetect::CreateTextNGram(QStringView sTxt) {
  ClearText();
  FScript = TextScript(sTxt);
  for (const TRankedNGramKey& entry : RankedProfile(sTxt, FTextLetters))
    fTextNGramList.InsertNew(fTextNGramList.Count(), NGramOfKey(entry.Key), entry.Rank);
}

TRankedNGramKeys TLangDetect::TextKeys() const {
  TRankedNGramKeys text;
  text.reserve(size_t(fTextNGramList.Count()));
  for (const TNGramItem* item : fTextNGramList) text.push_back({NGramKey(item->NGram), item->Count});
  return text;
}

void TLangDetect::Compare(TLangDetection& detection) const {
  detection.Deltas.assign(fFingerPrintList.size(), ClearedDelta);
  detection.Winner = -1;
  detection.BestDelta = ClearedDelta;
  if (fFingerPrintList.empty()) return;
  const std::vector<int> fullDistances = FIndex->FullDistances(detection.Profile);
  // A text in a script written without blanks is compared with the fingerprints of that
  // script only, when there are any.
  const bool ownScriptOnly = detection.Script != TTextScript::tsSpaced &&
                             std::find(FScripts.begin(), FScripts.end(), detection.Script) != FScripts.end();
  int best = DistanceLimit;
  for (size_t i = 0; i < fFingerPrintList.size(); ++i) {
    if (ownScriptOnly && FScripts[i] != detection.Script) {
      detection.Deltas[i] = OtherScriptDelta;
      continue;
    }
    // Up to the limit the full sum is the distance; a sum beyond it is the one
    // where the walk in n-gram order passes the limit.
    int distance = fullDistances[i];
    if (distance > DistanceLimit) distance = fFingerPrintList[i]->Distance(detection.Profile, DistanceLimit);
    detection.Deltas[i] = distance;
    if (distance < best) {
      best = distance;
      detection.Winner = int(i);
    }
  }
  if (detection.Winner >= 0) detection.BestDelta = best;
}

int TLangDetect::CompareNGram() {
  if (fFingerPrintList.empty()) return -1;
  TLangDetection detection;
  detection.Profile = TextKeys();
  detection.Script = FScript;
  Compare(detection);
  for (size_t i = 0; i < fFingerPrintList.size(); ++i) fFingerPrintList[i]->SetDelta(detection.Deltas[i]);
  FBestDelta = detection.BestDelta;
  FWinner = detection.Winner;
  return detection.Winner;
}

TLangDetection TLangDetect::Analyze(QStringView sTxt) const {
  TLangDetection detection;
  if (sTxt.isEmpty()) return detection;
  detection.Empty = false;
  detection.Profile = RankedProfile(sTxt, detection.Letters);
  detection.Script = TextScript(sTxt);
  Compare(detection);
  return detection;
}

const TLanguage* TLangDetect::Adopt(const TLangDetection& detection, QString& NameEn, QString& Encoding) {
  NameEn = UnknownLanguageName.toString();
  Encoding.clear();
  ClearText();
  if (detection.Empty) {
    FVerdict = TLangVerdict::ldvUndecided;
    return nullptr;
  }
  FTextLetters = detection.Letters;
  FScript = detection.Script;
  for (const TRankedNGramKey& entry : detection.Profile)
    fTextNGramList.InsertNew(fTextNGramList.Count(), NGramOfKey(entry.Key), entry.Rank);
  if (detection.Deltas.size() == fFingerPrintList.size()) {
    for (size_t i = 0; i < fFingerPrintList.size(); ++i) fFingerPrintList[i]->SetDelta(detection.Deltas[i]);
    FBestDelta = detection.BestDelta;
    FWinner = detection.Winner;
  }
  FVerdict = JudgeText();
  if (detection.Winner < 0 || size_t(detection.Winner) >= fFingerPrintList.size()) return nullptr;
  const TFingerPrint& fingerPrint = *fFingerPrintList[size_t(detection.Winner)];
  NameEn = fingerPrint.Language();
  Encoding = fingerPrint.Encoding();
  return LanguageOf(fingerPrint);
}

const TLanguage* TLangDetect::LanguageOf(const TFingerPrint& fingerPrint) const {
  qsizetype index = 0;
  return FindNameEn(fingerPrint.Language(), index) ? fList.Items(index) : nullptr;
}

const TLanguage* TLangDetect::DetectLanguage(QStringView sTxt, QString& NameEn, QString& Encoding) {
  return Adopt(Analyze(sTxt), NameEn, Encoding);
}

bool TLangDetect::IsCandidateDelta(int delta) const {
  return FBestDelta < DistanceLimit && qint64(delta) * 100 <= qint64(FBestDelta) * CandidatePercent;
}

bool TLangDetect::IsCandidate(const TLanguage& language) const {
  const QString key = language.NameEn.toLower();
  return std::any_of(fFingerPrintList.begin(), fFingerPrintList.end(), [&](const auto& fingerPrint) {
    return fingerPrint->Language() == key && IsCandidateDelta(fingerPrint->Delta());
  });
}

std::vector<const TLanguage*> TLangDetect::Candidates() const {
  std::vector<const TFingerPrint*> near;
  for (const auto& fingerPrint : fFingerPrintList) {
    if (IsCandidateDelta(fingerPrint->Delta())) near.push_back(fingerPrint.get());
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const TFingerPrint* a, const TFingerPrint* b) { return a->Delta() < b->Delta(); });
  std::vector<const TLanguage*> languages;
  for (const TFingerPrint* fingerPrint : near) {
    qsizetype index = 0;
    if (!FindNameEn(fingerPrint->Language(), index)) continue;
    const TLanguage* language = fList.Items(index);
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) languages.push_back(language);
  }
  return languages;
}

bool TLangDetect::IsCloseRelative(const TLanguage& a, const TLanguage& b) {
  // By ISO 639-3 code, which every one of them has.
  static constexpr std::array<std::pair<QStringView, QStringView>, 7> kRelatives = {{
      {u"spa", u"ast"},
      {u"ces", u"slk"},
      {u"dan", u"nob"},
      {u"cat", u"oci"},
      {u"fra", u"hat"},
      {u"bel", u"ukr"},
      {u"por", u"glg"},
  }};
  const QString& codeA = a.Name[3];
  const QString& codeB = b.Name[3];
  return std::any_of(kRelatives.begin(), kRelatives.end(), [&](const auto& pair) {
    return (pair.first == codeA && pair.second == codeB) || (pair.first == codeB && pair.second == codeA);
  });
}

bool TLangDetect::Agrees(const TLanguage& language) const {
  if (IsCandidate(language)) return true;
  if (FWinner < 0 || size_t(FWinner) >= fFingerPrintList.size() || FBestDelta >= DistanceLimit) return false;
  const TLanguage* best = LanguageOf(*fFingerPrintList[size_t(FWinner)]);
  if (!best || !IsCloseRelative(*best, language)) return false;
  const QString key = language.NameEn.toLower();
  return std::any_of(fFingerPrintList.begin(), fFingerPrintList.end(), [&](const auto& fingerPrint) {
    return fingerPrint->Language() == key && qint64(fingerPrint->Delta()) * 100 <= qint64(FBestDelta) * RelativePercent;
  });
}

TLangVerdict TLangDetect::JudgeText() const {
  if (FTextLetters < MinDecisiveLetters) return TLangVerdict::ldvUndecided;
  if (FBestDelta >= DistanceLimit) return TLangVerdict::ldvUnknown;
  // Many candidates are many fingerprints at about the same distance: most of the text
  // is missing from all of them alike (Han characters with a few Latin words), or it
  // is too short for its n-grams to tell the languages apart.
  if (qsizetype(Candidates().size()) > MaxCandidates) return TLangVerdict::ldvUndecided;
  return TLangVerdict::ldvDecided;
}

}  // namespace shelvix
