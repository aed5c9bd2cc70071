#pragma once
// The output folders as a preview sees them: the files on disk together with the books
// the preview would have written before, so that names are numbered and equal books
// found exactly as the real run would do it.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace shelvix {

class TPreviewOutputs {
 public:
  // Whether the path names a file on disk or one the preview would have written.
  bool Exists(const QString& path) const;
  // The name a new file of this name gets in dir: the name itself when free, else the
  // first free numbered variant ("a.fb2", "a.1.fb2", ...).
  QString UniqueFileName(const QString& dir, const QString& name) const;
  // Among name and its numbered variants in dir, up to the first missing one or stopAt,
  // the one whose bytes have this digest; empty when none has.
  QString SameAmongVariants(const QString& dir, const QString& name, const QByteArray& digest,
                            const QString& stopAt = QString()) const;
  // The preview would have written a file of these bytes (their digest) at path.
  void Add(const QString& path, const QByteArray& digest) { written_.insert(path, digest); }

  // The digest of a file's bytes; empty when it cannot be read.
  static QByteArray FileDigest(const QString& path);

 private:
  QByteArray DigestOf(const QString& path) const;

  QHash<QString, QByteArray> written_;
};

}  // namespace shelvix
