#pragma once
// The folder an archive is extracted into. Folders and files are created relative to an
// open descriptor of that folder, one path component at a time and never through a
// symbolic link, so nothing can be written outside it.

#include "archive/ArchiveSource.h"

#include <QString>
#include <QStringList>

namespace shelvix {

class TExtractFolder {
 public:
  // Opens (and first creates, with its parents) the folder.
  explicit TExtractFolder(const QString& dir);

  bool IsOpen() const { return dir_.IsValid(); }
  QString ErrorMessage() const { return error_; }

  // Creates the folders of a checked relative path (see SplitSafeArchivePath).
  bool MakeDirectories(const QStringList& components, QString* error);
  // Creates the file, or empties an existing one, creating its folders first. An
  // existing symbolic link, folder or other non-file in the way is an error.
  TUniqueFd CreateFile(const QStringList& components, QString* error);
  // Removes a file written in part.
  void RemoveFile(const QStringList& components);

 private:
  // Descriptor of the folder that holds the last component; creates the folders on the
  // way when create is true.
  TUniqueFd OpenParent(const QStringList& components, bool create, QString* error);

  TUniqueFd dir_;
  QString error_;
};

}  // namespace shelvix
