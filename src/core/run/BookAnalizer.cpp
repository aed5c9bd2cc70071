/*
 * Runs the book-level steps of TBookAnalizer on its one document FXML: the two analysis passes,
 * loading a book (or taking over one a worker already loaded), schema validation and saving.
 * CheckData copies the first pass's verdicts into RunState. CheckNodes seeds the second pass with
 * those same RunState values and writes the book state back, so for each book CheckData must run
 * before CheckNodes. LoadFB2File first clears the worker-supplied detection, digest and version,
 * so those fields describe only the book now in FXML.
 */
#include "run/BookAnalizer.h"

#include "archive/ArchiveReader.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "checks/AnalysisPasses.h"
#include "editor/EditorState.h"
#include "refdb/DataModule.h"
#include "run/BookPreparer.h"
#include "run/RunDuplicates.h"
#include "run/ShelvixCore.h"
#include "text/Util.h"
#include "xml/XmlSave.h"

#include <QFileInfo>

namespace shelvix {

// The durability object is built from the core's log, journal file, current folder and temp
// folder, and lives as long as the analyzer.
TBookAnalizer::TBookAnalizer(TShelvixCore& core)
    : core_(core),
      durability_(std::make_unique<TRunDurability>(core.Log(), core.JournalFile(), core.CurDir(), core.TempDir())) {}

TBookAnalizer::~TBookAnalizer() = default;

void TBookAnalizer::SetPreparer(std::unique_ptr<TBookPreparer> preparer) { preparer_ = std::move(preparer); }

void TBookAnalizer::SetDuplicates(std::unique_ptr<TRunDuplicates> duplicates) { duplicates_ = std::move(duplicates); }

TCheckContext TBookAnalizer::CheckContextFor(const QString& fname, int level) {
  // Detection points into loadedDetection_ when a worker detected the language, so the context is
  // valid only while that book stays loaded.
  return TCheckContext{.Settings = MySettings,
                       .Log = core_.Log(),
                       .Lists = core_.DataModule().Lists,
                       .Editor = core_.Editor(),
                       .IdCount = core_.Program().IdCount,
                       .Document = FXML,
                       .FileAge = CurrentFileAge,
                       .FileName = fname,
                       .Level = level,
                       .Reference = &core_.DataModule(),
                       .Detection = loadedDetection_ ? &*loadedDetection_ : nullptr};
}

void TBookAnalizer::CheckData(const QString& fname, int level) {
  const TCheckResult result = FirstPass(CheckContextFor(fname, level));
  RunState.BookState = result.BookState;
  RunState.PicturesOK = result.PicturesOK;
  RunState.LanguageOK = result.LanguageOK;
  if (result.FileChanged) RunState.FileChanged = true;
}

bool TBookAnalizer::CheckNodes(const QString& fname, int level, bool& NoAllFind, bool& fileChanged) {
  TCheckResult result;
  // The second pass starts from the verdicts the first pass left in RunState, not from a fresh
  // result.
  result.BookState = RunState.BookState;
  result.PicturesOK = RunState.PicturesOK;
  result.LanguageOK = RunState.LanguageOK;
  const bool ok = SecondPass(CheckContextFor(fname, level), result, NoAllFind);
  RunState.BookState = result.BookState;
  if (result.FileChanged) fileChanged = true;
  // A non-empty ReferenceLost stops the whole run through FailRun. Only its first line goes into
  // the message: "timeout\ndetails" gives "(timeout)".
  if (!result.ReferenceLost.isEmpty()) {
    referenceLost_ = true;
    core_.FailRun(QStringLiteral("Потеряна связь с базой данных справочника (") +
                      result.ReferenceLost.section(QLatin1Char('\n'), 0, 0) +
                      QStringLiteral("): обработка остановлена на книге ") + FileNameOf(fname) +
                      QStringLiteral(", она и необработанные книги остались на месте"),
                  true);
  }
  return ok;
}

void TBookAnalizer::StopIfDiskFull(const QString& failure) {
  if (SaysNoSpace(failure))
    core_.FailRun(QStringLiteral("Нет места на диске: обработка остановлена, необработанные книги остались на месте"));
}

QString TBookAnalizer::DocumentFileName() const { return QFileInfo(FXML.FileName()).fileName(); }

int TBookAnalizer::LoadFB2File(const QString& fn, TXmlLoad use, int level) {
  // Cleared before anything else, so a book read from disk never carries the previous book's
  // worker data.
  loadedDetection_.reset();
  loadedTextDigest_.clear();
  preparedVersion_.reset();
  if (preparer_) {
    if (std::optional<TPreparedBook> book = preparer_->Take(fn)) {
      // The run's document keeps its own layout options; the book it held is freed by
      // a worker.
      TXmlDocument done = std::move(FXML);
      FXML = std::move(book->Document);
      FXML.SetIndentStr(done.IndentStr());
      FXML.SetNodeAutoIndent(done.NodeAutoIndent());
      FXML.SetPreserveWhiteSpace(done.PreserveWhiteSpace());
      preparer_->Dispose(std::move(done));
      loadedDetection_ = std::move(book->Detection);
      loadedTextDigest_ = std::move(book->TextDigest);
      preparedVersion_ = book->Version;
      return 0;
    }
  }
  try {
    if (!MySettings.DoRepairMarkup) {
      FXML.LoadFromFile(fn, use);
      return 0;
    }
    // A worker loads strictly and leaves a book it could not parse to this load, so the
    // repairs are said once, here.
    const QStringList repairs = FXML.LoadFromFileRepairing(fn, use);
    // A book only read (the content search) is repaired in memory and never written.
    if (!repairs.isEmpty() && use == TXmlLoad::Editable) {
      for (const QString& repair : repairs)
        core_.Log().WriteLogStr(
            LogIndent(level) + DocumentFileName() + QStringLiteral(": исправлена разметка: ") + repair, 1);
      RunState.FileChanged = true;
    }
    return 0;
  } catch (const std::exception& e) {
    if (MySettings.DoValidErrLog)
      core_.Log().WriteLogStr(DocumentFileName() + QStringLiteral(" ошибка открытия : ") + QString::fromUtf8(e.what()),
                              2);
    return 2;
  }
}

int TBookAnalizer::CheckXML(bool do_log) {
  // With validation off the result is 0 at once, and no schema is needed.
  if (!MySettings.DoValidation) return 0;
  const bool logIt = do_log && MySettings.DoValidErrLog;
  try {
    // A missing schema or an empty document throws into the catch below, so the result is 2
    // (validation failed) rather than 1 (invalid).
    if (!XSDL) throw TXmlError(QStringLiteral("схема не загружена"));
    const TXmlNode root = FXML.DocumentElement();
    if (!root) throw TXmlError(QStringLiteral("документ пуст"));
    // The root element alone is validated, so lines count from its start tag; the log
    // names the line one further down, where it is in the saved book.
    const TXmlParseError error = XSDL->ValidateRoot(FXML);
    if (error.ErrorCode == 0) return 0;
    if (logIt)
      core_.Log().WriteLogStr(DocumentFileName() + QStringLiteral(": ошибка валидации ") + QStringLiteral("\r\n") +
                                  ShortenValueSets(error.Reason) + QStringLiteral("Строка ") + QString::number(error.Line + 1) +
                                  QStringLiteral(". Позиция в строке ") + QString::number(error.LinePos),
                              1);
    return 1;
  } catch (const std::exception& e) {
    if (logIt)
      core_.Log().WriteLogStr(DocumentFileName() + QStringLiteral(": ошибка валидации ") + QString::fromUtf8(e.what()),
                              2);
    return 2;
  }
}

void TBookAnalizer::XMLSaveToFile(const QString& fn, bool DoFormat) {
  // Indents with the NodeIndentStr setting rather than the document's own indent string.
  SaveBookDocument(FXML, fn, DoFormat, MySettings.NodeIndentStr);
}

}  // namespace shelvix
