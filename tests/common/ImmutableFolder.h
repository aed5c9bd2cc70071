#pragma once
// A folder made unwritable even for root (the immutable attribute) while the object
// lives; tests run as root, where permission bits stop nothing.

#include <QProcess>
#include <QString>

namespace shelvix::test {

class TImmutableFolder {
 public:
  explicit TImmutableFolder(const QString& folder) : folder_(folder) { ok_ = Chattr(QStringLiteral("+i")); }
  ~TImmutableFolder() {
    if (ok_) Chattr(QStringLiteral("-i"));
  }
  TImmutableFolder(const TImmutableFolder&) = delete;
  TImmutableFolder& operator=(const TImmutableFolder&) = delete;
  // False where the file system or the process cannot set the attribute.
  bool IsSet() const { return ok_; }

 private:
  bool Chattr(const QString& flag) const { return QProcess::execute(QStringLiteral("chattr"), {flag, folder_}) == 0; }
  QString folder_;
  bool ok_ = false;
};

}  // namespace shelvix::test
