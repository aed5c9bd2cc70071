#pragma once
// The book editor's per-book state without its window: the description model of the
// current book and the values that the pipeline, the checks, the name builder and the
// editor window share. One instance lives for the whole program.

#include "base/Settings.h"
#include "model/DataWarning.h"
#include "model/FB2FileData.h"
#include "model/Fb2Stat.h"
#include "model/GenreList.h"
#include "text/LangDetect.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace shelvix {

class TNamingScript;
class TRunLog;

class TEditorState {
 public:
  TFB2FileData fb2Data;
  TFb2Stat fb2s;
  TGenreList GenreList;
  TLangDetect LD;
  // The language found by the last detection (or the entry of the book's language).
  const TLanguage* LangAutoDetect = nullptr;
  // Genre replacements chosen in the editor for the rest of the run, as
  // "key=genre" lines (the genre code holds no "="); the key is SessionGenreKey.
  QStringList GenresInSession;
  std::vector<std::unique_ptr<TDataWarning>> WarningList;

  // The processing mode of the run; the editor may change it for the rest of the run.
  TBadNameMode BadNameMode = TBadNameMode::AskWhenSuspicious;
  int AuthorIndex = 0;
  bool BeforeCloseDlg = false;
  bool FileIsInvalid = false;
  bool SerieConfirm = false;
  bool DataConfirm = false;
  bool FileNameConfirm = false;
  bool FileWasEdited = false;
  QString FileNameForEditor;
  QString fb2FileName;
  QString locFName;
  QString locOutDir;
  QString NewFileNameMsg;
  int CurLogLevel = 0;
  QString OriginalFileName;
  // The book as the person knows it: for a book from an archive, the archive and its
  // entry ("books.zip → dir/book.fb2"); empty for a loose book.
  QString DisplayName;

  // External programs and their parameters, handed over by the run driver.
  QString pthReader, pthEditor, pthEditor2, pthCompare;
  QString pthParamReader, pthParamEditor, pthParamEditor2, pthParamCompare;
  QString tmpPath;

  // Where the editor's own log lines go (set by the run driver); none: not logged.
  TRunLog* Log = nullptr;

  // The naming script of the extended rename mode, when one is loaded.
  TNamingScript* NamingScript = nullptr;

  // Set by the pipeline while the editor window shows the book in hand: the node checks
  // (the second pass) run again over the model, and the book's document is validated
  // again without logging (0 valid). Empty outside the window.
  std::function<void()> RecheckNodes;
  std::function<int()> Revalidate;
  // Takes an edited copy of the book as the book in hand (loaded, checked, named); false,
  // with the reason, when the copy is not a usable book: the book in hand stays as it was.
  std::function<bool(const QString& copy, QString& why)> TakeBackCopy;

  // Appends an open warning unless one with the same code, control and tags exists
  // (whatever its state); true when it appended.
  bool AddWarning(const QString& aWarning, int aCode, TWarningControl aCtrl, TFB2TagData* aTagA, TFB2TagData* aTagB);
  // stay_skipped: removes every warning that is not skipped; otherwise removes all.
  void WarningsClear(bool stay_skipped);
  // Rebuilds the open warnings: authors, title and language in different alphabets,
  // and the warning lines of the cover (and, when all pictures are checked, of every
  // image link and picture). `title` is the title as the person sees it; the checks
  // pass the model's. Warnings skipped before stay skipped and are not added again.
  // Answers how many warnings were added.
  int FillCyrMismatch(const QString& title);
  int FillCyrMismatch() { return FillCyrMismatch(fb2Data.BookTitle.NewValue()); }
  // Marks every repeated series name (within the book series, and within the
  // publisher's series) with the duplicate code; names the person kept or changed do
  // not count. True when there is no repeat.
  bool CheckSerirsForDouble();
  // Appends a genre without element to the book, with a match when aMatch is not blank;
  // it counts as kept by the person. Logged as "Добавлен жанр".
  TFB2Genre* AddGenre(const QString& aName, const QString& aMatch);
  // The key of a genre decision of this run for one author: the genre code, ";" and the
  // author's name index, lower-cased.
  static QString SessionGenreKey(const QString& genre, const TFB2AuthorName& author);
  // The genre chosen for the key in this run, empty when none; keys compare ignoring case.
  QString SessionGenre(const QString& key) const;
  // Stores (or replaces) the genre for the key.
  void SetSessionGenre(const QString& key, const QString& genre);
};

}  // namespace shelvix
