#pragma once
// Where the program keeps its files. A program folder that the user may write to (a
// build, or a folder copied anywhere) holds everything itself. An installed program
// (a folder the user may not write to, e.g. /usr/lib/shelvix) keeps settings, logs, the
// database and its scratch space in the user's XDG data folder instead
// ($XDG_DATA_HOME/shelvix, by default ~/.local/share/shelvix), which the first start
// fills from the installed defaults.

#include <QString>

namespace shelvix {

// A file that the install puts into the program folder: such a folder is never written,
// whoever runs the program (also the superuser, who could write there).
inline constexpr const char* kInstalledMarker = "installed-layout";

// The user's data folder for an installed program, with a trailing "/".
QString UserDataFolder();

// The folder to work in for the program folder programDir (with trailing "/"): programDir
// itself when writable and not installed; else the user's data folder, created and given
// every installed file it lacks (data files copied, so the user may edit the lookup
// lists; executables linked; settings, logs and a database never). Files already there
// are kept. On failure programDir is returned and *error says why.
QString WorkingFolderFor(const QString& programDir, QString* error = nullptr);

}  // namespace shelvix
