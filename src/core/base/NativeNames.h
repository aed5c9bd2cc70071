#pragma once
// File names as the file system has them. Paths are text in the program, and the text
// of a name is its UTF-8 reading. A name that is not valid UTF-8 (Windows-1251 bytes
// from old Windows tools) has no such reading: it is shown decoded from Windows-1251,
// and its real bytes are recorded here, so that every file operation on the shown path
// reaches the real file. Nothing is recorded for valid UTF-8 names.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace shelvix {

// The bytes the file system knows path by: the recorded bytes of the longest recorded
// path that path is or lies below, followed by the UTF-8 of the rest.
QByteArray NativePath(const QString& path);
// Records the real bytes of a shown path (a file or a folder, without trailing "/").
void RegisterNativeName(const QString& path, const QByteArray& native);
// Forgets every recorded name (at the start of a run).
void ForgetNativeNames();

// The text of a file name's bytes: UTF-8 when they are valid UTF-8, else Windows-1251.
QString DecodeFileName(const QByteArray& raw);

// A path as a field of a line of the program's own record files (the run journal, the
// undo record): its real bytes, percent-encoded, so no tab or line break is left.
QByteArray EncodedPathField(const QString& path);
// Such a field back as the program shows the path; a name that is not UTF-8 gets its
// bytes recorded, so file operations on the shown path reach it.
QString DecodedPathField(const QByteArray& field);

// Opens the file at path (its real bytes) for reading into file. False with the system's
// reason in *error.
bool OpenNativeForReading(QFile& file, const QString& path, QString* error = nullptr);

// What the file system says about a path, read once; links are followed unless asked.
class TFileStatus {
 public:
  explicit TFileStatus(const QString& path, bool followLinks = true);
  bool Exists() const { return exists_; }
  bool IsFile() const { return exists_ && isFile_; }
  bool IsDir() const { return exists_ && isDir_; }
  bool IsSymLink() const { return exists_ && isLink_; }
  qint64 Size() const { return size_; }
  // Local time, worked out when asked (the time zone is looked up for it).
  QDateTime Modified() const;

 private:
  bool exists_ = false;
  bool isFile_ = false;
  bool isDir_ = false;
  bool isLink_ = false;
  qint64 size_ = -1;
  qint64 modifiedMs_ = 0;  // milliseconds since the epoch
};

}  // namespace shelvix
