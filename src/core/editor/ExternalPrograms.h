#pragma once
// Starting the external programs of the book editor (editors, reader, compare program).

#include <QString>
#include <functional>

namespace shelvix {

// True when the program names an existing file or a command found on the search path.
bool ProgramExists(const QString& program);

// Starts program with the user's parameter text (split like a command line, never given
// to a shell) followed by file, and waits for it to end; idle is called while waiting.
// True when the program ran and ended.
// The folder of file is the program's working folder.
bool EditAndWait(const QString& program, const QString& file, const QString& parameters,
                 const std::function<void()>& idle = {});

// Starts program with the parameter text followed by the files and does not wait; the
// folder of the first file is its working folder. True when it started.
bool StartProgram(const QString& program, const QStringList& files, const QString& parameters);

}  // namespace shelvix
