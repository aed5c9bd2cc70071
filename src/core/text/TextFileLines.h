#pragma once
// Reads a plain text file of the program's folder as lines.

#include <QString>
#include <QStringList>

namespace shelvix {

// The lines of a text file. A byte-order mark chooses the encoding (UTF-8, UTF-16,
// UTF-32); without one the file is read as UTF-8 when it is valid UTF-8 and as
// Windows-1251 otherwise. Line ends may be LF, CR LF or CR. Returns false, with a
// message naming the file, when it cannot be read.
bool ReadTextFileLines(const QString& fileName, QStringList& lines, QString* error = nullptr);

}  // namespace shelvix
