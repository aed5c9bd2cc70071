#pragma once
// An installed program run on a small folder: the run's folders below a directory, one
// corpus book in its input, and a settings profile naming them.

#include <QString>

namespace shelvix::test {

// Makes in, out, invalid, warn and trash below dir, copies a valid corpus book into in,
// and answers the path of a profile for `shelvix-cli run --settings` (copy mode, no
// language detection).
QString PrepareInstalledRun(const QString& dir);

}  // namespace shelvix::test
