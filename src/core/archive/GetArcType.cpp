#include "archive/GetArcType.h"

#include "base/NativeNames.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace shelvix {
namespace {

constexpr qint64 kMinArchiveFileSize = 20;
constexpr int kDosHeaderSize = 64;
constexpr int kMaxSections = 96;            // the PE format's own limit
constexpr int kMaxDirectoryEntries = 4096;  // per resource directory; real files have a handful
constexpr qint64 kMaxStringBlockSize = qint64(1) << 20;
constexpr quint32 kResourceStringType = 6;  // RT_STRING
constexpr int kFirstOffsetString = 1;
constexpr int kLastOffsetString = 7;

// Reads byte ranges of a file; a range that does not lie wholly inside the file gives
// an empty array, so every header field below is bounds-checked by construction.
class TBoundedFile {
 public:
  explicit TBoundedFile(const QString& fn) {
    if (OpenNativeForReading(file_, fn)) size_ = file_.size();
  }
  bool IsOpen() const { return file_.isOpen(); }
  qint64 Size() const { return size_; }

  QByteArray Read(qint64 offset, qint64 length) {
    if (offset < 0 || length <= 0 || offset > size_ || length > size_ - offset) return {};
    if (!file_.seek(offset)) return {};
    QByteArray bytes = file_.read(length);
    return bytes.size() == length ? bytes : QByteArray();
  }

 private:
  QFile file_;
  qint64 size_ = -1;
};

quint16 U16(const QByteArray& b, int at) { return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8; }

quint32 U32(const QByteArray& b, int at) { return quint32(U16(b, at)) | quint32(U16(b, at + 2)) << 16; }

// The end of the DOS image: page count × 512, the last page counting only e_cblp bytes
// when that is not 0. -1 when the header names no pages.
qint64 DosImageEnd(const QByteArray& dosHeader) {
  const quint16 lastPageBytes = U16(dosHeader, 2);
  const quint16 pages = U16(dosHeader, 4);
  if (pages == 0) return -1;
  if (lastPageBytes == 0 || lastPageBytes >= 512) return qint64(pages) * 512;
  return qint64(pages - 1) * 512 + lastPageBytes;
}

struct TPeSection {
  quint32 VirtualAddress = 0;
  quint32 VirtualSize = 0;
  quint32 RawSize = 0;
  quint32 RawOffset = 0;
};

// The parts of a PE image that locate an appended archive: the sections and the
// resource directory. Every read goes through TBoundedFile; a damaged header leaves
// the image invalid and yields no candidates.
class TPeImage {
 public:
  TPeImage(TBoundedFile& file, const QByteArray& dosHeader) : file_(file) { Parse(dosHeader); }

  bool IsValid() const { return valid_; }

  // The end of the section data that lies furthest into the file.
  qint64 OverlayOffset() const {
    qint64 end = -1;
    for (const TPeSection& s : sections_)
      if (s.RawSize > 0) end = std::max(end, qint64(s.RawOffset) + s.RawSize);
    return end;
  }

  // The strings with the identifiers first..last from the first language of the
  // string table block that holds them; missing strings come back empty.
  QList<QString> Strings(int first, int last) {
    QList<QString> strings;
    if (!valid_ || resourceRva_ == 0) return strings;
    const qint64 root = RvaToOffset(resourceRva_);
    if (root < 0) return strings;
    const int block = first / 16 + 1;  // one block holds the identifiers 16·(block-1) … 16·block-1
    if (last / 16 + 1 != block) return strings;
    const qint64 typeDir = SubdirectoryOf(root, root, kResourceStringType);
    const qint64 nameDir = typeDir < 0 ? -1 : SubdirectoryOf(root, typeDir, quint32(block));
    const qint64 dataEntry = nameDir < 0 ? -1 : FirstDataEntryOf(root, nameDir);
    if (dataEntry < 0) return strings;
    const QByteArray entry = file_.Read(dataEntry, 16);
    if (entry.isEmpty()) return strings;
    const qint64 dataOffset = RvaToOffset(U32(entry, 0));
    const qint64 dataSize = std::min<qint64>(U32(entry, 4), kMaxStringBlockSize);
    const QByteArray data = file_.Read(dataOffset, dataSize);
    if (data.isEmpty()) return strings;
    // The block: 16 strings, each a 16-bit length and that many UTF-16LE code units.
    qint64 at = 0;
    for (int index = 0; index < 16 && at + 2 <= data.size(); ++index) {
      const quint16 length = U16(data, int(at));
      at += 2;
      if (at + qint64(length) * 2 > data.size()) break;
      const int id = (block - 1) * 16 + index;
      if (id >= first && id <= last) {
        QString text;
        for (int i = 0; i < length; ++i) text += QChar(U16(data, int(at + i * 2)));
        strings << text;
      }
      at += qint64(length) * 2;
    }
    return strings;
  }

 private:
  void Parse(const QByteArray& dosHeader) {
    const qint64 peOffset = U32(dosHeader, 0x3C);
    const QByteArray coff = file_.Read(peOffset, 24);
    if (coff.isEmpty() || !coff.startsWith(QByteArrayLiteral("PE\0\0"))) return;
    const int sectionCount = U16(coff, 6);
    const int optionalSize = U16(coff, 20);
    if (sectionCount > kMaxSections) return;
    const QByteArray optional = file_.Read(peOffset + 24, optionalSize);
    if (optional.size() < 2) return;
    const quint16 magic = U16(optional, 0);
    const int dirCountAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : -1;
    if (dirCountAt < 0) return;
    // Data directory 2 is the resource table: RVA and size, 8 bytes per directory.
    const int resourceAt = dirCountAt + 4 + 2 * 8;
    if (optional.size() >= resourceAt + 8 && U32(optional, dirCountAt) > 2) resourceRva_ = U32(optional, resourceAt);
    const QByteArray table = file_.Read(peOffset + 24 + optionalSize, qint64(sectionCount) * 40);
    if (sectionCount > 0 && table.isEmpty()) return;
    for (int i = 0; i < sectionCount; ++i) {
      TPeSection s;
      s.VirtualSize = U32(table, i * 40 + 8);
      s.VirtualAddress = U32(table, i * 40 + 12);
      s.RawSize = U32(table, i * 40 + 16);
      s.RawOffset = U32(table, i * 40 + 20);
      sections_ << s;
    }
    valid_ = true;
  }

  qint64 RvaToOffset(quint32 rva) const {
    for (const TPeSection& s : sections_) {
      const quint32 span = std::max(s.VirtualSize, s.RawSize);
      if (rva >= s.VirtualAddress && qint64(rva) < qint64(s.VirtualAddress) + span) {
        const qint64 delta = qint64(rva) - s.VirtualAddress;
        if (delta >= s.RawSize) return -1;  // lies in the part that has no file data
        return qint64(s.RawOffset) + delta;
      }
    }
    return -1;
  }

  // Entries of the resource directory at dir: 16-byte header with the counts of named
  // and numbered entries, then 8-byte entries (name or id, offset from the root; the top
  // bit of the offset marks a subdirectory).
  QByteArray DirectoryEntries(qint64 dir) {
    const QByteArray header = file_.Read(dir, 16);
    if (header.isEmpty()) return {};
    const int count = U16(header, 12) + U16(header, 14);
    if (count == 0 || count > kMaxDirectoryEntries) return {};
    return file_.Read(dir + 16, qint64(count) * 8);
  }

  qint64 SubdirectoryOf(qint64 root, qint64 dir, quint32 id) {
    const QByteArray entries = DirectoryEntries(dir);
    for (int at = 0; at + 8 <= entries.size(); at += 8) {
      const quint32 name = U32(entries, at);
      const quint32 target = U32(entries, at + 4);
      if (name == id && (target & 0x80000000u)) {
        const qint64 sub = root + (target & 0x7FFFFFFFu);
        return sub == dir ? -1 : sub;  // a directory naming itself leads nowhere
      }
    }
    return -1;
  }

  qint64 FirstDataEntryOf(qint64 root, qint64 dir) {
    const QByteArray entries = DirectoryEntries(dir);
    for (int at = 0; at + 8 <= entries.size(); at += 8) {
      const quint32 target = U32(entries, at + 4);
      if (!(target & 0x80000000u)) return root + target;
    }
    return -1;
  }

  TBoundedFile& file_;
  QList<TPeSection> sections_;
  quint32 resourceRva_ = 0;
  bool valid_ = false;
};

// Decimal text as an offset inside the file; -1 for anything else.
qint64 OffsetFromText(const QString& text, qint64 fileSize) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() > 18) return -1;
  for (QChar ch : t)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return -1;
  const qint64 value = t.toLongLong();
  return value < fileSize ? value : -1;
}

}  // namespace

bool HasRarSignature(const QByteArray& bytes) { return bytes.startsWith(QByteArrayLiteral("Rar!")); }

qint64 FindRarArchiveOffset(const QString& fn) {
  TBoundedFile file(fn);
  if (!file.IsOpen() || file.Size() < kMinArchiveFileSize) return -1;
  const QByteArray head = file.Read(0, 4);
  if (HasRarSignature(head)) return 0;
  if (!head.startsWith("MZ")) return -1;

  QList<qint64> candidates;
  const QByteArray dosHeader = file.Read(0, kDosHeaderSize);
  if (dosHeader.isEmpty()) return -1;
  TPeImage pe(file, dosHeader);
  for (const QString& s : pe.Strings(kFirstOffsetString, kLastOffsetString))
    candidates << OffsetFromText(s, file.Size());
  candidates << DosImageEnd(dosHeader);
  if (pe.IsValid()) candidates << pe.OverlayOffset();

  for (qint64 offset : candidates)
    if (offset > 0 && HasRarSignature(file.Read(offset, 4))) return offset;
  return -1;
}

TFB2MArcType DefineFileArchType(const QString& fn) { return FindRarArchiveOffset(fn) >= 0 ? artRar : artUnknown; }

}  // namespace shelvix
