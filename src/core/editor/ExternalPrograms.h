#pragma once
// Starting the external programs of the book editor (editors, reader, compare program).

#include <QString>
#include <functional>

namespace shelvix {

// True when the program names an existing file or a command found on the search path.
bool ProgramExists(const QString& program);

// Starts program with the user's parameter text (split like a command line, never given
// to a shell) followed by file, and waits for it to end. While waiting, keepWaiting is
// called about ten times a second (it lets the event loop run) and answers whether to go
// on waiting: a program the person gave up on is asked to end and killed when it does not
// within a few seconds. True when the program ran and ended, or was given up on (the file
// may hold what it saved before).
// The folder of file is the program's working folder.
bool EditAndWait(const QString& program, const QString& file, const QString& parameters,
                 const std::function<bool()>& keepWaiting = {});

// Starts program with the parameter text followed by the files and does not wait; the
// folder of the first file is its working folder. True when it started.
bool StartProgram(const QString& program, const QStringList& files, const QString& parameters);

}  // namespace shelvix
