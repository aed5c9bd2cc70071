#pragma once
// File operations of the pipeline. Every output is complete or absent: it is written to
// an unnamed file in its target folder, synced and only then given its name.

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace shelvix {

// A name not yet present in dir: name itself, or name-without-last-extension + "." + n +
// extension for n = 1, 2, … (a dot that is the name's first character starts no extension).
QString UniqueFileName(const QString& dir, const QString& name);
// The same over another notion of a name being taken.
QString UniqueFileName(const QString& name, const std::function<bool(const QString&)>& taken);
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
// failed; no partial target is left. The copy is synced before it gets its name unless
// `durable` is false: for a copy whose source stays, which a crash cannot lose.
bool CopyFileSafely(const QString& source, const QString& target, QString* error = nullptr, bool durable = true);
// Renames source to the new file target (which must not exist). On failure crossDevice
// tells whether the two lie on different file systems, where a copy has to be made.
bool RenameFile(const QString& source, const QString& target, bool* crossDevice, QString* error = nullptr);
// Why an existing path is not a regular file (links followed): a pipe, a device, a
// folder, a link that leads nowhere or round in a loop. Empty for a regular file and
// for a path where nothing is. Nothing is opened, so a pipe does not block.
QString WhyNotRegularFile(const QString& path);
// Why a path is no file a book can be read from (a pipe, a link that leads nowhere or
// round in a loop, a device, a file that cannot be opened); empty for a readable
// regular file. Nothing is read, so a pipe does not block.
QString WhyNotReadableFile(const QString& path);
// What a file is at one moment: which file (device, inode), its size, and the times of
// its last change of data and of state. A file rewritten in place, replaced or grown
// since shows another version.
struct TFileVersion {
  quint64 Device = 0;
  quint64 Inode = 0;
  qint64 Size = -1;
  qint64 ModifiedNs = 0;
  qint64 ChangedNs = 0;
  bool Valid() const { return Size >= 0; }
  friend bool operator==(const TFileVersion&, const TFileVersion&) = default;
};
// The version of the file at path (links followed); invalid when there is none.
TFileVersion FileVersionOf(const QString& path);

// Deletes a file, making it writable first. True when it is gone.
bool DeleteFileForced(const QString& path);
// Gives the file the modification time.
bool SetFileModificationTime(const QString& path, const QDateTime& time);

// One entry of a folder listing.
struct TFolderEntry {
  enum TKind { File, Folder, LinkedFolder };
  QString Name;
  TKind Kind = File;
};
// The entries of a folder ("." and ".." aside) in the order the file system lists them.
// A name that is not valid UTF-8 is decoded from Windows-1251 (numbered like a second
// file of one name when that text is taken in the folder) and its bytes are recorded
// (RegisterNativeName). False when the folder cannot be listed.
bool ListFolder(const QString& dir, QList<TFolderEntry>* entries);

// Empties a directory: files and links are deleted (links themselves, never what they
// point at), subfolders emptied and removed. Works relative to open directory handles,
// so trees deeper than the system's path limit go too. Stops at the first entry that
// cannot be deleted; *error then says which one and why. True when all went (also when
// the directory does not exist).
bool ClearDirectory(const QString& dir, QString* error = nullptr);

}  // namespace shelvix
