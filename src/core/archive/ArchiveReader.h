#pragma once
// Reads ZIP, RAR (old format and RAR 5) and 7-Zip archives through libarchive: opens an
// archive, lists its items, and extracts them into a folder under the safety rules of
// TArchiveLimits and SplitSafeArchivePath.

#include "archive/ArchiveTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace shelvix {

enum class TArchiveOpenResult {
  Opened,        // an archive; its first item header was read
  NotAnArchive,  // no archive format recognised the file (or the file cannot be read)
  Unreadable,    // a format recognised the file, but its headers cannot be read
};

// One item as listed.
struct TArchiveEntry {
  QString Name;  // as stored, "/" between folders
  bool IsDirectory = false;
  bool IsLink = false;  // symbolic or hard link
  bool IsEncrypted = false;
  qint64 Size = -1;  // unpacked size; -1 when the archive does not say
};

// The item that is about to be extracted, handed to the item hook. The hook may change
// Name ("/" between folders); the changed name is checked again before it is used.
struct TArchiveItem {
  QString Name;
  bool IsDirectory = false;
  qint64 Size = -1;
};

class TArchiveReader {
 public:
  using ItemHook = std::function<void(TArchiveItem& item)>;
  using FailureHook = std::function<void(const TArchiveFailure& failure)>;

  TArchiveReader();
  ~TArchiveReader();
  TArchiveReader(const TArchiveReader&) = delete;
  TArchiveReader& operator=(const TArchiveReader&) = delete;

  void SetLimits(const TArchiveLimits& limits) { limits_ = limits; }
  const TArchiveLimits& Limits() const { return limits_; }
  // Called before each item is extracted.
  void SetItemHook(ItemHook hook) { itemHook_ = std::move(hook); }
  // Called for each item that cannot be extracted, and for a failure of the archive.
  void SetFailureHook(FailureHook hook) { failureHook_ = std::move(hook); }

  // Opens the file as an archive. The format is chosen by the signature at the start of
  // the file ("PK" ZIP, "Rar!" RAR, "7z" 7-Zip); an executable is searched for an
  // appended RAR archive (FindRarArchiveOffset); any other file is offered to all
  // formats. A file that starts with a known signature and cannot be read is
  // Unreadable. ErrorMessage() tells why when the result is not Opened.
  TArchiveOpenResult Open(const QString& fileName);
  bool IsOpen() const { return static_cast<bool>(session_); }
  void Close();

  QString FileName() const { return fileName_; }
  QString ErrorMessage() const { return error_; }
  // The library's name of the format, for example "ZIP 2.0 (deflation)" or "RAR5".
  QString FormatName() const { return formatName_; }
  // Where the archive starts in the file: 0, or the offset inside a self-extractor.
  qint64 ArchiveOffset() const { return offset_; }

  // All items of the open archive. False, with a failure report, when the headers are
  // damaged or there are more items than the cap allows.
  bool ListEntries(QList<TArchiveEntry>* entries);

  // Extracts every item into targetDir (created when missing), with stored folders.
  // True when every item was extracted. Items that cannot be extracted (encrypted,
  // links, unsafe paths, write errors) are reported and skipped; damaged data or a cap
  // that is reached is reported and ends the extraction. The item hook renames an item
  // before its name is checked.
  bool ExtractAll(const QString& targetDir);
  // Reads the files of the archive into memory one by one, in the archive's order, under
  // the caps of ExtractAll: want(name, size) says whether an item's bytes are wanted
  // (name as stored, "/" between folders; size -1 when the archive does not say), take
  // gets them. Folders, links and encrypted items are never offered; an item not
  // wanted is skipped without unpacking. An item that cannot be read is reported and
  // skipped; damaged data or a cap reached is reported and ends the reading. True when
  // every wanted item was read.
  bool ReadFiles(const std::function<bool(const QString& name, qint64 size)>& want,
                 const std::function<void(const QString& name, QByteArray bytes)>& take);

  // The files written by the last ExtractAll, relative to its folder, with "\" between
  // folders, in the archive's order, each once; folders are not listed.
  const QStringList& ExtractedFiles() const { return extracted_; }

 private:
  struct TSession;
  enum class TFormatChoice { Zip, Rar, SevenZip, Any };

  // Opens a fresh pass over the archive and reads its first header.
  TArchiveOpenResult StartSession();
  // A session whose first header is still unread by the caller, reopening when needed.
  bool FreshSession();
  // FreshSession for a pass over the items, reporting when there is none.
  bool StartPass();
  void Report(int code, const QString& item, const QString& detail);

  TArchiveLimits limits_;
  ItemHook itemHook_;
  FailureHook failureHook_;
  std::unique_ptr<TSession> session_;
  QString fileName_;
  QString error_;
  QString formatName_;
  qint64 offset_ = 0;
  TFormatChoice choice_ = TFormatChoice::Any;
  QStringList extracted_;
};

}  // namespace shelvix
