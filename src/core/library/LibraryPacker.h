#pragma once
// Packs the books of a library export into new archives of at most N books each: entry
// "<LibId>.fb2", the archive named by the LibId range it holds ("fb2-000001-001000.zip").
// An archive appears complete and on disk or not at all; archives are never changed
// once written.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace shelvix {

class TZipWriter;

// The archive name for a LibId range.
QString LibraryArchiveName(qint64 firstLibId, qint64 lastLibId);
// Whether name is such an archive name; *firstLibId gets the start of its range.
bool IsLibraryArchiveName(const QString& name, qint64* firstLibId = nullptr);

class TLibraryPacker {
 public:
  // folder with a trailing "/".
  TLibraryPacker(const QString& folder, int booksPerArchive);
  ~TLibraryPacker();
  TLibraryPacker(const TLibraryPacker&) = delete;
  TLibraryPacker& operator=(const TLibraryPacker&) = delete;

  // Adds a book; LibIds must grow. The archive in hand is finished when it is full.
  // False with Error() when writing failed.
  bool Add(qint64 libId, const QByteArray& bytes, const QDateTime& modified);
  // Finishes the archive in hand, if any.
  bool Flush();
  // The archive that holds (or will hold) the book added last; valid once it is finished.
  QString ArchiveOf(qint64 libId) const;
  // The archives finished so far, in order.
  const QStringList& Written() const { return written_; }
  // Drops the archive in hand and removes the archives written: after a failure or a
  // stop, when no catalogue will name them.
  void Discard();
  QString Error() const { return error_; }

 private:
  QString folder_;
  int perArchive_;
  std::unique_ptr<TZipWriter> zip_;
  qint64 first_ = 0;
  qint64 last_ = 0;
  QStringList written_;
  QList<std::pair<qint64, qint64>> ranges_;  // of written_
  QString error_;
};

}  // namespace shelvix
