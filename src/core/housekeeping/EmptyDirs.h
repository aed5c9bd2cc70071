#pragma once
// Deleting empty folders (the menu item "Удалить пустые папки" and shelvix-cli
// clean-empty-dirs): removes every folder below a chosen folder that holds no file, at
// any depth. The chosen folder itself stays. Symbolic links are never followed: a link
// counts as something the folder holds. Folders are reached through open handles
// (openat with O_NOFOLLOW), and a folder is removed with rmdir, which the system
// refuses for a folder that is not empty, so nothing that holds a file can go.

#include <QString>
#include <QStringList>
#include <functional>

namespace shelvix {

class TEmptyDirCleaner {
 public:
  // protectedDir: a folder never entered nor removed (the program folder); may be empty.
  // processMessages is called after every entry (the stop button); stopRequested is
  // asked after every entry, a true answer ends the work.
  explicit TEmptyDirCleaner(QString protectedDir = QString());

  std::function<void()> processMessages;
  std::function<bool()> stopRequested;
  // Called for every folder that could not be read or removed, with the reason.
  std::function<void(const QString&)> onProblem;

  // Removes the empty folders below dir (DeleteEmptyDirs); answers whether dir is empty
  // afterwards. False with a problem when dir is no folder (a link to one counts as none).
  bool DeleteEmptyDirs(const QString& dir);
  int DeletedCount() const { return deleted_; }
  bool Stopped() const { return stopped_; }

 private:
  bool Clean(int fd, const QString& path);
  bool Stop();
  void Problem(const QString& text);

  QString protected_;
  unsigned long long protectedDev_ = 0, protectedIno_ = 0;
  bool hasProtected_ = false;
  int deleted_ = 0;
  bool stopped_ = false;
};

// The status text after the deletion: "Удаление прервано. " when stopped, then
// "Удалено папок: " and the count.
QString EmptyDirsResultText(bool stopped, int deleted);

}  // namespace shelvix
