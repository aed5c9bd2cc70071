/*
 * Reads archives through libarchive in passes over a session, which owns the file source and the
 * library reader and holds the first header already read. Open picks the formats to enable from
 * the file's leading bytes, and StartSession builds the reader and reads the first header.
 * ListEntries, ExtractAll and ReadFiles each start at that pre-read header and mark the session
 * used, so the next pass reopens the file. During extraction, TItemExtractor checks, names and
 * writes each item, charging a TExtractBudget that is shared by the whole pass. Every failure goes
 * through Report to the failure hook.
 */
#include "archive/ArchiveReader.h"

#include "archive/ArchiveExtractFolder.h"
#include "archive/ArchiveNames.h"
#include "archive/ArchiveSource.h"
#include "archive/GetArcType.h"
#include "base/NativeNames.h"
#include "base/ProcessSetup.h"
#include "text/Util.h"

#include <QFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace shelvix {
namespace {

// Lets unique_ptr release a reader with archive_read_free.
struct TReadArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using TReadArchivePtr = std::unique_ptr<archive, TReadArchiveDeleter>;

// Prefers the narrow name, decoded through DecodeArchiveName, and falls back to the wide form;
// returns an empty string when neither is available.
QString EntryName(archive_entry* e) {
  if (const char* raw = archive_entry_pathname(e)) return DecodeArchiveName(QByteArray(raw));
  if (const wchar_t* wide = archive_entry_pathname_w(e)) return QString::fromWCharArray(wide);
  return {};
}

// A hard link whose type reads as a regular file still counts as a link, because any link target
// is enough.
bool IsLink(archive_entry* e) {
  return archive_entry_filetype(e) == AE_IFLNK || archive_entry_symlink(e) || archive_entry_hardlink(e);
}

// A hard link target is checked before a symbolic one, so an entry with both is described as a
// hard link.
QString LinkTarget(archive_entry* e) {
  if (const char* target = archive_entry_hardlink(e))
    return QStringLiteral("hard link to ") + DecodeArchiveName(target);
  if (const char* target = archive_entry_symlink(e))
    return QStringLiteral("symbolic link to ") + DecodeArchiveName(target);
  return QStringLiteral("link");
}

// Counts what an extraction has used against the caps.
class TExtractBudget {
 public:
  // capCode_ starts as aecSizeCap and is handed to AllowedBytes together with the archive's size.
  TExtractBudget(const TArchiveLimits& limits, qint64 archiveSize)
      : maxEntries_(limits.MaxEntries), maxBytes_(limits.AllowedBytes(archiveSize, &capCode_)) {}

  // Counts before comparing: with MaxEntries 3, the fourth call returns false.
  bool AddEntry() { return ++entries_ <= maxEntries_; }
  // Subtracting instead of adding avoids overflow; with maxBytes_ 100 and used_ 40, Fits(60) is
  // true and Fits(61) is false.
  bool Fits(qint64 bytes) const { return bytes <= maxBytes_ - used_; }
  // The bytes are added even past the cap, so every later call also returns false.
  bool AddBytes(qint64 bytes) {
    used_ += bytes;
    return used_ <= maxBytes_;
  }
  int ByteCap() const { return capCode_; }
  QString ByteCapText() const { return QStringLiteral("more than %1 bytes unpacked").arg(maxBytes_); }
  QString EntryCapText() const { return QStringLiteral("more than %1 items").arg(maxEntries_); }

 private:
  qint64 maxEntries_;
  // Declared before maxBytes_, so this default is set before AllowedBytes receives its address;
  // moving it below maxBytes_ would overwrite whatever AllowedBytes stores there.
  int capCode_ = aecSizeCap;
  qint64 maxBytes_;
  qint64 entries_ = 0;
  qint64 used_ = 0;
};

// Failed skips the item and the pass goes on; Stop ends the whole pass.
enum class TItemOutcome { Written, Failed, Stop };

// Extracts one item of an archive into the folder.
class TItemExtractor {
 public:
  using Reporter = std::function<void(int code, const QString& item, const QString& detail)>;

  // Keeps references, so the folder, budget and hook must outlive the extractor; ExtractAll keeps
  // all of them on its stack.
  TItemExtractor(TExtractFolder& folder, TExtractBudget& budget, const TArchiveReader::ItemHook& hook, Reporter report)
      : folder_(folder), budget_(budget), hook_(hook), report_(std::move(report)) {}

  // On Written, *written holds the file's relative path components (empty for a folder).
  TItemOutcome Extract(archive* a, archive_entry* e, QStringList* written) {
    // Cleared first, so a folder or any outcome other than a written file leaves it empty.
    written->clear();
    const QString stored = EntryName(e);
    // Every item is counted, including those refused right after.
    if (!budget_.AddEntry()) return Stop(aecCountCap, stored, budget_.EntryCapText());
    if (archive_entry_is_encrypted(e)) return Fail(aecEncrypted, stored, {});
    if (IsLink(e)) return Fail(aecLinkEntry, stored, LinkTarget(e));
    // A file type of 0, meaning not given, is treated as a regular file.
    const mode_t type = archive_entry_filetype(e);
    const bool isDirectory = type == AE_IFDIR;
    if (type != 0 && type != AE_IFREG && !isDirectory) return Fail(aecUnsupportedEntry, stored, {});

    // The hook renames first (a name like "Z: Title" is harmless once ":" is replaced);
    // the name it returns is what is judged and written.
    const qint64 size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    QString name = NormalizeArchivePath(stored);
    if (hook_) {
      TArchiveItem item{name, isDirectory, size};
      hook_(item);
      name = item.Name;
    }
    QStringList parts;
    QString why;
    // A name the file system cannot take is no escape from the folder: it is refused as
    // too long, after the path is judged as it would be with the name shortened. The item
    // hook may have shortened it already (a run does).
    if (!SplitSafeArchivePath(ShortenOverlongNames(name), &parts, &why)) return Fail(aecUnsafePath, stored, why);
    // Only reached when the shortened path is safe, so an unsafe path is reported as unsafe even
    // if it is also too long.
    if (HasOverlongName(name)) return Fail(aecNameTooLong, stored, QStringLiteral("часть пути длиннее 255 байт"));

    QString error;
    // Folders take nothing from the byte budget.
    if (isDirectory) {
      if (!folder_.MakeDirectories(parts, &error)) return Fail(aecWriteFailed, stored, error);
      return TItemOutcome::Written;
    }
    // A size known in advance is checked before any file is created; an unknown or zero size is
    // checked only as data arrives in CopyData.
    if (size > 0 && !budget_.Fits(size)) return Stop(budget_.ByteCap(), stored, budget_.ByteCapText());
    TUniqueFd file = folder_.CreateFile(parts, &error);
    if (!file.IsValid()) return Fail(aecWriteFailed, stored, error);
    const TItemOutcome outcome = CopyData(a, file.Get(), stored);
    if (outcome != TItemOutcome::Written) {
      // The descriptor is closed before the partial file is removed.
      file.Reset();
      folder_.RemoveFile(parts);
      return outcome;
    }
    if (archive_entry_mtime_is_set(e)) {
      // UTIME_OMIT leaves the access time as it is, so only the modification time is set; a
      // failure here does not fail the item.
      const timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(e), archive_entry_mtime_nsec(e)}};
      ::futimens(file.Get(), times);
    }
    *written = parts;
    return TItemOutcome::Written;
  }

 private:
  // Reads 64 KiB at a time until the library returns 0. The budget is charged before each write,
  // so bytes beyond the cap are never written.
  TItemOutcome CopyData(archive* a, int fd, const QString& stored) {
    for (;;) {
      const la_ssize_t got = archive_read_data(a, buffer_, sizeof buffer_);
      if (got == 0) return TItemOutcome::Written;
      if (got < 0) {
        // ARCHIVE_FATAL leaves the stream unusable; other errors concern this item only.
        if (got == ARCHIVE_FATAL) return Stop(aecDamaged, stored, ArchiveLibraryError(a));
        return Fail(aecDamaged, stored, ArchiveLibraryError(a));
      }
      if (!budget_.AddBytes(got)) return Stop(budget_.ByteCap(), stored, budget_.ByteCapText());
      if (!WriteAll(fd, buffer_, size_t(got))) return Fail(aecWriteFailed, stored, SystemErrorText(errno));
    }
  }

  // Loops over short writes and retries writes interrupted by a signal.
  static bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t put = ::write(fd, data, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += put;
      size -= size_t(put);
    }
    return true;
  }

  TItemOutcome Fail(int code, const QString& item, const QString& detail) {
    report_(code, item, detail);
    return TItemOutcome::Failed;
  }
  TItemOutcome Stop(int code, const QString& item, const QString& detail) {
    report_(code, item, detail);
    return TItemOutcome::Stop;
  }

  TExtractFolder& folder_;
  TExtractBudget& budget_;
  const TArchiveReader::ItemHook& hook_;
  Reporter report_;
  char buffer_[64 * 1024];
};

// Builds the value from its last byte down: the bytes 0x34 0x12 with size 2 give 0x1234. The
// caller must keep at + size inside bytes.
quint32 LittleEndian(const QByteArray& bytes, qsizetype at, int size) {
  quint32 value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | quint8(bytes[at + i]);
  return value;
}

// Whether the file ends in a ZIP end record that announces items in a directory lying
// (partly) beyond the end of the file. The library takes such a file for an empty ZIP.
bool ZipDirectoryOutsideFile(const QString& fileName) {
  // The ZIP end record is 22 bytes long without its comment.
  constexpr qsizetype kEndRecord = 22;
  QFile file;
  if (!OpenNativeForReading(file, fileName)) return false;
  const qint64 size = file.size();
  const qint64 from = std::max<qint64>(0, size - kEndRecord - 65535);  // the record plus its longest comment
  if (!file.seek(from)) return false;
  const QByteArray tail = file.read(size - from);
  // The last signature found is taken, so the record nearest the end wins.
  const qsizetype at = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
  // The whole 22-byte record must follow the signature before any field is read.
  if (at < 0 || tail.size() - at < kEndRecord) return false;
  // In the end record, offset 10 holds the total number of entries, offset 12 the directory size
  // and offset 16 the directory offset.
  const quint32 entries = LittleEndian(tail, at + 10, 2);
  const quint32 directorySize = LittleEndian(tail, at + 12, 4);
  const quint32 directoryOffset = LittleEndian(tail, at + 16, 4);
  if (entries == 0 || entries == 0xFFFF || directoryOffset == 0xFFFFFFFFu) return false;  // empty, or ZIP64
  // from + at is the record's position in the file; a directory at 1000 with 200 bytes in front of
  // a record at 1100 reaches past it.
  return qint64(directoryOffset) + qint64(directorySize) > from + at;
}

bool StartsWith(const QByteArray& head, const char* signature, int length) {
  return head.size() >= length && std::memcmp(head.constData(), signature, size_t(length)) == 0;
}

}  // namespace

// One pass over the archive; it is replaced whole when a pass has to start again.
struct TArchiveReader::TSession {
  std::unique_ptr<TArchiveSource> Source;
  TReadArchivePtr Archive;           // declared after Source, so it is freed first
  archive_entry* Current = nullptr;  // the header read last
  int CurrentStatus = ARCHIVE_EOF;
  bool Fresh = true;  // Current is the first header and nothing has used it yet
};

// Defined here, where TSession is complete, as unique_ptr needs for destruction.
TArchiveReader::TArchiveReader() = default;
TArchiveReader::~TArchiveReader() = default;

void TArchiveReader::Close() { session_.reset(); }

TArchiveOpenResult TArchiveReader::Open(const QString& fileName) {
  // Everything is reset first, so a failed Open leaves no earlier session or results behind.
  Close();
  EnsureUtf8Locale();  // libarchive hands names over in the C library's code set
  fileName_ = fileName;
  error_.clear();
  formatName_.clear();
  offset_ = 0;
  extracted_.clear();

  QFile file;
  QString why;
  if (!OpenNativeForReading(file, fileName, &why)) {
    error_ = QStringLiteral("%1: %2").arg(fileName, why);
    return TArchiveOpenResult::NotAnArchive;
  }
  // Eight bytes cover the longest signature tested, which is six bytes.
  const QByteArray head = file.read(8);
  file.close();
  // The signature at the start decides: a RAR that stores a ZIP uncompressed also has
  // a ZIP central directory at its end, which a ZIP reader would happily open.
  if (StartsWith(head, "PK\x03\x04", 4) || StartsWith(head, "PK\x05\x06", 4) || StartsWith(head, "PK\x07\x08", 4)) {
    choice_ = TFormatChoice::Zip;
  } else if (StartsWith(head, "Rar!\x1A\x07", 6)) {
    choice_ = TFormatChoice::Rar;
  } else if (StartsWith(head, "7z\xBC\xAF\x27\x1C", 6)) {
    choice_ = TFormatChoice::SevenZip;
  } else if (const qint64 rarAt = StartsWith(head, "MZ", 2) ? FindRarArchiveOffset(fileName) : -1; rarAt > 0) {
    offset_ = rarAt;  // a self-extractor: read the RAR archive appended to it
    choice_ = TFormatChoice::Rar;
  } else {
    choice_ = TFormatChoice::Any;
  }
  return StartSession();
}

TArchiveOpenResult TArchiveReader::StartSession() {
  // The old session is dropped first, so if StartSession fails, IsOpen is false afterwards.
  session_.reset();
  auto session = std::make_unique<TSession>();
  session->Source = std::make_unique<TArchiveSource>(fileName_, offset_);
  if (!session->Source->IsOpen()) {
    error_ = session->Source->ErrorMessage();
    return TArchiveOpenResult::NotAnArchive;
  }
  session->Archive.reset(archive_read_new());
  archive* a = session->Archive.get();
  if (!a) {
    error_ = QStringLiteral("cannot create an archive reader for %1").arg(fileName_);
    return TArchiveOpenResult::NotAnArchive;
  }
  if (choice_ == TFormatChoice::Zip || choice_ == TFormatChoice::Any) archive_read_support_format_zip(a);
  if (choice_ == TFormatChoice::Rar || choice_ == TFormatChoice::Any) {
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
  }
  if (choice_ == TFormatChoice::SevenZip || choice_ == TFormatChoice::Any) archive_read_support_format_7zip(a);

  // When every format was offered, a refusal means the file is not an archive; when one format was
  // chosen by signature, the file is Unreadable.
  const TArchiveOpenResult failure =
      choice_ == TFormatChoice::Any ? TArchiveOpenResult::NotAnArchive : TArchiveOpenResult::Unreadable;
  if (session->Source->OpenArchive(a) != ARCHIVE_OK) {
    error_ = QStringLiteral("%1: %2").arg(fileName_, ArchiveLibraryError(a));
    return failure;
  }
  // The first header is read now, so Open already reports damaged headers; EOF is accepted as an
  // empty archive.
  session->CurrentStatus = archive_read_next_header(a, &session->Current);
  if (session->CurrentStatus != ARCHIVE_OK && session->CurrentStatus != ARCHIVE_WARN &&
      session->CurrentStatus != ARCHIVE_EOF) {
    error_ = QStringLiteral("%1: %2").arg(fileName_, ArchiveLibraryError(a));
    return TArchiveOpenResult::Unreadable;
  }
  // An empty result is checked against the ZIP end record only when ZIP was among the formats
  // enabled.
  if (session->CurrentStatus == ARCHIVE_EOF && choice_ != TFormatChoice::Rar && choice_ != TFormatChoice::SevenZip &&
      ZipDirectoryOutsideFile(fileName_)) {
    error_ = QStringLiteral("%1: каталог ZIP указывает за пределы файла").arg(fileName_);
    return TArchiveOpenResult::Unreadable;
  }
  if (const char* name = archive_format_name(a)) formatName_ = QString::fromLatin1(name);
  session_ = std::move(session);
  return TArchiveOpenResult::Opened;
}

// Reuses the session while its first header is unused; otherwise it reopens, which also drops the
// session when reopening fails.
bool TArchiveReader::FreshSession() {
  if (!session_) return false;
  if (session_->Fresh) return true;
  return StartSession() == TArchiveOpenResult::Opened;
}

bool TArchiveReader::StartPass() {
  if (FreshSession()) return true;
  // error_ holds the reason from the last failed Open or reopening, if any.
  Report(aecOpenFailed, {}, error_.isEmpty() ? QStringLiteral("no archive is open") : error_);
  return false;
}

void TArchiveReader::Report(int code, const QString& item, const QString& detail) {
  // Without a failure hook, reports are dropped.
  if (failureHook_) failureHook_(TArchiveFailure{code, item, detail});
}

bool TArchiveReader::ListEntries(QList<TArchiveEntry>* entries) {
  entries->clear();
  if (!StartPass()) return false;
  TSession& s = *session_;
  // Marked used right away, so the next pass reopens even if this one stops early.
  s.Fresh = false;
  archive* a = s.Archive.get();
  archive_entry* e = s.Current;
  int status = s.CurrentStatus;
  while (status == ARCHIVE_OK || status == ARCHIVE_WARN) {
    // Checked before appending: with MaxEntries 2, the third item fails the listing.
    if (entries->size() >= limits_.MaxEntries) {
      Report(aecCountCap, {}, QStringLiteral("more than %1 items").arg(limits_.MaxEntries));
      return false;
    }
    TArchiveEntry entry;
    entry.Name = EntryName(e);
    entry.IsDirectory = archive_entry_filetype(e) == AE_IFDIR;
    entry.IsLink = IsLink(e);
    entry.IsEncrypted = archive_entry_is_encrypted(e);
    entry.Size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    entries->append(entry);
    status = archive_read_next_header(a, &e);
  }
  // Any status other than EOF that ends the loop is a library error on the headers.
  if (status != ARCHIVE_EOF) {
    Report(aecDamaged, {}, ArchiveLibraryError(a));
    return false;
  }
  return true;
}

bool TArchiveReader::ExtractAll(const QString& targetDir) {
  // Cleared first; after a Stop it keeps only the files written before it.
  extracted_.clear();
  if (!StartPass()) return false;
  TExtractFolder folder(targetDir);
  if (!folder.IsOpen()) {
    Report(aecWriteFailed, {}, folder.ErrorMessage());
    return false;
  }
  TSession& s = *session_;
  s.Fresh = false;
  archive* a = s.Archive.get();
  // One budget covers the whole pass and is sized from the archive source's size.
  TExtractBudget budget(limits_, s.Source->Size());
  TItemExtractor extractor(folder, budget, itemHook_, [this](int code, const QString& item, const QString& detail) {
    Report(code, item, detail);
  });
  // A path stored twice is written twice but listed once, at its first place.
  QSet<QString> listed;
  bool allWritten = true;
  archive_entry* e = s.Current;
  int status = s.CurrentStatus;
  while (status == ARCHIVE_OK || status == ARCHIVE_WARN) {
    QStringList written;
    const TItemOutcome outcome = extractor.Extract(a, e, &written);
    // A Stop ends the pass with false even when every earlier item was written.
    if (outcome == TItemOutcome::Stop) return false;
    if (outcome == TItemOutcome::Failed) allWritten = false;
    if (!written.isEmpty()) {
      // Joined with "\", as ExtractedFiles promises.
      const QString name = written.join(QLatin1Char('\\'));
      if (!listed.contains(name)) {
        listed.insert(name);
        extracted_ << name;
      }
    }
    status = archive_read_next_header(a, &e);
  }
  if (status != ARCHIVE_EOF) {
    Report(aecDamaged, {}, ArchiveLibraryError(a));
    return false;
  }
  return allWritten;
}

bool TArchiveReader::ReadFiles(const std::function<bool(const QString& name, qint64 size)>& want,
                               const std::function<void(const QString& name, QByteArray bytes)>& take) {
  if (!StartPass()) return false;
  TSession& s = *session_;
  s.Fresh = false;
  archive* a = s.Archive.get();
  TExtractBudget budget(limits_, s.Source->Size());
  bool allRead = true;
  archive_entry* e = s.Current;
  int status = s.CurrentStatus;
  for (; status == ARCHIVE_OK || status == ARCHIVE_WARN; status = archive_read_next_header(a, &e)) {
    const QString stored = EntryName(e);
    // Every header is counted against the entry cap, including those skipped below.
    if (!budget.AddEntry()) {
      Report(aecCountCap, stored, budget.EntryCapText());
      return false;
    }
    const mode_t type = archive_entry_filetype(e);
    // Links and entries other than regular files are skipped without a report.
    if (IsLink(e) || (type != 0 && type != AE_IFREG)) continue;
    const qint64 size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    const QString name = NormalizeArchivePath(stored);
    // want is asked before the encryption check, so only a wanted encrypted item is reported and
    // makes the result false.
    if (!want(name, size)) continue;
    if (archive_entry_is_encrypted(e)) {
      Report(aecEncrypted, stored, {});
      allRead = false;
      continue;
    }
    if (size > 0 && !budget.Fits(size)) {
      Report(budget.ByteCap(), stored, budget.ByteCapText());
      return false;
    }
    QByteArray bytes;
    // Memory is reserved only when the archive states the size.
    if (size > 0) bytes.reserve(size);
    char buffer[64 * 1024];
    la_ssize_t got = 0;
    while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0) {
      if (!budget.AddBytes(got)) {
        Report(budget.ByteCap(), stored, budget.ByteCapText());
        return false;
      }
      bytes.append(buffer, got);
    }
    // After a non-fatal error the item is dropped along with the bytes read so far, and the pass
    // goes on with the next header.
    if (got < 0) {
      Report(aecDamaged, stored, ArchiveLibraryError(a));
      if (got == ARCHIVE_FATAL) return false;
      allRead = false;
      continue;
    }
    // The bytes are moved into take, one call per item read in full.
    take(name, std::move(bytes));
  }
  // Any status other than EOF that ends the loop is a library error on the headers.
  if (status != ARCHIVE_EOF) {
    Report(aecDamaged, {}, ArchiveLibraryError(a));
    return false;
  }
  return allRead;
}

}  // namespace shelvix
