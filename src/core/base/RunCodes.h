#pragma once
// The fates of books and the error codes of a run, as the pipeline, the archive step,
// the checks and the run driver pass them on.

#include <cstddef>

namespace shelvix {

// The fate of a book: the folder it is written to. The values index BookCounts.
enum class TBookFate {
  Accepted = 0,       // the output folder
  Invalid = 1,        // the folder for invalid books
  Skipped = 2,        // not processed, it stays where it was
  Suspicious = 3,     // the folder for suspicious books
  Trash = 4,          // the trash folder
  OtherLanguage = 5,  // the folder for books in languages not processed
};
inline constexpr std::size_t kBookFateCount = 6;

// The error code of the last file operation of a run, as the pipeline, the archive
// step and the run driver pass it on. Positive values are the archive reader's and
// writer's failure codes (TArchiveFailure::Code), taken over with ArchiveError.
enum class TRunError {
  None = 0,
  ZipExists = -1,             // the ZIP to write exists already
  UnpackFailed = -2,          // the archive could not be unpacked
  ArchiveIncomplete = -3,     // not every file inside the archive was processed
  ZipFolderFailed = -5,       // the folder of a ZIP to write could not be created
  BookSkipped = -6,           // a book was not processed
  ZipFailed = -10,            // the written ZIP is missing or empty
  NotDeleted = -13,           // an input file could not be deleted
  UnpackedFileMissing = -14,  // a file the archive listed is not in its scratch folder
  NotABook = -23,             // a file that is neither a book nor an archive
  NotWritten = -24,           // a book could not be written
};
inline TRunError ArchiveError(int code) { return static_cast<TRunError>(code); }

}  // namespace shelvix
