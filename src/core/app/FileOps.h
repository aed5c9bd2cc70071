#pragma once
// File operations of the pipeline. Every output is complete or absent: it is written to
// an unnamed file in its target folder, synced and only then given its name.

#include <QDateTime>
#include <QString>

namespace shelvix {

// A name not yet present in dir: name itself, or name-without-last-extension + "." + n +
// extension for n = 1, 2, … (a dot that is the name's first character starts no extension).
QString UniqueFileName(const QString& dir, const QString& name);
// The n-th numbered variant of a name as UniqueFileName makes it ("book.fb2", 2 gives
// "book.2.fb2").
QString NumberedFileName(const QString& name, int n);

// Whether two different files (not one file under two names) hold the same bytes.
bool SameFileContent(const QString& a, const QString& b);
// The first of name and its numbered variants in dir, in the order UniqueFileName tries
// them, whose file holds exactly the bytes of file; the search ends at the first free
// variant or at stopAt. Empty when there is none.
QString SameFileAmongVariants(const QString& dir, const QString& name, const QString& file,
                              const QString& stopAt = QString());

// The name without its folder ("/" separated).
QString FileNameOf(const QString& path);
// The folder of a path with its trailing "/".
QString DirectoryOf(const QString& path);

// Copies source to a new file target (which must not exist), keeping its modification
// time as a copy on the book's home system does. False with a message when anything
// failed; no partial target is left.
bool CopyFileSafely(const QString& source, const QString& target, QString* error = nullptr);
// Renames source to the new file target (which must not exist). On failure crossDevice
// tells whether the two lie on different file systems, where a copy has to be made.
bool RenameFile(const QString& source, const QString& target, bool* crossDevice, QString* error = nullptr);
// Deletes a file, making it writable first. True when it is gone.
bool DeleteFileForced(const QString& path);
// Gives the file the modification time.
bool SetFileModificationTime(const QString& path, const QDateTime& time);

}  // namespace shelvix
