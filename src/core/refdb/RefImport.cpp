/*
 * Drives a reference import: ImportData opens a session that turns off per-post commits and grid
 * updates, runs the XML reader over the file with a TMySaxHandler, then commits what was written
 * or rolls it back. The handler tracks element depth: level 1 is the root, 2 a table, 3 a record,
 * 4 a field and 5 a field inside an author link. It gathers each record's fields into a flat list
 * and passes them to the record importer when the record ends. Commits happen per batch, at least
 * every second and at each table's end. ImportOnStart imports a start-up file once and then moves
 * it into an archive folder.
 */
#include "refdb/RefImport.h"

#include "base/RunLog.h"
#include "base/UserInterface.h"
#include "db/DatabaseError.h"
#include "refdb/DataModule.h"
#include "refdb/RefTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

namespace shelvix {

namespace {

const QString kRoot = QStringLiteral("shelvix");
const QString kData = QStringLiteral("data");
const QString kStartImportFile = QStringLiteral("startimport.xml");
const QString kImportArchive = QStringLiteral("imp_arch/");
constexpr int kBatch = 1000;
constexpr qint64 kBatchMilliseconds = 1000;

QString TimeText() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

// The datasets an import writes through.
QList<TFbDataSet*> ImportDataSets(TDataModule1& dm) {
  return {&dm.tblAuthors, &dm.tblSeries, &dm.tblScriptVars, &dm.tblExclusions,
          &dm.tblGenres,  &dm.tblFNames, &dm.tblSerAuthors};
}

// While an import runs: InImport is set, posts are not committed one by one (also not
// the links', so a batch is one commit), grids hear nothing until the end. Restored
// whatever happens.
class TImportSession {
 public:
  explicit TImportSession(TDataModule1& dm) : dm_(dm) {
    dm_.InImport = true;
    // Reset for every import; EndField sets it to 2 once a series field USESPECIAL is seen, and
    // the older series layout reads it.
    dm_.SeriesImportVersion = 0;
    for (TFbDataSet* ds : ImportDataSets(dm_)) {
      ds->AutoCommit = false;
      ds->DisableControls();
    }
  }
  ~TImportSession() {
    dm_.InImport = false;
    for (TFbDataSet* ds : ImportDataSets(dm_)) {
      ds->AutoCommit = true;
      ds->EnableControls();
    }
  }
  TImportSession(const TImportSession&) = delete;
  TImportSession& operator=(const TImportSession&) = delete;

 private:
  TDataModule1& dm_;
};

// The first of "startimport.xml", "startimport.1.xml", ... not yet in the folder.
QString FreeArchiveName(const QString& folder) {
  QString name = folder + kStartImportFile;
  // A dangling symbolic link also counts as taken, since exists() follows the link. With
  // startimport.xml and startimport.1.xml present, n reaches 2 and startimport.2.xml is returned.
  for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
    name = folder + QStringLiteral("startimport.%1.xml").arg(n);
  return name;
}

}  // namespace

// ---- the handler ----

TMySaxHandler::TMySaxHandler(TDataModule1& dm, TUserInterface& ui, TRunLog& log, int ImpMode, int ImpOver)
    : dm_(dm), ui_(ui), log_(log), importer_(dm, ui, log, ImpOver), ImpMode(ImpMode) {
  // Commit timing starts with the handler, so the first one-second check counts from construction.
  sinceCommit_.start();
}

void TMySaxHandler::StartElement(const QString& name) {
  // Raised before the switch and lowered at the end of EndElement, so each case is the depth of
  // the element being opened.
  ++level;
  switch (level) {
    case 1:
      fIsShelvixFile = name == kRoot;
      // Thrown at the very first element, before anything is written; ImportData turns it into a
      // message that names the root found.
      if (!fIsShelvixFile) throw TNotReferenceFile{name};
      break;
    case 2: StartTable(name); break;
    case 3:
      // Only a data element inside a selected table starts a new record; its field list and the
      // overflow mark are cleared.
      if (docurtable && name == kData) {
        fields_.Clear();
        tooManyFields_ = false;
      }
      break;
    case 4:
      curfld = name;
      curdata.clear();
      // An author link opens as a marker field with value S and is closed by E in EndField, so the
      // link's own fields sit between the two markers in the flat list.
      if (name == kAuthorRec) AppendField(kAuthorRec, QStringLiteral("S"));
      break;
    // A link's fields reuse curdata while curfld keeps the link element's name, which EndElement
    // checks at level 5.
    case 5: curdata.clear(); break;
    default: break;
  }
}

void TMySaxHandler::Characters(const QString& text) {
  // The value grows to at most kMaxValueLength + 1 characters, so an overlong text stays longer
  // than the limit while the rest is dropped. With 65,530 characters kept and a chunk of 10
  // arriving, only 7 are added, giving 65,537; later chunks are ignored.
  if (skipdata || curdata.size() > kMaxValueLength) return;
  curdata += text.left(kMaxValueLength + 1 - curdata.size());
}

void TMySaxHandler::EndElement(const QString& name) {
  // Level 2 ends a table only when the element names a known table; for an unselected one curtable
  // and docurtable are unset, so EndTable logs nothing.
  if (level == 2) {
    if (RefTableByElement(name)) EndTable();
  } else if (docurtable) {
    if (level == 3 && name == kData) EndRecord();
    else if (level == 4) EndField(name);
    else if (level == 5 && curfld == kAuthorRec) AppendField(name, curdata);
  }
  --level;
  // Every closing element lets the window process events and checks the stop flag; TImportStopped
  // unwinds through the reader to ImportData.
  ui_.ProcessMessages();
  if (dm_.stopping) throw TImportStopped{};
}

void TMySaxHandler::StartTable(const QString& name) {
  const TRefTable* table = RefTableByElement(name);
  if (!table) return;
  // An unselected table is still parsed, but its text is ignored and docurtable stays false, so
  // none of its records reach the importer.
  if ((ImpMode & table->Bit) == 0) {
    skipdata = true;
    return;
  }
  table_ = table;
  curtable = &RefDataSet(dm_, *table);
  docurtable = true;
  skipdata = false;
  // Counts restart per table, and so do the committed counts, so an interrupted table logs only
  // its own stored records.
  RecUpdated = RecAdded = RecTotal = 0;
  committedAdded_ = committedUpdated_ = 0;
  // Reads the table's column rules and stored keys before its first record is handled.
  importer_.BeginTable(*table);
  log_.WriteLogStr(QStringLiteral("import ") + name);
  log_.WriteLogStr(QStringLiteral("start ") + TimeText());
}

void TMySaxHandler::EndTable() {
  if (curtable) {
    ShowProgress(QStringLiteral("Импортировано %1 записей").arg(RecUpdated + RecAdded));
    // The last partial batch is committed before the dataset is re-read, so the refresh shows the
    // stored records.
    Commit();
    curtable->Refresh();
    ShowProgress(QString());
    curtable = nullptr;
  }
  if (docurtable) {
    if (RecUpdated > 0) log_.WriteLogStr(QString());
    log_.WriteLogStr(QStringLiteral("Добавлено записей : %1").arg(RecAdded));
    log_.WriteLogStr(QStringLiteral("Изменено записей : %1").arg(RecUpdated));
    log_.WriteLogStr(QStringLiteral("end ") + TimeText());
    log_.WriteLogStr(QString());
  }
  docurtable = false;
}

void TMySaxHandler::EndRecord() {
  ++RecTotal;
  TImportResult result = irNothing;
  // A record that went over the field limit is logged and skipped whole, without reaching the
  // importer.
  if (tooManyFields_) importer_.LogSkipped(fields_, QStringLiteral("слишком много полей"));
  else result = importer_.ImportRecord(fields_);
  // Only added and updated records count towards a batch: with kBatch 1000 the 1,000th and 2,000th
  // written records commit, while skipped records (irNothing) never trigger a commit.
  if (result == irAdded) ++RecAdded;
  else if (result == irUpdated) ++RecUpdated;
  // Records are committed in batches, and at least every second, so that another writer
  // of the same database (a second import, a program folder's rules) waits for them
  // briefly whatever the machine's load.
  if (result != irNothing && ((RecUpdated + RecAdded) % kBatch == 0 || sinceCommit_.elapsed() >= kBatchMilliseconds))
    Commit();
  // Progress counts every record read, written or not, and is shown after each 1,000.
  if (RecTotal % kBatch == 0)
    ShowProgress(QStringLiteral("Импортировано %1 из %2 записей").arg(RecUpdated + RecAdded).arg(RecTotal));
}

void TMySaxHandler::EndField(const QString& name) {
  AppendField(name, name == kAuthorRec ? QStringLiteral("E") : curdata);
  // USESPECIAL in any series record marks the file as the newer series layout for the rest of the
  // import.
  if (table_ && table_->Bit == rtSeries && name == QLatin1String("USESPECIAL")) dm_.SeriesImportVersion = 2;
}

void TMySaxHandler::AppendField(const QString& name, const QString& value) {
  // Beyond the limit nothing more is stored and the record is marked, so EndRecord skips it with a
  // reason.
  if (fields_.Count() >= kMaxRecordFields) {
    tooManyFields_ = true;
    return;
  }
  fields_.Append(name, value);
}

void TMySaxHandler::ShowProgress(const QString& text) { ui_.SetStatusText(text); }

void TMySaxHandler::Commit() {
  // CommitRetaining keeps the transaction open for the next batch; the counts then become the
  // committed ones.
  dm_.pFIBTransaction1.CommitRetaining();
  sinceCommit_.restart();
  MarkCommitted();
}

void TMySaxHandler::MarkCommitted() {
  committedAdded_ = RecAdded;
  committedUpdated_ = RecUpdated;
}

void TMySaxHandler::LogInterrupted(const QString& reason, int level) {
  // Re-reads the dataset so it shows what survived the final commit or rollback in ImportData.
  if (curtable) curtable->Refresh();
  if (committedUpdated_ > 0) log_.WriteLogStr(QString());
  log_.WriteLogStr(QStringLiteral("end ") + TimeText());
  log_.WriteLogStr(QStringLiteral("Добавлено записей : %1").arg(committedAdded_));
  log_.WriteLogStr(QStringLiteral("Изменено записей  : %1").arg(committedUpdated_));
  log_.WriteLogStr(reason, level);
  log_.WriteLogStr(QString());
}

// ---- the data module's import operations ----

namespace {

// Runs a step and turns its failure into the message the person sees; a failure that
// came first wins.
template <class F>
void Guarded(QString& error, F&& step) {
  // Only the first failure is kept, so a later failure during cleanup does not hide its cause.
  try {
    step();
  } catch (const TXmlReadError& e) {
    if (error.isEmpty()) error = e.Message();
  } catch (const TDatabaseError& e) {
    if (error.isEmpty()) error = e.EngineText();
  } catch (const std::exception& e) {
    if (error.isEmpty()) error = QString::fromUtf8(e.what());
  }
}

}  // namespace

bool TDataModule1::ImportData(const QString& FName, int ImpMode, int ImpOver) {
  // With no table selected there is nothing to read, and it counts as success.
  if ((ImpMode & kAllRefTables) == 0) return true;
  QString error;
  bool stopped = false;
  {
    // The session and handler live in this block, so AutoCommit and the grids are restored before
    // the index statistics and the link refresh below.
    TImportSession session(*this);
    TMySaxHandler handler(*this, ui_, log_, ImpMode, ImpOver);
    Guarded(error, [&] {
      try {
        // A stop and a wrong root are caught inside the guarded step, apart from read and database
        // errors; a wrong root becomes the error text.
        ReadXmlFile(FName, handler);
      } catch (const TImportStopped&) {
        stopped = true;
      } catch (const TNotReferenceFile& e) {
        error = QStringLiteral("не файл справочников (корневой элемент \"") + e.Root + QStringLiteral("\" вместо \"") +
                kRoot + QStringLiteral("\"): ") + FName;
      }
    });
    const bool interrupted = stopped || !error.isEmpty();
    // Records read before a stop or an error were each written whole: they stay, unless
    // the engine cannot store them any more; then they are taken back, and the counts
    // logged are those of the last commit.
    bool committed = false;
    Guarded(error, [&] {
      // The commit is tried also after a stop or an error, so records completed before it are
      // kept.
      pFIBTransaction1.CommitRetaining();
      committed = true;
    });
    if (committed) handler.MarkCommitted();
    else Guarded(error, [&] { pFIBTransaction1.Rollback(); });
    // A stop is logged at level 0 and shows no message; an error gets its log summary only when it
    // came inside a selected table.
    if (stopped) Guarded(error, [&] { handler.LogInterrupted(QStringLiteral("Импорт прерван!"), 0); });
    else if (interrupted && handler.InTable())
      Guarded(error, [&] { handler.LogInterrupted(QStringLiteral("Ошибка импорта! ") + error, 2); });
  }
  Guarded(error, [&] {
    if (ImpMode & rtAuthors) SetIndexStat();
    if (ImpMode & rtSeries) tblSerAuthors.Refresh();
  });
  // A stop returns false without a message box.
  if (!stopped && !error.isEmpty()) ui_.ShowMessage(TMessageKind::Error, QStringLiteral("Ошибка импорта! ") + error);
  return !stopped && error.isEmpty();
}

void TDataModule1::ImportOnStart() {
  const QString archive = CurDir_ + kImportArchive;
  // The archive folder is created even when there is no file to import.
  QDir().mkpath(archive);
  const QString file = CurDir_ + kStartImportFile;
  // Only a regular file is imported, and only with a connected database.
  if (!QFileInfo(file).isFile() || !Connected()) return;
  // Every table is imported with conflict mode 0, which keeps stored values; the file is moved
  // whatever the result, so the next start does not import it again.
  ImportData(file, kAllRefTables, 0);
  const QString target = FreeArchiveName(archive);
  // A failed move is only logged, at level 2, and the file stays in place.
  if (!QFile::rename(file, target))
    log_.WriteLogStr(QStringLiteral("Не могу переместить ") + file + QStringLiteral(" в ") + target, 2);
}

}  // namespace shelvix
