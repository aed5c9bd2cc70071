#pragma once
// The command-line program as a user runs it: a copy of shelvix-cli in a program folder
// of its own, started with arguments, its output collected.

#include <QString>
#include <QStringList>

namespace shelvix::test {

struct TCliResult {
  int exitCode = -1;  // -1 when the program crashed or did not end in time
  QStringList out;    // standard output, one element per line
  QString err;        // standard error
};

// Makes folder a program folder (see PrepareProgramFolder) with a copy of the built
// shelvix-cli; answers the copy's path.
QString CopyCliProgram(const QString& folder);

// Runs program with args in workDir and waits at most timeoutMs for it to end.
TCliResult RunCli(const QString& program, const QString& workDir, const QStringList& args, int timeoutMs = 60000);
// The same as another user (user and group `id`, no other groups, no XDG_RUNTIME_DIR of
// ours); the test must run as root. exitCode is -1 when the switch failed.
TCliResult RunCliAs(unsigned id, const QString& program, const QString& workDir, const QStringList& args,
                    int timeoutMs = 60000);

}  // namespace shelvix::test
