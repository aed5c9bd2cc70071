#include "text/HunspellDicList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <hunspell/hunspell.hxx>

namespace shelvix {

namespace {

// A dictionary file starts with the approximate number of its words; one that does not
// (empty, truncated, something else) would give a speller that knows nothing.
bool LooksLikeDictionary(const QString& dic) {
  QFile f(dic);
  if (!f.open(QIODevice::ReadOnly)) return false;
  bool ok = false;
  QByteArray first = f.readLine(64);
  if (first.startsWith("\xEF\xBB\xBF")) first.remove(0, 3);
  const long long count = first.trimmed().toLongLong(&ok);
  return ok && count > 0;
}

// The spelling library keeps a table shared by all its spellers, counted without a lock
// as spellers are made and destroyed: spellers are made and destroyed one at a time.
std::mutex& SpellerLifetimeMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// One open dictionary with the text conversions of its encoding.
struct THunspellDicList::TSpeller {
  QString lang;
  std::unique_ptr<Hunspell> speller;
  bool utf8 = true;
  QString encoding;
  // Answers already given: the words of titles and names repeat from book to book, and
  // a word the dictionary does not know costs the speller the most. Bounded.
  mutable QHash<QString, bool> answers;
  static constexpr qsizetype kMaxAnswers = 50000;

  TSpeller() = default;
  TSpeller(const TSpeller&) = delete;
  TSpeller& operator=(const TSpeller&) = delete;
  ~TSpeller() {
    const std::lock_guard lock(SpellerLifetimeMutex());
    speller.reset();
  }

  bool Spell(const QString& word) const {
    if (const auto it = answers.constFind(word); it != answers.constEnd()) return *it;
    if (answers.size() >= kMaxAnswers) answers.clear();
    const bool known = speller->spell(Encode(word));
    answers.insert(word, known);
    return known;
  }

  std::string Encode(const QString& text) const {
    if (utf8) return text.toStdString();
    QStringEncoder encoder(encoding.toLatin1().constData());
    const QByteArray bytes = encoder(text);
    return bytes.toStdString();
  }
  QString Decode(const std::string& text) const {
    if (utf8) return QString::fromStdString(text);
    QStringDecoder decoder(encoding.toLatin1().constData());
    return decoder(QByteArray::fromStdString(text));
  }
  void Append(const std::vector<std::string>& words, QStringList& list) const {
    for (const std::string& w : words) list.append(Decode(w));
  }
};

THunspellDicList::THunspellDicList(QString aDicPath, int aQueueSize, QString aFallbackPath)
    : FDicPath(std::move(aDicPath)), FFallbackPath(std::move(aFallbackPath)), FQueueSize(std::max(1, aQueueSize)) {}

THunspellDicList::~THunspellDicList() {
  // A dictionary still being opened is waited for: its thread reads this object.
  for (auto& [lang, pending] : FPrefetched)
    if (pending.valid()) pending.wait();
}

THunspellDicList::TSpeller* THunspellDicList::Current() const {
  return FHasCurrent && !FQueue.empty() ? FQueue.front().get() : nullptr;
}

QString THunspellDicList::CurrentLang() const { return Current() ? Current()->lang : QString(); }

QStringList THunspellDicList::DicList() const {
  QStringList langs;
  for (const auto& s : FQueue) langs.append(s->lang);
  return langs;
}

void THunspellDicList::SetQueueSize(int size) {
  FQueueSize = std::max(1, size);
  while (static_cast<int>(FQueue.size()) > FQueueSize) Evict();
}

void THunspellDicList::Evict() {
  if (FQueue.empty()) return;
  FQueue.pop_back();
  if (FQueue.empty()) FHasCurrent = false;
}

std::unique_ptr<THunspellDicList::TSpeller> THunspellDicList::Open(const QString& folder, const QString& lang) const {
  QDir dir(folder);
  QStringList files = dir.entryList({lang + QStringLiteral("_*.dic")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QString& name : files) {
    const QString dic = dir.filePath(name);
    const QString aff = dic.chopped(4) + QStringLiteral(".aff");
    if (!QFileInfo(aff).isFile() || !LooksLikeDictionary(dic)) continue;
    auto s = std::make_unique<TSpeller>();
    s->lang = lang;
    try {
      const std::lock_guard lock(SpellerLifetimeMutex());
      s->speller = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    } catch (const std::exception&) {
      continue;  // a pair that cannot be read is skipped
    }
    const QString encoding = QString::fromStdString(s->speller->get_dict_encoding()).trimmed();
    s->utf8 = encoding.isEmpty() || encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    s->encoding = encoding;
    if (!s->utf8 && !QStringEncoder(encoding.toLatin1().constData()).isValid()) continue;
    return s;
  }
  return nullptr;
}

std::unique_ptr<THunspellDicList::TSpeller> THunspellDicList::OpenFromFolders(const QString& lang, bool* folder) const {
  // Without a dictionary folder the spelling library has nothing to work with. The own
  // folder comes first, so a dictionary put there wins over the system's.
  const bool own = QFileInfo(FDicPath).isDir();
  const bool fallback = !FFallbackPath.isEmpty() && QFileInfo(FFallbackPath).isDir();
  *folder = own || fallback;
  std::unique_ptr<TSpeller> speller = own ? Open(FDicPath, lang) : nullptr;
  if (!speller && fallback) speller = Open(FFallbackPath, lang);
  return speller;
}

void THunspellDicList::Prefetch(const QString& lang) {
  const QString key = lang.trimmed().toLower();
  if (key.isEmpty()) return;
  const std::lock_guard lock(FPrefetchMutex);
  if (FAsked.contains(key)) return;
  FAsked.insert(key);
  FPrefetched.emplace(key, std::async(std::launch::async, [this, key] {
                        bool folder = false;
                        return OpenFromFolders(key, &folder);
                      }));
}

std::optional<std::unique_ptr<THunspellDicList::TSpeller>> THunspellDicList::TakePrefetched(const QString& lang) {
  std::future<std::unique_ptr<TSpeller>> pending;
  {
    const std::lock_guard lock(FPrefetchMutex);
    const QString key = lang.toLower();
    FAsked.insert(key);
    const auto it = FPrefetched.find(key);
    if (it == FPrefetched.end()) return std::nullopt;
    pending = std::move(it->second);
    FPrefetched.erase(it);
  }
  return pending.get();
}

bool THunspellDicList::SetCurrentLang(const QString& lang, TDicResult& rslt) {
  rslt = TDicResult::Ready;
  if (const TSpeller* current = Current(); current && current->lang.compare(lang, Qt::CaseInsensitive) == 0)
    return true;
  for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
    if ((*it)->lang.compare(lang, Qt::CaseInsensitive) != 0) continue;
    std::rotate(FQueue.begin(), it, it + 1);  // to the front: the most recently used
    FHasCurrent = true;
    return true;
  }
  // After a failure no language is current: nothing is checked with the wrong speller.
  FHasCurrent = false;
  if (FNotFound.contains(lang, Qt::CaseInsensitive)) {
    // The same answer as the first time: without the folder every book hears of it.
    rslt = FNoLibrary.contains(lang, Qt::CaseInsensitive) ? TDicResult::NoLibrary : TDicResult::NoDictionary;
    return false;
  }
  bool folder = false;
  std::optional<std::unique_ptr<TSpeller>> prefetched = TakePrefetched(lang);
  std::unique_ptr<TSpeller> speller;
  if (prefetched && *prefetched) {
    speller = std::move(*prefetched);
    speller->lang = lang;  // as the run names it
  } else {
    speller = OpenFromFolders(lang, &folder);
  }
  if (!speller) {
    FNotFound.append(lang);
    FNotFound.sort();
    if (!folder) FNoLibrary.append(lang);
    rslt = folder ? TDicResult::NoDictionary : TDicResult::NoLibrary;
    return false;
  }
  if (static_cast<int>(FQueue.size()) >= FQueueSize) Evict();
  FQueue.insert(FQueue.begin(), std::move(speller));
  FHasCurrent = true;
  return true;
}

bool THunspellDicList::Spell(const QString& aWord) const {
  const TSpeller* s = Current();
  return s && !aWord.isEmpty() && s->Spell(aWord);
}

void THunspellDicList::Suggest(const QString& aWord, QStringList& aWordList) const {
  if (const TSpeller* s = Current()) s->Append(s->speller->suggest(s->Encode(aWord)), aWordList);
}

void THunspellDicList::Stem(const QString& aWord, QStringList& aWordList) const {
  if (const TSpeller* s = Current()) s->Append(s->speller->stem(s->Encode(aWord)), aWordList);
}

void THunspellDicList::Analyze(const QString& aWord, QStringList& aWordList) const {
  if (const TSpeller* s = Current()) s->Append(s->speller->analyze(s->Encode(aWord)), aWordList);
}

void THunspellDicList::Generate(const QString& aWord, const QString& aSampleWord, QStringList& aWordList) const {
  if (const TSpeller* s = Current())
    s->Append(s->speller->generate(s->Encode(aWord), s->Encode(aSampleWord)), aWordList);
}

}  // namespace shelvix
