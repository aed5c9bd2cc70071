/*
 * Answers existence and SHA-256 content queries for output paths, checking recorded paths and
 * digests before the disk, so recorded outputs count as taken when picking unique or matching
 * names.
 */
#include "run/PreviewOutputs.h"

#include "base/FileOps.h"
#include "base/NativeNames.h"

#include <QCryptographicHash>
#include <QFile>

namespace shelvix {

bool TPreviewOutputs::Exists(const QString& path) const {
  return written_.contains(path) || TFileStatus(path, false).Exists();
}

QString TPreviewOutputs::UniqueFileName(const QString& dir, const QString& name) const {
  return shelvix::UniqueFileName(name, [&](const QString& candidate) { return Exists(dir + candidate); });
}

QString TPreviewOutputs::SameAmongVariants(const QString& dir, const QString& name, const QByteArray& digest,
                                           const QString& stopAt) const {
  // A failed read also yields an empty digest, so matching on it could pair unrelated unreadable
  // files.
  if (digest.isEmpty()) return {};
  for (int n = 0;; ++n) {
    const QString candidate = n == 0 ? name : NumberedFileName(name, n);
    // Variants are probed as the plain name, then numbered from 1; the first missing one or stopAt
    // ends the search.
    if (candidate == stopAt || !Exists(dir + candidate)) return {};
    if (DigestOf(dir + candidate) == digest) return candidate;
  }
}

QByteArray TPreviewOutputs::DigestOf(const QString& path) const {
  const auto found = written_.constFind(path);
  return found != written_.constEnd() ? *found : FileDigest(path);
}

QByteArray TPreviewOutputs::FileDigest(const QString& path) {
  QFile file;
  if (!OpenNativeForReading(file, path)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read error returns an empty digest rather than a partial hash.
  if (!hash.addData(&file)) return {};
  return hash.result();
}

}  // namespace shelvix
