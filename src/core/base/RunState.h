#pragma once
// Run-wide values shared by the run driver, the pipeline and the windows.

#include "base/RunCodes.h"

#include <array>

namespace shelvix {

struct TRunState {
  bool StopRequested = false;                 // set by the stop button; every loop of a run looks at it
  // A preview: the run decides every book's fate and target path as it would, but
  // writes, moves, deletes and stores nothing and opens no editor.
  bool Preview = false;
  int AskedCount = 0;                         // books of a preview for which the editor would open
  bool InProcess = false;                     // a run, search, import or export is in progress
  TRunError LastErrorCode = TRunError::None;  // error code of the last file operation
  int ArcCounter = 0;                         // archives opened in this run; names their scratch folders
  int ProcessedCount = 0;                     // books written to an output folder in this run
  // Books of this run per fate (indexed by TBookFate); a book that could not be written
  // counts as skipped, it stays where it was.
  std::array<int, kBookFateCount> BookCounts{};
  int KeptArchiveCount = 0;                   // archives left in place, whole or repacked with what stayed
  int TotalFiles = 0;                         // files found by the counting pass
  int DoneFiles = 0;                          // files handed to the book processor so far
  bool FileChanged = false;                   // the current book must be written back
  TBookFate BookState = TBookFate::Accepted;  // fate of the current book
  bool LanguageOK = true;
  bool PicturesOK = true;
};

extern TRunState RunState;

}  // namespace shelvix
