#pragma once
// The spelling dictionaries: opened on demand per language from "Dic/<code>_*.dic" with
// its ".aff" twin (else from a second folder, the system's dictionaries), a few kept open (the most recently used ones), and the languages
// without a usable dictionary remembered so they are looked for only once.

#include <QSet>
#include <QString>
#include <QStringList>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace shelvix {

// Results of SetCurrentLang.
enum class TDicResult {
  Ready = 0,         // the language's speller is current
  NoDictionary = 2,  // no dictionary could be opened for it
  NoLibrary = 3,     // the spelling library cannot be used
};

class THunspellDicList {
 public:
  // aDicPath ends with "/"; aQueueSize is how many spellers stay open at once. A language
  // without a dictionary in aDicPath is looked for in aFallbackPath (ends with "/"; none
  // when empty), e.g. the system's /usr/share/hunspell/.
  THunspellDicList(QString aDicPath, int aQueueSize, QString aFallbackPath = QString());
  ~THunspellDicList();
  THunspellDicList(const THunspellDicList&) = delete;
  THunspellDicList& operator=(const THunspellDicList&) = delete;

  // Makes lang the current language, opening its dictionary when needed (or taking over
  // the one Prefetch opened).
  bool SetCurrentLang(const QString& lang, TDicResult& rslt);
  // Starts opening the dictionary of lang on a thread of its own, unless it was asked
  // for before: a run knows a book's language from a worker some books before it
  // checks that book. Safe from any thread; everything else belongs to one thread.
  void Prefetch(const QString& lang);
  // The current language's code; empty when none is current.
  QString CurrentLang() const;

  // Whether the current speller accepts the word; false without a current language.
  bool Spell(const QString& aWord) const;
  // Append the speller's suggestions, stems, analyses, or forms of aWord built like
  // aSampleWord; nothing without a current language.
  void Suggest(const QString& aWord, QStringList& aWordList) const;
  void Stem(const QString& aWord, QStringList& aWordList) const;
  void Analyze(const QString& aWord, QStringList& aWordList) const;
  void Generate(const QString& aWord, const QString& aSampleWord, QStringList& aWordList) const;

  void SetQueueSize(int size);
  int QueueSize() const { return FQueueSize; }
  void SetDicPath(const QString& path) { FDicPath = path; }
  QString DicPath() const { return FDicPath; }
  QString FallbackPath() const { return FFallbackPath; }
  // Languages open now, most recently used first; languages found without a dictionary.
  QStringList DicList() const;
  const QStringList& NotFoundDicList() const { return FNotFound; }

 private:
  struct TSpeller;
  TSpeller* Current() const;
  std::unique_ptr<TSpeller> Open(const QString& folder, const QString& lang) const;
  // The dictionary of lang from the own folder, else the fallback one; *folder tells
  // whether either folder exists.
  std::unique_ptr<TSpeller> OpenFromFolders(const QString& lang, bool* folder) const;
  // The dictionary Prefetch opened or is opening for lang; empty when it was not asked.
  std::optional<std::unique_ptr<TSpeller>> TakePrefetched(const QString& lang);
  void Evict();

  QString FDicPath;
  QString FFallbackPath;
  int FQueueSize;
  // The queue of open spellers, most recently used first; the front one is current.
  std::vector<std::unique_ptr<TSpeller>> FQueue;
  bool FHasCurrent = false;
  QStringList FNotFound;
  QStringList FNoLibrary;  // those of FNotFound looked for without the dictionary folder
  // Languages asked for (opened or prefetched), lower case; the dictionaries on their way.
  std::mutex FPrefetchMutex;
  QSet<QString> FAsked;
  std::map<QString, std::future<std::unique_ptr<TSpeller>>> FPrefetched;
};

}  // namespace shelvix
