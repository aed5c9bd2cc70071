#include "text/LangDetect.h"

#include "model/TextFileLines.h"
#include "text/CharClasses.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace shelvix {

namespace {

// The four code units as one number whose order is the n-gram order.
quint64 NGramKey(const TNGram4Arr& nGram)
{
    return (quint64(nGram[0]) << 48) | (quint64(nGram[1]) << 32) | (quint64(nGram[2]) << 16)
        | quint64(nGram[3]);
}

TNGram4Arr MakeNGram(const char16_t* units, qsizetype length)
{
    TNGram4Arr nGram{};
    std::copy_n(units, std::min<qsizetype>(length, NGramMaxLength), nGram.begin());
    return nGram;
}

// White space, punctuation and decimal digits end a word; everything else belongs to it.
bool IsWordSeparator(char16_t unit)
{
    return (CharClassTable()[unit] & (ccSpace | ccPunctuation | ccDigit)) != 0;
}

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

// Counts the n-grams of the words of a text, each word marked "_" on both sides.
class TNGramCounter {
public:
    explicit TNGramCounter(TNGramList& list) : FList(list) {}

    void CountText(QStringView text)
    {
        const char16_t* units = text.utf16();
        const qsizetype size = text.size();
        qsizetype at = 0;
        while (at < size) {
            while (at < size && IsWordSeparator(units[at]))
                ++at;
            const qsizetype start = at;
            while (at < size && !IsWordSeparator(units[at]))
                ++at;
            CountWord(units + start, at - start);
        }
    }

private:
    void CountWord(const char16_t* word, qsizetype length)
    {
        FMarked.assign(1, NGramWordMark.unicode());
        FMarked.append(word, size_t(length));
        FMarked.push_back(NGramWordMark.unicode());
        const qsizetype markedLength = qsizetype(FMarked.size());
        for (qsizetype k = 0; k < markedLength; ++k) {
            const qsizetype longest = std::min<qsizetype>(NGramMaxLength, markedLength - k);
            for (qsizetype n = 1; n <= longest; ++n)
                CountNGram(MakeNGram(FMarked.data() + k, n));
        }
    }

    void CountNGram(const TNGram4Arr& nGram)
    {
        qsizetype index = 0;
        if (FList.Find(nGram, index))
            ++FList.Items(index)->Count;
        else
            FList.InsertNew(index, nGram, 1);
    }

    TNGramList& FList;
    std::u16string FMarked;
};

}  // namespace

TNGram4Arr MakeNGram(QStringView text)
{
    return MakeNGram(text.utf16(), text.size());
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
    if (!fList.Find(nGram, index))
        fList.InsertNew(index, nGram, rank);
}

bool TFingerPrint::FindNGram(const TNGram4Arr& nGram, qsizetype& index) const
{
    return fList.Find(nGram, index);
}

int TFingerPrint::GetNGramRank(qsizetype index) const
{
    return fList.Items(index)->Count;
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
    TNGramCounter(fTextNGramList).CountText(sTxt);

    // Most frequent first; equal counts stay in n-gram order.
    std::vector<TNGramItem> ranked;
    ranked.reserve(size_t(fTextNGramList.Count()));
    for (const TNGramItem* item : fTextNGramList)
        ranked.push_back(*item);
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const TNGramItem& a, const TNGramItem& b) { return a.Count > b.Count; });
    if (qsizetype(ranked.size()) > TextNGramLimit)
        ranked.resize(size_t(TextNGramLimit));
    for (size_t i = 0; i < ranked.size(); ++i)
        ranked[i].Count = int(i + 1);

    std::sort(ranked.begin(), ranked.end(),
        [](const TNGramItem& a, const TNGramItem& b) { return NGramKey(a.NGram) < NGramKey(b.NGram); });
    fTextNGramList.Clear();
    for (const TNGramItem& item : ranked)
        fTextNGramList.InsertNew(fTextNGramList.Count(), item.NGram, item.Count);
}

int TLangDetect::Distance(const TFingerPrint& fingerPrint) const
{
    // Both lists are in n-gram order, so one forward walk through the fingerprint
    // finds every text n-gram.
    const TNGramList& profile = fingerPrint.NGrams();
    const qsizetype profileCount = profile.Count();
    qsizetype at = 0;
    int sum = 0;
    for (const TNGramItem* item : fTextNGramList) {
        const quint64 key = NGramKey(item->NGram);
        while (at < profileCount && NGramKey(profile.Items(at)->NGram) < key)
            ++at;
        if (at < profileCount && NGramKey(profile.Items(at)->NGram) == key)
            sum += std::abs(item->Count - profile.Items(at)->Count);
        else
            sum += MissingNGramPenalty;
        if (sum > DistanceLimit)
            break;
    }
    return sum;
}

int TLangDetect::CompareNGram()
{
    int best = DistanceLimit;
    int result = -1;
    for (size_t i = 0; i < fFingerPrintList.size(); ++i) {
        TFingerPrint& fingerPrint = *fFingerPrintList[i];
        const int distance = Distance(fingerPrint);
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
