#include "library/LibraryExport.h"

#include "archive/ArchiveReader.h"
#include "base/FileOps.h"
#include "base/NewFile.h"
#include "library/InpxWriter.h"
#include "library/LibraryBookCheck.h"
#include "library/LibraryPacker.h"
#include "base/BookSources.h"
#include "library/OrderedWorkers.h"
#include "xml/XmlDocument.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>

namespace shelvix {

namespace {

QString WithSlash(const QString& dir) {
  const QString clean = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
  return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

// A folder as the file system resolves it (links followed), for telling folders apart;
// a folder not made yet is taken as written.
QString Resolved(const QString& dir) {
  const QString canonical = QFileInfo(dir).canonicalFilePath();
  return WithSlash(canonical.isEmpty() ? dir : canonical);
}

// A collection's name as a file name: what a file name cannot hold becomes "_".
QString CatalogueFileName(const QString& name) {
  QString file = name.trimmed();
  for (QChar& c : file)
    if (c == QLatin1Char('/') || c.unicode() < 0x20) c = QLatin1Char('_');
  if (file.startsWith(QLatin1Char('.'))) file[0] = QLatin1Char('_');
  while (file.toUtf8().size() > 200) file.chop(1);
  return (file.isEmpty() ? QStringLiteral("library") : file) + QStringLiteral(".inpx");
}

// The day after a catalogue version (yyyymmdd), or today when that is later: each
// catalogue written is newer than the one before.
QString NextVersion(const QString& previous) {
  const QDate today = QDate::currentDate();
  const QDate before = QDate::fromString(previous, QStringLiteral("yyyyMMdd"));
  const QDate version = before.isValid() && before >= today ? before.addDays(1) : today;
  return version.toString(QStringLiteral("yyyyMMdd"));
}

QString Key(const QString& source, const QString& entry) { return source + QChar(0) + entry; }

QDateTime FromNs(qint64 ns) { return QDateTime::fromMSecsSinceEpoch(ns / 1000000); }

}  // namespace

// One book on its way: read and checked by a worker, numbered and packed in walk order.
struct TLibraryExport::TJob {
  QString Shown;   // how the lines name the book
  QString Source;  // relative to the exported folder
  QString Entry;   // inside the archive Source
  TReadBook Read;
  TCheckedBook Checked;
  bool EndsSource = true;  // the last book of its file: progress moves on
};

struct TLibraryExport::TWalk {
  TWalk(const TLibraryExportOptions& o, const QString& schema, int threads)
      : Check(schema), Packer(o.LibraryDir, o.BooksPerArchive), Workers(threads) {}
  TLibraryBookCheck Check;
  TLibraryPacker Packer;
  TOrderedWorkers<TJob> Workers;
  QHash<QString, QList<size_t>> Known;      // key → records
  QHash<QString, QList<size_t>> InArchive;  // archive → records of its entries
  std::vector<bool> Seen;                   // per record of the state
  QSet<QString> Unread;                     // sources that could not be read: their books stay as they were
  qint64 FirstNew = 1;                      // the LibId of the first book new in this export
  QString Today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  qint64 NextLibId = 1;
  int Done = 0;
  int Total = 0;
  size_t Window = 4;
  bool Failed = false;
};

TLibraryExport::TLibraryExport(TLibraryExportOptions options) : o_(std::move(options)) {
  o_.SourceDir = WithSlash(o_.SourceDir);
  o_.LibraryDir = WithSlash(o_.LibraryDir);
}

TLibraryExport::~TLibraryExport() = default;

void TLibraryExport::Say(TMessageKind kind, const QString& line) const {
  if (line_) line_(kind, line);
}

QString TLibraryExport::CatalogueFile() const {
  return state_.InpxFile.isEmpty() ? QString() : o_.LibraryDir + state_.InpxFile;
}

TLibraryExportOutcome TLibraryExport::Run() {
  counts_ = {};
  if (!Prepare()) return TLibraryExportOutcome::NotStarted;
  Say(TMessageKind::Information, QStringLiteral("Выгрузка библиотеки из %1 в %2").arg(o_.SourceDir, CatalogueFile()));
  RemoveLeftovers();
  const bool complete = Walk();
  if (walk_->Failed) {
    walk_->Packer.Discard();
    return Fail(walk_->Packer.Error());
  }
  if (StopRequested()) {
    walk_->Packer.Discard();
    Say(TMessageKind::Warning, QStringLiteral("Выгрузка остановлена; прежний каталог остался как был"));
    return TLibraryExportOutcome::Stopped;
  }
  MarkGone(complete);
  return Commit();
}

bool TLibraryExport::Prepare() {
  auto refuse = [this](const QString& why) {
    Say(TMessageKind::Error, why);
    return false;
  };
  if (!QFileInfo(o_.SourceDir).isDir()) return refuse(QStringLiteral("Нет папки с книгами ") + o_.SourceDir);
  const QString source = Resolved(o_.SourceDir);
  const QString library = Resolved(o_.LibraryDir);
  if (library.startsWith(source) || source.startsWith(library))
    return refuse(QStringLiteral("Папка библиотеки %1 и папка с книгами %2 не должны лежать одна в другой")
                      .arg(o_.LibraryDir, o_.SourceDir));
  const int threads = o_.Threads > 0 ? o_.Threads : std::max(1, QThread::idealThreadCount());
  try {
    walk_ = std::make_unique<TWalk>(o_, o_.SchemaFile, threads);
  } catch (const TXmlError& e) {
    return refuse(QStringLiteral("Не могу загрузить схему FictionBook: ") + e.Message());
  }
  walk_->Window = size_t(2 * threads + 2);
  if (!QDir().mkpath(o_.LibraryDir)) return refuse(QStringLiteral("Не могу создать папку ") + o_.LibraryDir);
  return PrepareState();
}

bool TLibraryExport::PrepareState() {
  const QString path = o_.LibraryDir + QString::fromLatin1(TLibraryState::kFileName);
  if (QFileInfo::exists(path)) {
    QString why;
    if (!state_.Load(path, &why)) {
      Say(TMessageKind::Error, QStringLiteral("Не могу прочитать файл состояния %1: %2").arg(path, why));
      return false;
    }
  } else {
    // Without a state the folder must hold no catalogue or archive: they would be taken
    // for the remains of an export.
    QList<TFolderEntry> entries;
    if (!ListFolder(o_.LibraryDir, &entries)) {
      Say(TMessageKind::Error, QStringLiteral("Не могу прочитать папку ") + o_.LibraryDir);
      return false;
    }
    for (const TFolderEntry& e : entries) {
      if (e.Name.endsWith(QLatin1String(".inpx"), Qt::CaseInsensitive) || IsLibraryArchiveName(e.Name)) {
        Say(TMessageKind::Error, QStringLiteral("В папке %1 уже есть %2, но нет файла состояния %3: это не "
                                                "библиотека Shelvix; выберите пустую папку")
                                     .arg(o_.LibraryDir, e.Name, QString::fromLatin1(TLibraryState::kFileName)));
        return false;
      }
    }
    state_.Name = o_.Name.trimmed().isEmpty() ? QDir(o_.LibraryDir).dirName() : o_.Name.trimmed();
    state_.InpxFile = CatalogueFileName(state_.Name);
    // Written before any archive, so that archives of an export killed before its end
    // are known for what they are.
    QString why;
    if (!WriteFileReplacing(path, state_.Serialize(), &why)) {
      Say(TMessageKind::Error, QStringLiteral("Не могу записать %1: %2").arg(path, why));
      return false;
    }
    stateChanged_ = true;
  }
  if (!o_.Name.trimmed().isEmpty() && o_.Name.trimmed() != state_.Name) {
    state_.Name = o_.Name.trimmed();
    stateChanged_ = true;
  }
  return true;
}

void TLibraryExport::RemoveLeftovers() {
  const QStringList archives = state_.Archives();
  const qint64 max = state_.MaxLibId();
  QList<TFolderEntry> entries;
  ListFolder(o_.LibraryDir, &entries);
  QSet<QString> present;
  for (const TFolderEntry& e : entries) {
    if (e.Kind != TFolderEntry::File) continue;
    present.insert(e.Name);
    qint64 first = 0;
    const bool unfinished = IsLibraryArchiveName(e.Name, &first) && first > max && !archives.contains(e.Name);
    const bool temporary = IsTemporaryNameOf(e.Name, state_.InpxFile) ||
                           IsTemporaryNameOf(e.Name, QString::fromLatin1(TLibraryState::kFileName));
    if (!unfinished && !temporary) continue;
    if (!DeleteFileForced(o_.LibraryDir + e.Name)) {
      Say(TMessageKind::Warning,
          QStringLiteral("Не могу удалить остаток прерванной выгрузки ") + o_.LibraryDir + e.Name);
      continue;
    }
    present.remove(e.Name);
    if (unfinished)
      Say(TMessageKind::Information, QStringLiteral("Удалён архив прерванной выгрузки ") + o_.LibraryDir + e.Name);
  }
  for (const QString& archive : archives)
    if (!present.contains(archive))
      Say(TMessageKind::Warning, QStringLiteral("Нет архива каталога ") + o_.LibraryDir + archive);
}

bool TLibraryExport::Walk() {
  TWalk& w = *walk_;
  for (size_t i = 0; i < state_.Records.size(); ++i) {
    const TLibraryRecord& r = state_.Records[i];
    w.Known[Key(r.Source, r.Entry)].append(i);
    if (!r.Entry.isEmpty()) w.InArchive[r.Source].append(i);
  }
  w.Seen.assign(state_.Records.size(), false);
  w.NextLibId = w.FirstNew = state_.MaxLibId() + 1;

  std::vector<TBookSource> sources;
  const bool complete = ListBookSources(o_.SourceDir, sources, [this](const QString& folder) {
    Say(TMessageKind::Warning,
        QStringLiteral("Не могу прочитать папку %1; книги из неё не отмечаются удалёнными").arg(folder));
  });
  w.Total = int(sources.size());
  // New books are appended to the records: room for one per file found, so that a large
  // collection is not copied from one allocation to the next as it grows.
  state_.Records.reserve(state_.Records.size() + sources.size());

  // Whether a record of the same source, entry, size and time stands for the book; marks
  // it seen (and back when it was marked deleted).
  auto recognised = [&](const QString& source, const QString& entry, const TFileVersion& v) {
    bool found = false;
    for (size_t i : w.Known.value(Key(source, entry))) {
      TLibraryRecord& r = state_.Records[i];
      if (r.SourceSize != v.Size || r.SourceModifiedNs != v.ModifiedNs) continue;
      w.Seen[i] = true;
      found = true;
      if (r.Book.Deleted) {
        r.Book.Deleted = false;
        ++counts_.Restored;
        Say(TMessageKind::Information, source + QStringLiteral(": книга снова на месте"));
      }
    }
    return found;
  };
  // Takes results while too many books wait; false when the export must end.
  auto drain = [&](size_t keep) {
    while (w.Workers.Pending() > keep)
      if (StopRequested() || !Consume(w.Workers.TakeNext())) return false;
    return !StopRequested();
  };
  auto tick = [&] {
    ++w.Done;
    if (progress_) progress_(w.Done, w.Total);
  };

  for (const TBookSource& s : sources) {
    if (!drain(w.Window)) return complete;
    const QString path = o_.SourceDir + s.Relative;
    const TFileVersion version = FileVersionOf(path);
    if (!s.IsArchive) {
      if (recognised(s.Relative, QString(), version)) {
        tick();
        continue;
      }
      const QString relative = s.Relative;
      w.Workers.Submit([&w, path, relative] {
        TJob job{relative, relative, QString(), ReadBookFile(path), {}, true};
        if (job.Read.Why.isEmpty()) job.Checked = w.Check.Check(job.Read.Bytes, relative);
        return job;
      });
      continue;
    }
    // An archive unchanged since its books were exported is not opened again.
    bool exported = false;
    for (size_t i : w.InArchive.value(s.Relative))
      if (recognised(s.Relative, state_.Records[i].Entry, version)) exported = true;
    if (exported) {
      tick();
      continue;
    }
    TArchiveReader reader;
    QString problem;
    reader.SetFailureHook([&problem](const TArchiveFailure& f) {
      if (problem.isEmpty()) problem = f.Text();
    });
    if (reader.Open(path) != TArchiveOpenResult::Opened) {
      Say(TMessageKind::Warning,
          s.Relative + QStringLiteral(": пропущен - не открывается как архив: ") + reader.ErrorMessage());
      ++counts_.Skipped;
      w.Unread.insert(s.Relative);
      tick();
      continue;
    }
    const QString relative = s.Relative;
    bool going = true;
    const bool whole = reader.ReadFiles(
        [&](const QString& name, qint64) { return going && IsBookName(name) && !recognised(relative, name, version); },
        [&](const QString& name, QByteArray bytes) {
          TReadBook read{std::move(bytes), version.Size, version.ModifiedNs, {}};
          const QString shown = relative + QStringLiteral(" → ") + name;
          w.Workers.Submit([&w, read = std::move(read), shown, relative, name]() mutable {
            TJob job{shown, relative, name, std::move(read), {}, false};
            job.Checked = w.Check.Check(job.Read.Bytes, shown);
            return job;
          });
          going = drain(w.Window);
        });
    if (!going) return complete;
    if (!whole) {
      Say(TMessageKind::Warning, relative + QStringLiteral(": прочитан не весь архив: ") + problem);
      ++counts_.Skipped;
      w.Unread.insert(relative);
    }
    // Its books already read wait in the queue; the file counts as done now.
    tick();
  }
  drain(0);
  return complete;
}

bool TLibraryExport::Consume(TJob job) {
  TWalk& w = *walk_;
  if (w.Failed) return false;
  if (job.EndsSource && progress_) {
    ++w.Done;
    progress_(w.Done, w.Total);
  }
  const QString why = !job.Read.Why.isEmpty() ? job.Read.Why : job.Checked.Why;
  if (!why.isEmpty()) {
    Say(TMessageKind::Warning, job.Shown + QStringLiteral(": пропущена - ") + why);
    ++counts_.Skipped;
    if (!job.Read.Why.isEmpty()) w.Unread.insert(job.Source);
    return true;
  }
  TLibraryRecord record;
  record.Book = job.Checked.Book;
  record.Book.LibId = w.NextLibId;
  record.Book.Size = job.Read.Bytes.size();
  record.Book.Date = w.Today;
  record.Source = job.Source;
  record.Entry = job.Entry;
  record.SourceSize = job.Read.Size;
  record.SourceModifiedNs = job.Read.ModifiedNs;
  if (!w.Packer.Add(record.Book.LibId, job.Read.Bytes, FromNs(job.Read.ModifiedNs))) {
    w.Failed = true;
    return false;
  }
  ++w.NextLibId;
  state_.Records.push_back(std::move(record));  // its archive is named when it is finished
  return true;
}

void TLibraryExport::MarkGone(bool walkComplete) {
  TWalk& w = *walk_;
  for (size_t i = 0; i < w.Seen.size(); ++i) {  // the records from before this export
    TLibraryRecord& r = state_.Records[i];
    if (w.Seen[i] || r.Book.Deleted || w.Unread.contains(r.Source)) continue;
    if (!walkComplete) continue;  // a folder not read: its books may be there
    r.Book.Deleted = true;
    ++counts_.Deleted;
    Say(TMessageKind::Information, (r.Entry.isEmpty() ? r.Source : r.Source + QStringLiteral(" → ") + r.Entry) +
                                       QStringLiteral(": книги больше нет, в каталоге отмечена удалённой"));
  }
}

TLibraryExportOutcome TLibraryExport::Commit() {
  TWalk& w = *walk_;
  if (!w.Packer.Flush()) {
    w.Packer.Discard();
    return Fail(w.Packer.Error());
  }
  for (size_t i = w.Seen.size(); i < state_.Records.size(); ++i)
    state_.Records[i].Archive = w.Packer.ArchiveOf(state_.Records[i].Book.LibId);
  for (const QString& archive : w.Packer.Written())
    Say(TMessageKind::Information, QStringLiteral("Записан архив ") + o_.LibraryDir + archive);
  counts_.Added = int(w.NextLibId - w.FirstNew);
  counts_.Archives = int(w.Packer.Written().size());
  counts_.Present = int(std::count_if(state_.Records.begin(), state_.Records.end(),
                                      [](const TLibraryRecord& r) { return !r.Book.Deleted; }));

  const QString inpx = CatalogueFile();
  // A state without a version never had its catalogue written.
  const bool changed =
      stateChanged_ || state_.Version.isEmpty() || counts_.Added > 0 || counts_.Deleted > 0 || counts_.Restored > 0;
  if (changed) {
    state_.Version = NextVersion(state_.Version);
    const QString path = o_.LibraryDir + QString::fromLatin1(TLibraryState::kFileName);
    QString why;
    // The state first: a catalogue is only ever written from a state on disk.
    if (!WriteFileReplacing(path, state_.Serialize(), &why)) {
      w.Packer.Discard();
      return Fail(QStringLiteral("не могу записать %1: %2").arg(path, why));
    }
  }
  const QString summary = QStringLiteral(
                              "книг - %1, новых - %2, отмечено удалёнными - %3, возвращено - %4, "
                              "пропущено - %5, новых архивов - %6")
                              .arg(counts_.Present)
                              .arg(counts_.Added)
                              .arg(counts_.Deleted)
                              .arg(counts_.Restored)
                              .arg(counts_.Skipped)
                              .arg(counts_.Archives);
  if (!changed && !state_.Version.isEmpty() && ReadInpxVersion(inpx) == state_.Version) {
    Say(TMessageKind::Information, QStringLiteral("Каталог %1 не изменился: ").arg(inpx) + summary);
    return TLibraryExportOutcome::Done;
  }
  QString why;
  if (!WriteInpx(inpx, state_, QStringLiteral("Книги из %1, выгруженные Shelvix").arg(o_.SourceDir), &why))
    return Fail(QStringLiteral("не могу записать каталог %1: %2").arg(inpx, why));
  Say(TMessageKind::Information,
      QStringLiteral("Записан каталог %1 (версия %2): ").arg(inpx, state_.Version) + summary);
  return TLibraryExportOutcome::Done;
}

TLibraryExportOutcome TLibraryExport::Fail(const QString& why) {
  Say(TMessageKind::Error,
      QStringLiteral("Выгрузка библиотеки не удалась: %1; прежний каталог остался как был").arg(why));
  return TLibraryExportOutcome::Failed;
}

}  // namespace shelvix
