#pragma once
// Names of archive items: decoding the stored bytes, checking that a stored path stays
// inside the extraction folder, and the character replacement that makes a name usable.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace shelvix {

// Text of an item name as the archive library hands it over. Names that the format marks
// as Unicode (ZIP's UTF-8 flag, RAR's Unicode names, every RAR 5 and 7-Zip name) arrive as
// UTF-8. Names without that mark are the bytes the archiver wrote: old Windows archivers
// used the DOS code page CP866, so bytes that are not valid UTF-8 are read as CP866.
QString DecodeArchiveName(const QByteArray& raw);

// A stored path in one spelling, without judging it: trailing NUL characters removed, "\"
// read as "/", empty and "." components dropped; a leading "/" is kept, so that the check
// below still sees an absolute path.
QString NormalizeArchivePath(const QString& name);

// The folders and file name of a stored path, checked so that the path cannot leave the
// folder it is extracted into. "\" counts as a separator like "/"; empty and "."
// components are dropped; trailing NUL characters are removed. Rejected, with the reason
// in *why: an empty path, an absolute path, a drive ("C:") in front, a ".." component,
// a component longer than kMaxNameBytes in UTF-8, a NUL character inside.
bool SplitSafeArchivePath(const QString& name, QStringList* components, QString* why = nullptr);

// The longest folder or file name the file system takes, in bytes of UTF-8.
inline constexpr int kMaxNameBytes = 255;

// Whether a folder or file name of the stored path ("/" or "\" between them) is longer
// than kMaxNameBytes: such an item cannot be written under its name.
bool HasOverlongName(const QString& path);

// The path with every folder or file name longer than kMaxNameBytes shortened, "/" between
// them: the name is cut at a character boundary and keeps its extension (up to 16 bytes,
// ".fb2"), leaving room for the number a repeated name gets. Other names stay as they are.
QString ShortenOverlongNames(const QString& path);

// The name with the characters that file names on the program's home system cannot hold
// replaced: "?", ":", "*", "|", ">", "<" by "_", a double quote by an apostrophe.
QString ReplaceUnsafeNameChars(const QString& name);

}  // namespace shelvix
