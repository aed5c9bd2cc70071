#pragma once
// TBookAnalizer: the per-run book processor.

#include "archive/ArchiveTypes.h"
#include "base/FileOps.h"
#include "base/OutputJournal.h"
#include "checks/CheckContext.h"
#include "bookindex/BookIndex.h"
#include "run/PreviewOutputs.h"
#include "run/RunReport.h"
#include "run/RunUndo.h"
#include "run/RunDurability.h"
#include "text/LangDetect.h"
#include "xml/XmlDocument.h"
#include "xml/XmlSchema.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shelvix {

class TShelvixCore;
class TContentSearch;

enum class TFb2WorkMode { fwmDoCheck, fwmDoFind };

class TBookAnalizer {
 public:
  explicit TBookAnalizer(TShelvixCore& core);
  ~TBookAnalizer();

  // One file of a walk or of an archive. fb2find becomes true when the file (or a
  // file inside an archive) was processed with success.
  bool DoFile(const QString& fn, int level, bool inner, TFb2WorkMode mode, bool& fb2find);
  // One book of a run: load, check, ask, name, write into the folder of its fate.
  // True when the book was written to a target folder.
  bool DoFb2File(const QString& fname, int level, bool inner);
  // One book of a content search: load, test against Search, deliver into OutDir.
  // True when the book was delivered.
  bool DoFb2FileForFind(const QString& fn, int level, bool inner);
  // The conditions of the current content search (null outside a search).
  const TContentSearch* Search = nullptr;

  // The first analysis pass (FirstPass in checks/AnalysisPasses.h) over the loaded
  // description: may correct the model, set the book's fate to suspicious or other
  // language; sets LanguageOK and PicturesOK and notes a changed document in RunState.
  void CheckData(const QString& fname, int level);
  // The second pass (SecondPass) against the reference data; true when the book needs
  // no question. A changed document is noted in fileChanged.
  bool CheckNodes(const QString& fname, int level, bool& NoAllFind, bool& fileChanged);

  // Archives: unpacks into a numbered scratch folder, feeds every file back into DoFile
  // one level deeper, then deletes, keeps or repacks the archive. True when every file
  // inside was processed with success or is not a book.
  bool DoArchive(const QString& fn, TFB2MArcType ArcType, int level, TFb2WorkMode mode, bool& fb2find);
  // Writes a new ZIP: the file sourcepth (its name alone, or FileNameForArc), or with
  // astoredir the files below basedir with their folders. Adds 1 to ProcessedCount.
  // Without `durable` the ZIP is not synced: for a copy of files that stay.
  bool CompressFile(const QString& arcfilename, const QString& sourcepth, const QString& basedir, bool astoredir,
                    bool arecursedir, bool durable = true);
  // Whether a file is an archive the reader opens (artAbbrevia) or a RAR found by its
  // signature (artRar); an opened archive is kept open for DoArchive. A file that
  // cannot be read, that looks like an archive whose headers cannot be read, or that is
  // named as an archive and is none, is neither, with an error line that says why; the
  // last two, in the input folder itself, count as archives left in place.
  TFB2MArcType DetectArchive(const QString& fn, int level);

  // Books loaded and checked ahead by worker threads; null when the run has none.
  void SetPreparer(std::unique_ptr<class TBookPreparer> preparer);
  // Every book processed from now on gets a record in report (null: none).
  void SetReport(TRunReport* report) { report_ = report; }
  // What the run changes goes into undo (null: the run is not kept for taking back).
  void SetUndo(TUndoRecord* undo) {
    undo_ = undo;
    Durability().SetUndo(undo);
  }
  TBookPreparer* Preparer() { return preparer_.get(); }
  // The duplicate check over the book index (null: off). Owned from here on.
  void SetDuplicates(std::unique_ptr<class TRunDuplicates> duplicates);
  class TRunDuplicates* Duplicates() { return duplicates_.get(); }
  // The run ended: what the book index was told reaches the database.
  void EndIndexRun();

  // Books of the run that could not be written to their target folder.
  int WriteFailures() const { return writeFailures_; }

  // Group syncs, deferred deletion of inputs and the journal of the run.
  TRunDurability& Durability() { return *durability_; }

  // Time stamp of the input file of the current book.
  QDateTime CurrentFileAge;

  // The one document of the run that every book is parsed into.
  TXmlDocument& XML() { return FXML; }
  const TXmlDocument& XML() const { return FXML; }
  // The schema cache of the run (null when validation is off); shared with the workers
  // that prepare books, which may outlive the run.
  void SetSchemaCache(std::shared_ptr<const TXmlSchemaCache> cache) { XSDL = std::move(cache); }
  const TXmlSchemaCache* SchemaCache() const { return XSDL.get(); }
  std::shared_ptr<const TXmlSchemaCache> SharedSchemaCache() const { return XSDL; }

  // Parses fn into the document: 0 loaded, 2 not parsable (logged with DoValidErrLog).
  // A book a worker prepared is taken over instead. A tree loaded ReadOnly must not be
  // changed (the content search only reads it). With DoRepairMarkup a book the parser
  // refuses for a usual markup fault is repaired on load; loaded Editable, each repair is
  // a line of the log (indented for level) and the book counts as changed.
  int LoadFB2File(const QString& fn, TXmlLoad use = TXmlLoad::Editable, int level = 0);
  // Validates the document's root element: 0 valid or validation off, 1 invalid,
  // 2 validation failed. do_log false keeps the log untouched.
  int CheckXML(bool do_log);
  // Writes the document to fn, plain or re-indented with NodeIndentStr. Throws
  // TXmlError when the file cannot be written.
  void XMLSaveToFile(const QString& fn, bool DoFormat);

 private:
  // One book on its way through DoFb2File or a search's delivery.
  struct TBookRun {
    QString fname;      // the file being processed (the edited copy after an external edit)
    QString inputFile;  // the input file as found
    int level = 0;
    bool inner = false;
    bool parsed = false;
    bool invalid = false;
    bool ok = false;
    bool NoAllFind = false;
    bool SuspName = false;
    bool result = false;
    QString targetDir;
    QString newName;
    QString outName;
    TFileVersion inputVersion;  // the loose input as it was read
    std::optional<bool> valid;  // the schema's verdict, when the book was validated
    bool asked = false;         // a preview would have opened the editor for it
    std::optional<TBookFingerprint> print;  // when the run checks for duplicates
    bool toDuplicates = false;              // goes to the duplicates folder
    QString packedEntry;                    // the book's name inside its output ZIP
  };
  bool ProcessBook(TBookRun& book);
  // The report's record of a book DoFb2File processed.
  TReportedBook Reported(const TBookRun& book, bool placed, const QStringList& lines, qint64 milliseconds) const;
  // A book of the walk as found: a loose one with the version its file had when the walk
  // reached it.
  TBookRun BookOf(const QString& fname, int level, bool inner) const;
  bool AskUser(TBookRun& book);
  // The book against the book index: logs what it repeats and, by DuplicatesMode, sends
  // it (or the copy already there) to the duplicates folder.
  void CheckDuplicate(TBookRun& book);
  // The better copy is the book in hand: the file already there goes to the duplicates
  // folder (kept for taking the run back like an input).
  void MoveAsideWorseCopy(const TBookRun& book, const TIndexedBook& worse);
  // The index learns of a placed book.
  void IndexPlaced(const TBookRun& book);
  // Runs work on the book index; a failure of the database is a line of the log (the book
  // goes on unchecked) rather than the end of the run.
  bool WithIndex(const std::function<void()>& work);
  // The book editor's take-back of an edited copy: the copy must parse as a book and,
  // when the book in hand validates, validate too; then it becomes the book in hand.
  bool TakeBackEditedCopy(TBookRun& book, const QString& copy, QString& why);
  void ChooseNewName(TBookRun& book);
  // The input's own file name as a new name (through the 8-bit code page with
  // DoRenameUnicodeFileName), cut to what the file system holds.
  QString InputFileName(const TBookRun& book) const;
  bool WriteBook(TBookRun& book);
  bool WriteChangedBook(TBookRun& book);
  bool WriteUnchangedBook(TBookRun& book);
  // What WriteChangedBook and WriteUnchangedBook would write, decided without writing:
  // the bytes go to the scratch folder only, to be compared and numbered.
  bool PreviewChangedBook(TBookRun& book);
  bool PreviewUnchangedBook(TBookRun& book);
  // The preview's placing of a book whose output (a scratch file with its bytes) would be
  // written under a numbered variant of baseName in the target folder.
  void PreviewPlace(TBookRun& book, const QString& baseName, const QString& bytes, bool checkFirst);
  void DeleteInput(const QString& path, int level);
  // An input of the input folder the run is done with: moved into the run's keep folder
  // when the run can be taken back, deleted otherwise (or when it cannot be kept).
  bool RemoveInputFile(const QString& path, int level);
  // What the book's output replaces, for the journal: its input when it is deleted, the
  // entry of the archive being processed when that archive is deleted; nothing when
  // the input stays.
  TReplacedInput ReplacedBy(const TBookRun& book) const;
  // Deletes an input whose output was written: a loose one once the output is on disk
  // (the journal record then is done), an unpacked copy of an archive entry at once. A
  // loose input changed since it was read stays, with a log line.
  void RemoveReplacedInput(const TBookRun& book, const QString& path);
  // Whether a file of the input folder is still the version that was read; logs why it
  // stays when it is not.
  bool UnchangedSinceRead(const QString& path, const TFileVersion& read, int level);
  // The path of a file unpacked from the archives being processed, as the journal names
  // it: the entry's path in its archive, with "!/" between archives inside archives.
  QString EntryKey(const QString& unpacked) const;
  // Whether the archive being processed is a file of the input (not one unpacked from
  // another archive).
  bool IsOuterArchive() const { return archives_.size() == 1; }
  // A book inside the open archives as the person knows it: the outermost archive and
  // the entries down to the book, joined by " → ".
  QString ArchiveEntryName(const QString& fname) const;
  // The target folder already holds the book's bytes under `existing`: the book counts
  // as placed there and nothing more is written.
  void TakeExistingOutput(TBookRun& book, const QString& existing);
  void LogExistingOutput(const TBookRun& book, const QString& existing);
  // After the book was written as outName, a numbered variant of baseName: when an
  // earlier variant holds the same bytes, the new file goes again.
  void KeepEarlierSameOutput(TBookRun& book, const QString& baseName);

  // The context of the analysis passes for the current book.
  TCheckContext CheckContextFor(const QString& fname, int level);

  // The document's file name without folder, as log lines name the book.
  QString DocumentFileName() const;
  // A write that failed for want of room stops the run: no further book could be
  // written either, and each would be read and checked in vain.
  void StopIfDiskFull(const QString& failure);

  TShelvixCore& core_;
  std::unique_ptr<TRunDurability> durability_;
  // The archives being processed, the outer first: their scratch folders and the path
  // of each inside the outer archive (with "!/" after it).
  struct TOpenArchive {
    QString Path;
    QString Scratch;
    QString Prefix;
  };
  std::vector<TOpenArchive> archives_;
  std::unique_ptr<class TArchiveReader> openArchive_;
  TXmlDocument FXML;
  // The language of FXML's body text as the worker that loaded it detected it.
  std::optional<TLangDetection> loadedDetection_;
  // The digest of FXML's body text as the worker that loaded it took it (empty: none).
  QString loadedTextDigest_;
  // The version of the book a worker loaded into FXML, read before the run reached it.
  std::optional<TFileVersion> preparedVersion_;
  // The file of the input folder being processed, as it was before anything read it: a
  // loose input or an archive is deleted only while it still is that file.
  TFileVersion walkedVersion_;
  std::shared_ptr<const TXmlSchemaCache> XSDL;
  std::unique_ptr<TBookPreparer> preparer_;
  std::unique_ptr<class TRunDuplicates> duplicates_;
  int writeFailures_ = 0;
  bool referenceLost_ = false;  // the reference database's connection was lost: the run stops
  // A preview's outputs, and the unpacked entries that the real run would have moved out
  // of their scratch folders.
  TPreviewOutputs preview_;
  TRunReport* report_ = nullptr;  // the run's report, when one is written
  TUndoRecord* undo_ = nullptr;   // the run's undo record, when it is kept
  QSet<QString> previewGone_;
};

}  // namespace shelvix
