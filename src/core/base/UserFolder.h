#pragma once
// The user's data folder of an installed program, brought in line with the install at
// every start (the layout is described in install/DataFolder.h and docs/install.md).

#include "install/DataFolder.h"

#include <QString>
#include <QStringList>

namespace shelvix {

// What a refresh of the user's folder did: notes for the person (a kept edited copy, an
// old copy set aside, an old dictionary copy removed) and what failed, in Russian, one
// line each.
struct TFolderRefresh {
  QStringList Notes;
  QStringList Errors;
};

// Brings userDir (trailing "/") in line with the installed files of programDir and
// dataDir (trailing "/"; the same folder when the data lie beside the binaries):
// - a read-only file becomes a symbolic link to the installed one; a plain copy left by
//   an earlier version is replaced by the link (set aside as "<name>.old" when its bytes
//   differ from the installed file's); a link of ours whose target is gone is removed;
// - an editable file (IsEditableDataFile) is copied, its installed digest recorded in the
//   manifest kInstalledCopiesManifest; a copy still holding the recorded bytes follows a
//   changed install; a copy the person changed is kept and the new installed version is
//   put beside it as "<name>.new"; a copy without a record that equals the installed file
//   is adopted;
// - without a Dic/ in the install, a Dic/ left in userDir by an earlier version loses the
//   files that are byte-identical to those of systemDicDir, and goes when then empty.
// Settings, logs, the database and scratch space are never touched. False only when the
// folder itself cannot be made; a file that fails is named in result->Errors and the
// others are still done. Every replacement is complete or not made.
bool RefreshUserFolder(const QString& programDir, const QString& dataDir, const QString& userDir,
                       const QString& systemDicDir, TFolderRefresh* result);

// The folder to work in for the program folder programDir (with trailing "/"): programDir
// itself when it is no installed folder (IsInstalledProgramFolder); else the user's data
// folder, refreshed by RefreshUserFolder. When that folder cannot be made programDir is
// returned and result->Errors says why.
QString WorkingFolderFor(const QString& programDir, TFolderRefresh* result = nullptr);

}  // namespace shelvix
