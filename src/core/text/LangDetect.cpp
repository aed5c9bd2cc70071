#include "text/LangDetect.h"

#include "model/TextFileLines.h"
#include "text/CharClasses.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace shelvix {

namespace {

TNGram4Arr MakeNGram(const char16_t* units, qsizetype length)
{
    TNGram4Arr nGram{};
    std::copy_n(units, std::min<qsizetype>(length, NGramMaxLength), nGram.begin());
    return nGram;
}

// White space, punctuation and decimal digits end a word; everything else belongs to it.
constexpr quint8 kWordSeparatorClasses = ccSpace | ccPunctuation | ccDigit;

// The text of a fingerprint file; see TFingerPrint::LoadFromTable for the rule.
QString DecodeFingerPrintFile(const QByteArray& data, const QString& encoding)
{
    const auto startsWith = [&](QByteArrayView mark) { return data.startsWith(mark); };
    if (startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    if (startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)(data.mid(2));
    if (startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless)(data.mid(2));
    if (encoding == QLatin1String("utf8"))
        return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)(data);
    return FromCp1251(data);
}

bool IsCommentOrEmpty(QStringView line)
{
    return line.isEmpty() || line.startsWith(u'#');
}

bool IsValidStandard(int standard)
{
    return standard >= 1 && standard <= LangStandardCount;
}

// Counts the n-grams of the words of a text, each word marked "_" on both sides, in
// an open-addressing table keyed by NGramKey; a slot with count 0 is free.
class TNGramCounter {
public:
    struct TEntry {
        quint64 Key = 0;
        int Count = 0;
    };

    void CountText(QStringView text)
    {
        Reset(size_t(text.size()));
        const TCharClassTable& classes = CharClassTable();
        const auto isSeparator = [&classes](char16_t unit) { return (classes[unit] & kWordSeparatorClasses) != 0; };
        const char16_t* units = text.utf16();
        const qsizetype size = text.size();
        qsizetype at = 0;
        while (at < size) {
            while (at < size && isSeparator(units[at]))
                ++at;
            const qsizetype start = at;
            while (at < size && !isSeparator(units[at]))
                ++at;
            CountWord(units + start, at - start);
        }
    }

    // The counted n-grams, in no particular order.
    std::vector<TEntry> Entries() const
    {
        std::vector<TEntry> entries;
        entries.reserve(FUsed);
        std::copy_if(FTable.begin(), FTable.end(), std::back_inserter(entries),
            [](const TEntry& entry) { return entry.Count != 0; });
        return entries;
    }

private:
    // A table of about twice the text's size; distinct n-grams are rarely more.
    void Reset(size_t textSize)
    {
        size_t capacity = 256;
        while (capacity < textSize * 2)
            capacity *= 2;
        FTable.assign(capacity, TEntry{});
        FUsed = 0;
    }

    void CountWord(const char16_t* word, qsizetype length)
    {
        FMarked.assign(1, NGramWordMark.unicode());
        FMarked.append(word, size_t(length));
        FMarked.push_back(NGramWordMark.unicode());
        const qsizetype markedLength = qsizetype(FMarked.size());
        for (qsizetype k = 0; k < markedLength; ++k) {
            const qsizetype longest = std::min<qsizetype>(NGramMaxLength, markedLength - k);
            quint64 key = 0;
            for (qsizetype n = 0; n < longest; ++n) {
                key |= quint64(FMarked[size_t(k + n)]) << (16 * (NGramMaxLength - 1 - n));
                CountKey(key);
            }
        }
    }

    void CountKey(quint64 key)
    {
        if (2 * (FUsed + 1) > FTable.size())
            Grow();
        const size_t mask = FTable.size() - 1;
        for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            TEntry& entry = FTable[slot];
            if (entry.Count == 0) {
                entry = {key, 1};
                ++FUsed;
                return;
            }
            if (entry.Key == key) {
                ++entry.Count;
                return;
            }
        }
    }

    void Grow()
    {
        const std::vector<TEntry> old = Entries();
        FTable.assign(FTable.size() * 2, TEntry{});
        const size_t mask = FTable.size() - 1;
        for (const TEntry& entry : old) {
            size_t slot = Hash(entry.Key) & mask;
            while (FTable[slot].Count != 0)
                slot = (slot + 1) & mask;
            FTable[slot] = entry;
        }
    }

    static size_t Hash(quint64 key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32); }

    std::vector<TEntry> FTable;
    size_t FUsed = 0;
    std::u16string FMarked;
};

TNGram4Arr NGramOfKey(quint64 key)
{
    return {char16_t(key >> 48), char16_t(key >> 32), char16_t(key >> 16), char16_t(key)};
}

}  // namespace

TNGram4Arr MakeNGram(QStringView text)
{
    return MakeNGram(text.utf16(), text.size());
}

quint64 NGramKey(const TNGram4Arr& nGram)
{
    return (quint64(nGram[0]) << 48) | (quint64(nGram[1]) << 32) | (quint64(nGram[2]) << 16)
        | quint64(nGram[3]);
}

QString NGramText(const TNGram4Arr& nGram)
{
    const auto end = std::find(nGram.begin(), nGram.end(), char16_t(0));
    return QString::fromUtf16(nGram.data(), end - nGram.begin());
}

// --- TNGramList

int TNGramList::Compare(const TNGramItem* item1, const TNGramItem* item2) const
{
    const quint64 key1 = NGramKey(item1->NGram);
    const quint64 key2 = NGramKey(item2->NGram);
    return key1 < key2 ? -1 : (key1 > key2 ? 1 : 0);
}

bool TNGramList::Find(const TNGram4Arr& nGram, qsizetype& index) const
{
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
        if (middleKey < key)
            low = middle + 1;
        else
            high = middle;
    }
    index = low;
    return false;
}

TNGramItem* TNGramList::InsertNew(qsizetype index, const TNGram4Arr& nGram, int count)
{
    TNGramItem* item = &FStore.emplace_back(TNGramItem{nGram, count});
    Insert(index, item);
    return item;
}

void TNGramList::Clear()
{
    TListSorted<TNGramItem>::Clear();
    FStore.clear();
}

// --- TFingerPrint

TFingerPrint::TFingerPrint(const QString& aLanguage, const QString& aEncoding)
    : fLanguage(aLanguage), fEncoding(aEncoding)
{
}

void TFingerPrint::Clear()
{
    fList.Clear();
    FKeys.clear();
    fDelta = ClearedDelta;
}

bool TFingerPrint::LoadFromTable(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the language fingerprint ") + fileName + QStringLiteral(": ")
                + file.errorString();
        return false;
    }
    LoadFromText(DecodeFingerPrintFile(file.readAll(), fEncoding));
    return true;
}

void TFingerPrint::LoadFromText(QStringView text)
{
    Clear();
    int rank = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        ++rank;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (IsCommentOrEmpty(line))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        AddNGram(MakeNGram(tab < 0 ? line : line.left(tab)), rank);
    }
}

void TFingerPrint::AddNGram(const TNGram4Arr& nGram, int rank)
{
    qsizetype index = 0;
    if (fList.Find(nGram, index))
        return;
    fList.InsertNew(index, nGram, rank);
    FKeys.insert(FKeys.begin() + index, TRankedNGramKey{NGramKey(nGram), rank});
}

bool TFingerPrint::FindNGram(const TNGram4Arr& nGram, qsizetype& index) const
{
    return fList.Find(nGram, index);
}

int TFingerPrint::GetNGramRank(qsizetype index) const
{
    return fList.Items(index)->Count;
}

int TFingerPrint::Distance(const TRankedNGramKeys& text, int limit) const
{
    // Both lists are in n-gram order, so one forward walk through the profile finds
    // every text n-gram.
    auto at = FKeys.begin();
    const auto end = FKeys.end();
    int sum = 0;
    for (auto nGram = text.begin(); nGram != text.end(); ++nGram) {
        while (at != end && at->Key < nGram->Key)
            ++at;
        if (at == end) {
            // The profile holds none of the remaining n-grams: add their penalties up
            // to the first one that takes the sum over the limit.
            const qint64 missing = text.end() - nGram;
            const qint64 upToLimit = sum > limit ? 0 : (limit - sum) / MissingNGramPenalty + 1;
            return sum + int(std::min(missing, upToLimit)) * MissingNGramPenalty;
        }
        sum += at->Key == nGram->Key ? std::abs(nGram->Rank - at->Rank) : MissingNGramPenalty;
        if (sum > limit)
            break;
    }
    return sum;
}

// --- language lists

int TNameEnList::Compare(const TLanguage* item1, const TLanguage* item2) const
{
    const int byName = QString::compare(item1->NameEn, item2->NameEn, Qt::CaseSensitive);
    if (byName != 0)
        return byName;
    return QString::compare(item1->Name[2], item2->Name[2], Qt::CaseSensitive);
}

int TInnerIdList::Compare(const TLanguage* item1, const TLanguage* item2) const
{
    return item1->InnerId < item2->InnerId ? -1 : (item1->InnerId > item2->InnerId ? 1 : 0);
}

const TLanguage* TInnerIdList::FindId(int innerId) const
{
    const auto found = std::partition_point(begin(), end(),
        [innerId](const TLanguage* language) { return language->InnerId < innerId; });
    return found != end() && (*found)->InnerId == innerId ? *found : nullptr;
}

// --- TLangDetect

TLangDetect::TLangDetect() = default;
TLangDetect::~TLangDetect() = default;

void TLangDetect::Clear()
{
    fList.Clear();
    InnerIndex.Clear();
    for (auto& codes : fNameListArray)
        codes.clear();
    FRecords.clear();
    CurId = 0;
    fFingerPrintList.clear();
    ClearText();
}

void TLangDetect::ClearText()
{
    fTextNGramList.Clear();
    for (auto& fingerPrint : fFingerPrintList)
        fingerPrint->SetDelta(ClearedDelta);
}

bool TLangDetect::LoadLangList(const QString& fileName, QString* error)
{
    QStringList lines;
    if (!ReadTextFileLines(fileName, lines, error))
        return false;
    LoadLangLines(lines);
    return true;
}

void TLangDetect::LoadLangLines(const QStringList& lines)
{
    constexpr int kFirstCodeField = 2;
    constexpr int kNumberField = kFirstCodeField + LangStandardCount;
    for (const QString& line : lines) {
        if (IsCommentOrEmpty(QStringView(line).trimmed()))
            continue;
        QStringList fields = line.split(u';');
        for (QString& field : fields)
            field = field.trimmed();
        fields.resize(std::max<qsizetype>(fields.size(), kNumberField + 1));

        std::array<QStringList, LangStandardCount> codes;
        TLangNames mainCodes;
        for (int s = 0; s < LangStandardCount; ++s) {
            for (const QString& code : fields[kFirstCodeField + s].split(u'/', Qt::SkipEmptyParts))
                codes[s].append(code.trimmed());
            if (!codes[s].isEmpty())
                mainCodes[s] = codes[s].takeFirst();
        }
        const TLanguage* language = AddLang(fields[1], fields[0], fields[kNumberField].toInt(), mainCodes);
        for (int s = 0; s < LangStandardCount; ++s) {
            for (const QString& alternative : std::as_const(codes[s]))
                AddAlterName(s + 1, alternative, language);
        }
    }
}

bool TLangDetect::LoadFingerPrints(const QString& dir, const QString& mask, QString* error)
{
    const QStringList names =
        QDir(dir).entryList(QStringList{mask}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString stem = name.section(u'.', 0, 0);
        const qsizetype dash = stem.indexOf(u'-');
        const QString language = dash < 0 ? stem : stem.left(dash);
        const QString encoding = dash < 0 ? QString() : stem.mid(dash + 1);
        auto fingerPrint = std::make_unique<TFingerPrint>(language, encoding);
        if (!fingerPrint->LoadFromTable(dir + name, error))
            return false;
        fFingerPrintList.push_back(std::move(fingerPrint));
    }
    return true;
}

const TLanguage* TLangDetect::AddLang(const QString& aNameRu, const QString& aNameEn, int aCode,
                                      const TLangNames& aName)
{
    auto record = std::make_unique<TLanguage>();
    record->InnerId = CurId++;
    for (int s = 0; s < LangStandardCount; ++s)
        record->Name[s] = aName[s].left(LangCodeLength);
    record->Code = aCode;
    record->NameRu = aNameRu.left(LangNameLength);
    record->NameEn = aNameEn.left(LangNameLength);

    TLanguage* language = FRecords.emplace_back(std::move(record)).get();
    fList.Add(language);
    InnerIndex.Add(language);
    for (int s = 0; s < LangStandardCount; ++s) {
        if (!language->Name[s].isEmpty())
            AddAlterName(s + 1, language->Name[s], language);
    }
    return language;
}

void TLangDetect::AddAlterName(int standard, const QString& name, const TLanguage* Lang)
{
    if (!IsValidStandard(standard) || !Lang || name.isEmpty())
        return;
    auto& codes = fNameListArray[standard - 1];
    const QString key = name.toLower();
    if (!codes.contains(key))
        codes.insert(key, Lang->InnerId);
}

const TLanguage* TLangDetect::FindLang(int standard, const QString& name) const
{
    if (!IsValidStandard(standard))
        return nullptr;
    const auto& codes = fNameListArray[standard - 1];
    const auto found = codes.constFind(name.toLower());
    return found == codes.cend() ? nullptr : InnerIndex.FindId(found.value());
}

bool TLangDetect::FindNameEn(const QString& name, qsizetype& index) const
{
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
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    index = low;
    return false;
}

bool TLangDetect::FindInFigerPrints(int standard, const QString& name) const
{
    const TLanguage* language = FindLang(standard, name);
    return language && HasFingerPrint(*language);
}

bool TLangDetect::HasFingerPrint(const TLanguage& language) const
{
    const QString key = language.NameEn.toLower();
    return std::any_of(fFingerPrintList.begin(), fFingerPrintList.end(),
        [&](const auto& fingerPrint) { return fingerPrint->Language() == key; });
}

void TLangDetect::CreateTextNGram(QStringView sTxt)
{
    ClearText();
    TNGramCounter counter;
    counter.CountText(sTxt);
    std::vector<TNGramCounter::TEntry> ranked = counter.Entries();

    // Most frequent first; equal counts in n-gram order, so the profile of a text
    // is always the same.
    const auto byCount = [](const TNGramCounter::TEntry& a, const TNGramCounter::TEntry& b) {
        return a.Count != b.Count ? a.Count > b.Count : a.Key < b.Key;
    };
    const size_t kept = std::min(ranked.size(), size_t(TextNGramLimit));
    std::partial_sort(ranked.begin(), ranked.begin() + ptrdiff_t(kept), ranked.end(), byCount);
    ranked.resize(kept);
    for (size_t i = 0; i < kept; ++i)
        ranked[i].Count = int(i + 1);

    std::sort(ranked.begin(), ranked.end(),
        [](const TNGramCounter::TEntry& a, const TNGramCounter::TEntry& b) { return a.Key < b.Key; });
    for (const TNGramCounter::TEntry& entry : ranked)
        fTextNGramList.InsertNew(fTextNGramList.Count(), NGramOfKey(entry.Key), entry.Count);
}

int TLangDetect::CompareNGram()
{
    TRankedNGramKeys text;
    text.reserve(size_t(fTextNGramList.Count()));
    for (const TNGramItem* item : fTextNGramList)
        text.push_back({NGramKey(item->NGram), item->Count});

    int best = DistanceLimit;
    int result = -1;
    for (size_t i = 0; i < fFingerPrintList.size(); ++i) {
        TFingerPrint& fingerPrint = *fFingerPrintList[i];
        const int distance = fingerPrint.Distance(text, DistanceLimit);
        fingerPrint.SetDelta(distance);
        if (distance < best) {
            best = distance;
            result = int(i);
        }
    }
    return result;
}

const TLanguage* TLangDetect::DetectLanguage(QStringView sTxt, QString& NameEn, QString& Encoding)
{
    NameEn = UnknownLanguageName.toString();
    Encoding.clear();
    if (sTxt.isEmpty())
        return nullptr;
    CreateTextNGram(sTxt);
    const int winner = CompareNGram();
    if (winner < 0)
        return nullptr;
    const TFingerPrint& fingerPrint = *fFingerPrintList[size_t(winner)];
    NameEn = fingerPrint.Language();
    Encoding = fingerPrint.Encoding();
    qsizetype index = 0;
    return FindNameEn(fingerPrint.Language(), index) ? fList.Items(index) : nullptr;
}

}  // namespace shelvix
