#pragma once
// The exit status of the window program and of shelvix-cli, for the scripts that start
// them: 0 only when the work was done.

namespace shelvix {

enum TExitCode {
  kExitOk = 0,
  kExitStartup = 2,     // start-up failed: a folder, the settings file, the log folder, the database
  kExitNotStarted = 3,  // the run did not start: a folder check or a run-start check failed
  kExitClose = 4,       // the settings, the log or the run's report could not be written at the end
  kExitNotDone = 5,     // a reference data command or the engine failed after start-up (a run too)
  kExitRunFailed = 6,   // the run or search failed: the disk full, or no book could be written
  kExitLeftBooks = 7,   // the run completed, but skipped books: left in the input unprocessed
  kExitUsage = 64,      // wrong command line (shelvix-cli)
};

}  // namespace shelvix
