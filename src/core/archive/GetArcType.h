#pragma once
// Recognises RAR archives by their signature, also inside self-extracting executables.

#include "archive/ArchiveTypes.h"

#include <QByteArray>
#include <QString>

namespace shelvix {

// True when the bytes begin with the RAR signature 52 61 72 21 ("Rar!"), which both the
// old format and RAR 5 start with.
bool HasRarSignature(const QByteArray& bytes);

// Where a RAR archive starts inside the file: 0 when the file itself starts with the
// signature. For an executable (first bytes "MZ") the candidates are, in this order: the
// offsets that its string resources 1 to 7 give as decimal numbers, the end of the DOS
// image (page count and last-page size of the DOS header), and the end of the last
// section of a PE image, where self-extractors append their payload. -1 when the file
// is shorter than 20 bytes, cannot be read, or no candidate holds the signature.
qint64 FindRarArchiveOffset(const QString& fn);

// artRar when FindRarArchiveOffset finds an archive, else artUnknown.
TFB2MArcType DefineFileArchType(const QString& fn);

}  // namespace shelvix
