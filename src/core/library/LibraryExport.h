#pragma once
// The library export: every valid book below a folder, loose or inside archives, packed
// into new archives of at most N books with an INPX catalogue beside them, so that
// programs that browse large FB2 collections open the folder as a collection. A later
// export appends the books that are new in new archives, marks the books that are gone
// as deleted and leaves every archive written before as it is (docs/library-export.md).
//
// Nothing below the exported folder is changed. The archives, the state and the
// catalogue appear complete or not at all; an export killed at any moment leaves the
// catalogue before it valid.

#include "base/UserInterface.h"
#include "library/LibraryState.h"

#include <QString>
#include <functional>
#include <memory>

namespace shelvix {

struct TLibraryExportOptions {
  QString SourceDir;   // the folder of the books
  QString LibraryDir;  // where archives, catalogue and state go (made when missing)
  // The collection's name; empty: the name it had, or the library folder's name.
  QString Name;
  int BooksPerArchive = 1000;
  QString SchemaFile;  // the program's FictionBook.xsd
  int Threads = 0;     // threads checking books ahead; 0: one per core
};

enum class TLibraryExportOutcome {
  Done,        // the catalogue is written (or was already up to date)
  NotStarted,  // a folder, the schema or the state refused the export; nothing written
  Failed,      // writing failed; the earlier catalogue stays as it was
  Stopped,     // stopped on request; the earlier catalogue stays as it was
};

struct TLibraryExportCounts {
  int Added = 0;     // books new in the catalogue
  int Deleted = 0;   // books gone from the folder, marked deleted now
  int Restored = 0;  // books marked deleted that are back
  int Skipped = 0;   // books (or archives) not exported: unreadable or not valid
  int Present = 0;   // books of the catalogue not deleted
  int Archives = 0;  // archives written
};

class TLibraryExport {
 public:
  using LineHook = std::function<void(TMessageKind kind, const QString& line)>;
  // Called after each file of the folder: done of total files (also lets a window breathe).
  using ProgressHook = std::function<void(int done, int total)>;

  explicit TLibraryExport(TLibraryExportOptions options);
  ~TLibraryExport();
  TLibraryExport(const TLibraryExport&) = delete;
  TLibraryExport& operator=(const TLibraryExport&) = delete;

  void SetLineHook(LineHook hook) { line_ = std::move(hook); }
  void SetProgressHook(ProgressHook hook) { progress_ = std::move(hook); }
  void SetStopRequest(std::function<bool()> stop) { stop_ = std::move(stop); }

  TLibraryExportOutcome Run();
  const TLibraryExportCounts& Counts() const { return counts_; }
  // The catalogue's path once the export started.
  QString CatalogueFile() const;

 private:
  struct TJob;
  struct TWalk;

  bool Prepare();
  bool PrepareState();
  void RemoveLeftovers();
  bool Walk();
  bool Consume(TJob job);
  void MarkGone(bool walkComplete);
  TLibraryExportOutcome Commit();
  TLibraryExportOutcome Fail(const QString& why);
  bool StopRequested() const { return stop_ && stop_(); }
  void Say(TMessageKind kind, const QString& line) const;

  TLibraryExportOptions o_;
  LineHook line_;
  ProgressHook progress_;
  std::function<bool()> stop_;
  TLibraryExportCounts counts_;
  TLibraryState state_;
  bool stateChanged_ = false;
  std::unique_ptr<TWalk> walk_;
};

}  // namespace shelvix
