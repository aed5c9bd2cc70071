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
#include <memory>
#include <vector>

class QObject;

namespace shelvix {

class TNamingScript;

class TEditorState {
 public:
  TFB2FileData fb2Data;
  TFb2Stat fb2s;
  TGenreList GenreList;
  TLangDetect LD;
  // The language found by the last detection (or the entry of the book's language).
  const TLanguage* LangAutoDetect = nullptr;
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

  // External programs and their parameters, handed over by the run driver.
  QString pthReader, pthEditor, pthEditor2, pthCompare;
  QString pthParamReader, pthParamEditor, pthParamEditor2, pthParamCompare;
  QString tmpPath;

  // The naming script of the extended rename mode, when one is loaded.
  TNamingScript* NamingScript = nullptr;

  // Appends an open warning unless one with the same code, control and tags exists
  // (whatever its state); true when it appended.
  bool AddWarning(const QString& aWarning, int aCode, QObject* aCtrl, TFB2TagData* aTagA, TFB2TagData* aTagB);
  // stay_skipped: removes every warning that is not skipped; otherwise removes all.
  void WarningsClear(bool stay_skipped);

  // The new relative file name of the current book from the rename mask.
  QString GetFb2FileName(bool& SuspName);
};

}  // namespace shelvix
