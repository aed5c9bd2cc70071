#pragma once
// An installed program run on a small folder: the run's folders below a directory, one
// corpus book in its input, and a settings profile naming them.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace shelvix::test {

// Makes in, out, invalid, warn and trash below dir, copies a valid corpus book into in,
// and answers the path of a profile for `shelvix-cli run --settings` (copy mode, no
// language detection).
QString PrepareInstalledRun(const QString& dir);

struct TRun {
  int exitCode = -1;  // -1 when the program crashed or did not end within five minutes
  QString out;        // standard output and error, merged
};

// Runs a program (the installed one, or a packaging tool) with an argument list and, when
// given, its own environment.
TRun Start(const QString& program, const QStringList& args, const QProcessEnvironment& env = {});

}  // namespace shelvix::test
