#pragma once
// Where the program keeps its files. A program folder that the user may write to (a
// build, or a folder copied anywhere) holds everything itself. An installed program
// (a folder the user may not write to, e.g. /usr/lib/shelvix, its read-only data in
// /usr/share/shelvix) works in the user's XDG data folder instead ($XDG_DATA_HOME/shelvix,
// by default ~/.local/share/shelvix), which every start brings in line with the install:
//
// - read-only data (schemas, SQL scripts, language models, the genre list, readme and
//   history) and the executables are symbolic links to the installed files, so a new
//   version is read as soon as it is installed;
// - the files the person may edit (the naming scripts, the lookup lists) are copies; the
//   manifest kInstalledCopiesManifest records the digest of the installed file each copy
//   was made from, so a copy nobody changed follows a changed install, and a copy the
//   person changed is kept, the new installed version put beside it as "<name>.new";
// - settings, logs, the database and scratch space are the program's own and never come
//   from the install.
//
// The refresh itself is base/UserFolder.h (it needs the safe file operations of base);
// the rest of the program finds every file relative to the folder it returns.

#include <QString>
#include <QStringList>

namespace shelvix {

// A file that the install puts into the program folder: such a folder is never written,
// whoever runs the program (also the superuser, who could write there).
inline constexpr const char* kInstalledMarker = "installed-layout";
// The manifest of the copies in the user's data folder: "<sha256>  <relative path>" lines.
inline constexpr const char* kInstalledCopiesManifest = "installed-copies.txt";
// The folder of the system's Hunspell dictionaries, used when the working folder has no
// Dic/ of its own (and for languages it lacks).
inline constexpr const char* kSystemDictionaryFolder = "/usr/share/hunspell/";

// The user's data folder for an installed program, with a trailing "/".
QString UserDataFolder();

// The folder of the installed read-only data of the program folder programDir (both with
// trailing "/"): <prefix>/share/shelvix/ for a program in <prefix>/lib/shelvix/ when that
// folder exists, else programDir itself (data beside the binaries).
QString InstalledDataFolder(const QString& programDir);

// Whether the installed file at the relative path (with "/" separators) is one the person
// may edit, and therefore copied rather than linked.
bool IsEditableDataFile(const QString& relativePath);

// Whether programDir (trailing "/") is an installed program folder, which is never
// written: it holds the marker, or the user may not write to it.
bool IsInstalledProgramFolder(const QString& programDir);

}  // namespace shelvix
