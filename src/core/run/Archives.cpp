// The archive side of the per-run processor: recognising archives, unpacking them into
// scratch folders, and writing ZIP files.

#include "archive/ArchiveNames.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveZipWriter.h"
#include "archive/GetArcType.h"
#include "base/FileOps.h"
#include "base/NativeNames.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "run/BookAnalizer.h"
#include "run/ShelvixCore.h"
#include "text/Util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <climits>
#include <functional>

namespace shelvix {

namespace {

// Characters a file name cannot hold on the systems books come from.
QString CleanItemName(QString name) {
  for (QChar c :
       {QLatin1Char('?'), QLatin1Char(':'), QLatin1Char('*'), QLatin1Char('|'), QLatin1Char('>'), QLatin1Char('<')})
    name.replace(c, QLatin1Char('_'));
  name.replace(QLatin1Char('"'), QLatin1Char('\''));
  return name;
}

// Names of the files unpacked from one archive. Two items that end up under one name
// (the same name stored twice, or names that differ only in characters replaced above)
// would overwrite each other, and one of them would be lost with the archive: a repeated
// name gets a number, as a second book of the same name gets in a target folder.
//
// A file whose path in the scratch folder would pass the system's path limit could be
// unpacked (folders are made one by one) but not opened by its path: it goes directly
// into the scratch folder under its file name.
//
// A folder or file name longer than the file system takes is shortened (its extension
// kept); `shortened` hears of each such item with its new name.
class TUnpackedNames {
 public:
  using Shortened = std::function<void(const QString& stored, const QString& name)>;
  TUnpackedNames(const QString& scratch, Shortened shortened)
      : scratchBytes_(QFile::encodeName(scratch).size()), shortened_(std::move(shortened)) {}

  void Rename(TArchiveItem& item) {
    item.Name = CleanItemName(item.Name);
    if (HasOverlongName(item.Name)) {
      const QString stored = item.Name;
      item.Name = ShortenOverlongNames(item.Name);
      if (shortened_) shortened_(stored, item.Name);
    }
    if (item.IsDirectory) return;
    if (scratchBytes_ + QFile::encodeName(item.Name).size() > kMaxPathBytes)
      item.Name = item.Name.mid(item.Name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype slash = item.Name.lastIndexOf(QLatin1Char('/'));
    const QString folder = item.Name.left(slash + 1);
    const QString name = item.Name.mid(slash + 1);
    for (int n = 1; names_.contains(item.Name); ++n) item.Name = folder + NumberedFileName(name, n);
    names_.insert(item.Name);
  }

 private:
  // The longest path the system opens (PATH_MAX less its closing NUL).
  static constexpr qsizetype kMaxPathBytes = PATH_MAX - 1;
  qsizetype scratchBytes_;
  Shortened shortened_;
  QSet<QString> names_;
};

bool HoldsFiles(const QString& dir) {
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  return it.hasNext();
}

}  // namespace

namespace {

// Whether the name says the file is an archive of a kind the reader unpacks.
bool HasArchiveExtension(const QString& fn) {
  static const QStringList kExtensions{QStringLiteral(".zip"), QStringLiteral(".rar"), QStringLiteral(".7z")};
  return std::any_of(kExtensions.begin(), kExtensions.end(),
                     [&fn](const QString& ext) { return fn.endsWith(ext, Qt::CaseInsensitive); });
}

}  // namespace

TFB2MArcType TBookAnalizer::DetectArchive(const QString& fn, int level) {
  if (const QString unreadable = WhyNotReadableFile(fn); !unreadable.isEmpty()) {
    core_.Log().WriteLogStr(
        LogIndent(level) + QStringLiteral("Не могу прочитать файл ") + fn + QStringLiteral(": ") + unreadable, 2);
    return artUnknown;
  }
  auto reader = std::make_unique<TArchiveReader>();
  const TArchiveOpenResult opened = reader->Open(fn);
  if (opened == TArchiveOpenResult::Opened) {
    openArchive_ = std::move(reader);
    return artAbbrevia;
  }
  // A RAR is known by its signature even when its headers cannot be read, and then fails
  // to unpack with its error line; any other file the reader recognised but could not
  // open is not treated as an archive, and the log says why. So does a file named as an
  // archive that is none (a text saved as .zip, a download cut before the archive's
  // headers). A file of the input folder is then counted among the archives left.
  const TFB2MArcType type = DefineFileArchType(fn);
  if (type == artRar) return type;
  QString why;
  if (opened == TArchiveOpenResult::Unreadable) why = reader->ErrorMessage();
  else if (HasArchiveExtension(fn)) why = fn + QStringLiteral(": не архив или архив поврежден, оставлен");
  if (why.isEmpty()) return type;
  core_.Log().WriteLogStr(LogIndent(level) + QStringLiteral("Не могу прочитать архив ") + why, 2);
  if (level == 0) ++RunState.KeptArchiveCount;
  return type;
}

bool TBookAnalizer::DoArchive(const QString& fn, TFB2MArcType ArcType, int level, TFb2WorkMode mode, bool& fb2find) {
  TRunLog& log = core_.Log();
  const QString indent = LogIndent(level);
  std::unique_ptr<TArchiveReader> reader = std::move(openArchive_);

  RunState.LastErrorCode = TRunError::None;
  ++RunState.ArcCounter;
  const QString scratch =
      core_.TempDir() + QStringLiteral("Tmp") + QString::number(RunState.ArcCounter) + QLatin1Char('/');
  bool otherFiles = false;
  if (!QDir().mkpath(scratch)) {
    core_.UI().ShowMessage(TMessageKind::Error, QStringLiteral("Не могу создать ") + scratch);
    RunState.StopRequested = true;
    return false;
  }

  // The archive is open until its scratch folder goes; its entries are named by their
  // path inside the outer archive.
  const QString prefix = archives_.empty() ? QString() : EntryKey(fn) + QStringLiteral("!/");
  archives_.push_back({fn, scratch, prefix});
  struct TClosed {
    std::vector<TOpenArchive>& open;
    ~TClosed() { open.pop_back(); }
  } closed{archives_};
  const bool outer = IsOuterArchive();
  // An archive of the input goes (or is repacked) only while it is still the file that
  // was unpacked: one rewritten meanwhile holds someone's new work.
  const TFileVersion read = walkedVersion_;
  const auto unchanged = [&] { return !outer || UnchangedSinceRead(fn, read, level); };

  bool result = false;
  bool unpackedAll = false;
  QStringList names;
  if (ArcType == artAbbrevia && reader) {
    TUnpackedNames unpacked(scratch, [&log, &indent](const QString& stored, const QString& name) {
      log.WriteLogStr(indent + QStringLiteral("Слишком длинное имя в архиве (больше 255 байт): ") + stored +
                          QStringLiteral(" - распаковано как ") + name,
                      1);
    });
    reader->SetItemHook([&unpacked](TArchiveItem& item) { unpacked.Rename(item); });
    reader->SetFailureHook([&log](const TArchiveFailure& failure) {
      if (failure.Code == 0) return;
      log.WriteLogStr(QStringLiteral("Ошибка распаковки! ") + failure.Text().trimmed(), 2);
      RunState.LastErrorCode = ArchiveError(failure.Code);
    });
    unpackedAll = reader->ExtractAll(scratch);
    names = reader->ExtractedFiles();
    if (!unpackedAll && RunState.LastErrorCode == TRunError::None) {
      log.WriteLogStr(indent + QStringLiteral("Не могу распаковать ") + fn.trimmed(), 2);
      log.WriteLogStr(indent + reader->ErrorMessage(), 2);
      RunState.LastErrorCode = TRunError::UnpackFailed;
    }
    // An item that could not be unpacked keeps the archive, but the files that were
    // unpacked whole are processed all the same.
    result = unpackedAll || !names.isEmpty();
    reader->Close();
  } else if (ArcType == artRar) {
    // Found by its signature, but the reader cannot open it.
    log.WriteLogStr(
        QStringLiteral("UnRar Error ") + FileNameOf(fn) + QStringLiteral(" - Error ") + QString::number(aecOpenFailed),
        2);
    RunState.LastErrorCode = ArchiveError(aecOpenFailed);
  } else {
    log.WriteLogStr(indent + QStringLiteral("Не могу распаковать ") + fn.trimmed(), 2);
    RunState.LastErrorCode = TRunError::UnpackFailed;
  }

  if (result) {
    for (QString name : names) {
      if (RunState.StopRequested) {
        result = false;
        break;
      }
      while (name.endsWith(QChar(0))) name.chop(1);
      if (name.isEmpty() || name.endsWith(QLatin1Char('\\'))) continue;
      const QString path = scratch + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
      if (!QFileInfo::exists(path)) {
        log.WriteLogStr(indent + QStringLiteral("файл не существует ") + scratch + name, 2);
        RunState.LastErrorCode = TRunError::UnpackedFileMissing;
        result = false;
        continue;
      }
      // Written out by a run that was killed before it could delete the archive.
      if (MySettings.DoDelInpFiles && mode == TFb2WorkMode::fwmDoCheck) {
        const QString earlier = Durability().EarlierOutput(archives_.front().Path, EntryKey(path));
        if (!earlier.isEmpty() && DeleteFileForced(path)) {
          log.WriteLogStr(LogIndent(level + 1) + FileNameOf(path) + QStringLiteral(" уже записан в ") + earlier +
                          QStringLiteral(" прерванным запуском"));
          fb2find = true;
          continue;
        }
      }
      RunState.LastErrorCode = TRunError::None;
      const bool r = DoFile(path, level + 1, true, mode, fb2find);
      result = result && (r || RunState.LastErrorCode == TRunError::NotABook);
      if (RunState.LastErrorCode == TRunError::NotABook) otherFiles = true;
      // Whatever was not moved out (a kept or repacked inner archive, a file that could
      // not be deleted) must stay with this archive.
      if (RunState.Preview ? !previewGone_.contains(path) : QFileInfo::exists(path)) otherFiles = true;
      if (RunState.LastErrorCode != TRunError::None && RunState.LastErrorCode != TRunError::NotABook) break;
      core_.UI().ProcessMessages();  // the stop button is seen between entries
    }
  }
  if (!RunState.Preview && HoldsFiles(scratch)) otherFiles = true;
  result = result && unpackedAll;

  if (!result) {
    log.WriteLogStr(indent + QStringLiteral("Обработаны не все файлы в архиве ") + FileNameOf(fn), 1);
    RunState.LastErrorCode = TRunError::ArchiveIncomplete;
  }

  bool removed = false;
  if (MySettings.DoDelInpFiles && RunState.Preview) {
    // Nothing is repacked or deleted: the archive counts as the real run would leave it.
    removed = RunState.LastErrorCode == TRunError::None && !otherFiles && fb2find && unchanged();
    if (removed && !outer) previewGone_.insert(fn);
  } else if (MySettings.DoDelInpFiles) {
    const bool codeOk = RunState.LastErrorCode == TRunError::None || RunState.LastErrorCode == TRunError::NotABook;
    if (codeOk && MySettings.DoDelInpFromArc && otherFiles && fb2find && unchanged()) {
      core_.FileNameForArc.clear();
      const QString dir = DirectoryOf(fn);
      const QString newName = UniqueFileName(dir, FileNameOf(fn) + QStringLiteral(".zip"));
      bool repacked = false;
      qint64 record = 0;
      {
        const TExpectOutput expect(Durability(), outer ? LooseInput(fn) : TReplacedInput{});
        repacked = CompressFile(dir + newName, scratch, scratch, true, true);
        record = Durability().CurrentRecord();
      }
      if (repacked) {
        --RunState.ProcessedCount;  // a repacked archive is not a book
        // An archive of the input goes only when all that replaces it is on disk.
        if (outer) Durability().Sync();
        if (!unchanged()) {
          // The repacked copy stays beside it: it holds only what the run left of the old one.
        } else if (!(outer ? RemoveInputFile(fn, level) : DeleteFileForced(fn))) {
          log.WriteLogStr(indent + QStringLiteral("не могу удалить ") + fn, 1);
          RunState.LastErrorCode = TRunError::NotDeleted;
        } else if (outer) {
          Durability().ArchiveGone(fn);
          Durability().Done(record);
        }
      }
    } else if (RunState.LastErrorCode == TRunError::None && !otherFiles && fb2find) {
      if (outer) Durability().Sync();
      if (unchanged()) {
        removed = outer ? RemoveInputFile(fn, level) : DeleteFileForced(fn);
        if (removed && outer) Durability().ArchiveGone(fn);
        if (!removed) {
          log.WriteLogStr(indent + QStringLiteral("не могу удалить ") + fn, 1);
          RunState.LastErrorCode = TRunError::NotDeleted;
        }
      }
    }
  }
  if (!removed) ++RunState.KeptArchiveCount;
  // An archive kept on purpose is processed anew by the next run, as it always was; one
  // left by a stopped run keeps the records of its entries written, so that they are
  // not written twice.
  if (outer && !RunState.StopRequested) Durability().ArchiveGone(fn);

  core_.ClearScratch(scratch, true);
  return result;
}

bool TBookAnalizer::CompressFile(const QString& arcfilename, const QString& sourcepth, const QString& basedir,
                                 bool astoredir, bool arecursedir, bool durable) {
  TRunLog& log = core_.Log();
  const QString dir = DirectoryOf(arcfilename);
  if (!TFileStatus(dir).IsDir() && !QDir().mkpath(dir)) {
    RunState.LastErrorCode = TRunError::ZipFolderFailed;
    log.WriteLogStr(QStringLiteral("не могу создать ") + dir, 2);
    return false;
  }
  if (TFileStatus(arcfilename, false).Exists()) {
    RunState.LastErrorCode = TRunError::ZipExists;
    log.WriteLogStr(QStringLiteral("файл ") + arcfilename + QStringLiteral(" уже существует"), 1);
    return false;
  }

  TZipWriter writer;
  writer.SetDurable(durable);
  writer.SetFailureHook([this, &log](const TArchiveFailure& failure) {
    if (failure.Code == 0) return;
    log.WriteLogStr(QStringLiteral("Ошибка архивации! ") + failure.Text().trimmed(), 2);
    RunState.LastErrorCode = ArchiveError(failure.Code);
    StopIfDiskFull(failure.Text());
  });
  if (writer.Create(arcfilename)) {
    if (astoredir) {
      writer.AddFolder(sourcepth, basedir, true, arecursedir);
    } else {
      if (!core_.FileNameForArc.isEmpty()) writer.SetNextStoredName(core_.FileNameForArc);
      writer.AddFile(sourcepth);
    }
    writer.Finish();
  }

  const bool ok = RunState.LastErrorCode == TRunError::None || RunState.LastErrorCode == TRunError::NotABook;
  const TFileStatus written(arcfilename);
  if (written.Exists() && written.Size() > 0) {
    if (ok) ++RunState.ProcessedCount;
    return ok;
  }
  if (ok) {
    RunState.LastErrorCode = TRunError::ZipFailed;
    log.WriteLogStr(QStringLiteral("Zip ") + arcfilename + QStringLiteral(" error"), 2);
  }
  return false;
}

}  // namespace shelvix
