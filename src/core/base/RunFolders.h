#pragma once
// The folders a run reads and writes, checked against the program's own folders: a run
// never reads from, writes into or walks across a scratch folder that the program empties,
// and never walks into the folders it writes.

#include "base/Settings.h"
#include "base/UserInterface.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace shelvix {

// One folder option that takes part in a run, with the control that shows it.
struct TRunFolder {
  QString path;
  TMainTab tab;
  const char* control;
};

// The folders of a run with these settings: input, outputs of every fate, and the backup
// and other-language folders when their options are on. Unset folders ("/") are left out.
std::vector<TRunFolder> RunFolders(const TMySettings& s);
// Every folder option that is set, used or not.
QStringList AllFolderOptions(const TMySettings& s);

// The folders a run places books in, one per fate the run has: output, suspicious,
// trash, invalid (with the schema check), other languages (when on). A folder named by
// several options comes once, with the first of them.
std::vector<TRunFolder> BookOutputFolders(const TMySettings& s);
// Why this process cannot create files in a folder, as a message for the person naming
// the folder; empty when it can. Beyond the permission bits (which do not stop root)
// it finds a read-only file system and the immutable attribute.
QString WhyFolderNotWritable(const QString& dir);

// The absolute form of a folder, with links resolved where it exists, ending with "/".
QString ResolvedFolder(const QString& dir);
// Whether inner is outer or lies below it (both resolved).
bool IsSameOrInside(const QString& inner, const QString& outer);

// Why a folder may not take part in a run, as a message for the person; empty when it
// may. A run folder must not be the program folder, lie inside one of the scratch
// folders, or contain one of them.
QString ScratchFolderConflict(const QString& folder, const QString& programDir, const QStringList& scratchDirs);

// The output folders of a run that lie strictly inside its input folder (resolved): the
// walk does not enter them, so books the run has placed are not met again.
QStringList OutputFoldersInsideInput(const TMySettings& s);

// A folder that exists, is a real folder (not a link) and belongs to this user alone.
bool IsOwnPrivateFolder(const QString& dir);

// A short key that tells program folders apart (a hash of the resolved path).
QString ProgramFolderKey(const QString& programDir);

// The book editor's scratch folder of this user and this program folder, below the
// system temporary folder: created with access for the user alone. Another user's or a
// linked folder of that name is never used; a fresh private folder takes its place.
QString PrivateEditorScratchFolder(const QString& programDir);

}  // namespace shelvix
