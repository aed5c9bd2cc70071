#pragma once
// Types shared by the archive facilities: archive kinds, error codes with their texts,
// the failure report handed to hooks, and the caps that guard extraction.

#include <QString>
#include <QtGlobal>

struct archive;

namespace shelvix {

// What kind of archive a file is, as the per-book processor sees it.
// artAbbrevia: an archive that the archive reader opened (any format it reads);
// artRar: a RAR archive found by its signature (also inside a self-extracting executable).
enum TFB2MArcType { artUnknown, artAbbrevia, artRar };

// Error codes of the archive reader and the ZIP writer. Always positive; 0 is no error.
enum TArchiveErrorCode : int {
  aecNone = 0,
  aecOpenFailed = 1,           // the archive file cannot be opened or read
  aecDamaged = 2,              // a header or the data of the archive is damaged or cut off
  aecEncrypted = 3,            // the item is encrypted; passwords are not supported
  aecUnsafePath = 4,           // the stored path would leave the extraction folder
  aecLinkEntry = 5,            // a symbolic or hard link; links are never extracted
  aecUnsupportedEntry = 6,     // a device, pipe or socket entry
  aecWriteFailed = 7,          // the item cannot be written to disk
  aecSizeCap = 8,              // the cap on unpacked bytes was reached
  aecCountCap = 9,             // the cap on the number of items was reached
  aecRatioCap = 10,            // unpacked size out of proportion to the archive size
  aecSourceUnreadable = 11,    // a file to be packed cannot be read
  aecSourceOutsideBase = 12,   // a file to be packed with its folders lies outside the base folder
  aecArchiveWriteFailed = 13,  // the ZIP file cannot be written
  aecTargetExists = 14,        // the ZIP file to be written exists already
  aecNameTooLong = 15,         // a folder or file name of the stored path is longer than 255 bytes
};

// The text of an error code, as it goes into log lines.
QString ArchiveErrorText(int code);

// One failed item (or a failure of the whole archive when Item is empty).
struct TArchiveFailure {
  int Code = aecNone;
  QString Item;    // the item's name as stored in the archive, or the file being packed
  QString Detail;  // what the library or the system said, may be empty

  // ArchiveErrorText(Code), then ": " + Item and " (" + Detail + ")" when present.
  QString Text() const;
};

// Caps that stop an extraction before it floods the disk.
struct TArchiveLimits {
  static constexpr qint64 kDefaultMaxTotalBytes = qint64(2) << 30;  // 2 GiB
  static constexpr qint64 kDefaultMaxEntries = 100000;
  static constexpr qint64 kDefaultMaxRatio = 200;
  static constexpr qint64 kDefaultRatioFloorBytes = qint64(64) << 20;  // 64 MiB

  qint64 MaxTotalBytes = kDefaultMaxTotalBytes;  // unpacked bytes of one archive
  qint64 MaxEntries = kDefaultMaxEntries;        // items (files, folders, links) of one archive
  // Unpacked bytes may exceed RatioFloorBytes only while they stay below
  // MaxRatio × the archive's size on disk.
  qint64 MaxRatio = kDefaultMaxRatio;
  qint64 RatioFloorBytes = kDefaultRatioFloorBytes;

  // The unpacked bytes allowed for an archive of the given size, and which cap that is
  // (aecSizeCap or aecRatioCap).
  qint64 AllowedBytes(qint64 archiveSize, int* capCode = nullptr) const;
};

// libarchive's message for the last failure of a; for a failure of the system (a full
// disk) the system's reason in words a person reads.
QString ArchiveLibraryError(archive* a);

}  // namespace shelvix
