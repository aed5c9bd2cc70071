// The per-book pipeline: what a file is, and the road of one book from its input file
// into the folder its fate decides.

#include "base/FileOps.h"
#include "base/NativeNames.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "editor/EditorState.h"
#include "editor/ExternalPrograms.h"
#include "model/BookIdentifiers.h"
#include "naming/FileNameBuilder.h"
#include "run/BookAnalizer.h"
#include "bookindex/BookFingerprint.h"
#include "run/RunDuplicates.h"
#include "run/ShelvixCore.h"
#include "text/Cp1251.h"
#include "text/Util.h"
#include "xml/XmlSchema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <optional>

namespace shelvix {

namespace {

// Longest file name, in bytes of its UTF-8 form, that leaves room for the ".n" of a
// unique name and a ".zip" within the 255 bytes a Linux file system allows.
constexpr int kMaxNameBytes = 240;

// Every name from the rename mask ends in it.
const QString kFb2Extension = QStringLiteral(".fb2");

const char* StateWord(TBookFate state) {
  switch (state) {
    case TBookFate::Accepted: return "ok";
    case TBookFate::Invalid: return "невалидный";
    case TBookFate::Suspicious: return "подозрительный";
    case TBookFate::Trash: return "в корзину";
    case TBookFate::OtherLanguage: return "необрабатываемый язык";
    default: return "плохой";
  }
}

QString UpperExtension(const QString& fn) {
  const QString name = FileNameOf(fn.trimmed());
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toUpper();
}

// The last extension of a file name, with its dot (none for a leading dot alone).
QString LastExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot) : QString();
}

// Cuts a folder name so that its UTF-8 form fits the file system, the way names are
// shortened: a bracketed part (the series) goes before the title is cut.
QString FitFolderName(const QString& name) { return ShortenNameToBytes(name, kMaxNameBytes); }

// The same for a file name, whose extension stays.
QString FitFileName(const QString& name) {
  const QString extension = LastExtension(name);
  const QString stem = name.chopped(extension.size());
  return ShortenNameToBytes(stem, kMaxNameBytes - int(extension.toUtf8().size())) + extension;
}

// The end of a book that is not processed: skipped, its error code and the error line,
// with the reason when no earlier line gave it.
bool SkipBook(TRunLog& log, const QString& fname, int level, const QString& reason = QString()) {
  RunState.BookState = TBookFate::Skipped;
  ++RunState.BookCounts[size_t(TBookFate::Skipped)];
  RunState.LastErrorCode = TRunError::BookSkipped;
  log.WriteLogStr(LogIndent(level) + fname + QStringLiteral(" пропущен") +
                      (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
                  2);
  return false;
}

bool AnyRewriteOptionOn(const TMySettings& s) {
  return s.DoRename || s.DoValidation || s.DoLat2Cyr || s.DoCheckName || s.DoCheckGenres || s.DoCheckSeries ||
         s.DoWorkDot || s.Encode2UTF || s.DoSuspiciousCover || s.DoShowCoverInfo || s.DoYo2Ye || s.DoRemoveQuotation ||
         s.DoCheckTrim || s.LangDetectMode != 0;
}

}  // namespace

bool TBookAnalizer::DoFile(const QString& fn, int level, bool inner, TFb2WorkMode mode, bool& fb2find) {
  const QString ext = UpperExtension(fn);
  if (!inner) walkedVersion_ = FileVersionOf(fn);
  // Only regular files are opened as archives: a pipe or device would block the run.
  if (TFileStatus(fn).IsFile() && ext != QLatin1String(".DOC") && ext != QLatin1String(".DOCX") &&
      ext != QLatin1String(".FB2") && ext != QLatin1String(".TXT")) {
    const TFB2MArcType type = DetectArchive(fn, level);
    if (type == artAbbrevia || type == artRar) {
      core_.Log().WriteLogStr(LogIndent(level) + QStringLiteral("Архив ") + fn);
      return DoArchive(fn, type, level, mode, fb2find);
    }
  }
  if (ext != QLatin1String(".FB2")) {
    RunState.LastErrorCode = TRunError::NotABook;
    return false;
  }
  const bool result =
      mode == TFb2WorkMode::fwmDoCheck ? DoFb2File(fn, level, inner) : DoFb2FileForFind(fn, level, inner);
  if (result) fb2find = true;
  return result;
}

QString TBookAnalizer::ArchiveEntryName(const QString& fname) const {
  QString shown;
  for (size_t i = 0; i < archives_.size(); ++i) {
    const QString inner = i + 1 < archives_.size() ? archives_[i + 1].Path : fname;
    const QString& scratch = archives_[i].Scratch;
    if (i == 0) shown = archives_[0].Path;
    shown += QStringLiteral(" → ") + (inner.startsWith(scratch) ? inner.mid(scratch.size()) : FileNameOf(inner));
  }
  return shown;
}

TBookAnalizer::TBookRun TBookAnalizer::BookOf(const QString& fname, int level, bool inner) const {
  TBookRun book;
  book.fname = fname;
  book.inputFile = fname;
  book.level = level;
  book.inner = inner;
  if (!inner) book.inputVersion = walkedVersion_;
  return book;
}

bool TBookAnalizer::DoFb2File(const QString& fname, int level, bool inner) {
  TBookRun book = BookOf(fname, level, inner);
  if (!report_) return ProcessBook(book);
  QStringList lines;
  QStringList* outerCapture = core_.Log().SetCapture(&lines);
  QElapsedTimer timer;
  timer.start();
  const bool placed = ProcessBook(book);
  core_.Log().SetCapture(outerCapture);
  report_->Add(Reported(book, placed, lines, timer.elapsed()));
  return placed;
}

TReportedBook TBookAnalizer::Reported(const TBookRun& book, bool placed, const QStringList& lines,
                                      qint64 milliseconds) const {
  TReportedBook r;
  r.Input = book.inner && !archives_.empty() ? archives_.front().Path : book.inputFile;
  if (book.inner) r.Entry = EntryKey(book.inputFile);
  // A book not placed stays where it was, whatever its checks decided.
  r.Fate = !placed ? (book.asked ? QStringLiteral("asks") : ReportFateName(TBookFate::Skipped))
                   : ReportFateName(RunState.BookState);
  if (placed) r.Output = book.targetDir + book.outName;
  if (placed) r.Name = book.newName;
  r.Lines = lines;
  r.Valid = book.valid;
  if (book.parsed) {
    r.Language = core_.Editor().fb2Data.Language.NewValue();
    for (const auto& warning : core_.Editor().WarningList) r.Warnings.append({warning->WarinigCode, warning->Warning});
  }
  r.Milliseconds = milliseconds;
  return r;
}

bool TBookAnalizer::ProcessBook(TBookRun& book) {
  const TMySettings& s = MySettings;
  TEditorState& editor = core_.Editor();
  TRunLog& log = core_.Log();
  const QString fname = book.fname;
  const int level = book.level;
  const bool inner = book.inner;
  const QString indent = LogIndent(level);

  CurrentFileAge = TFileStatus(fname).Modified();
  editor.OriginalFileName = fname;
  editor.DisplayName = inner ? ArchiveEntryName(fname) : QString();
  // A book is read only from a regular file: a pipe or device would block the run, and
  // a link that leads nowhere holds no book. It is skipped like one that cannot be parsed.
  if (const QString unreadable = WhyNotReadableFile(fname); !unreadable.isEmpty())
    return SkipBook(log, fname, level, unreadable);

  for (;;) {  // a pass starts here again after the book was changed in an external editor
    book.result = false;
    RunState.FileChanged = false;
    book.targetDir = s.OutDir;
    RunState.BookState = TBookFate::Accepted;
    book.parsed = false;
    book.invalid = false;
    editor.fb2FileName.clear();

    if (!AnyRewriteOptionOn(s)) break;  // the book is taken as it is, under its own name

    RunState.BookState =
        LoadFB2File(book.fname, TXmlLoad::Editable, level) == 0 ? TBookFate::Accepted : TBookFate::Skipped;
    if (RunState.BookState == TBookFate::Skipped) break;
    book.parsed = true;
    // A worker read the book before the run reached it: what it read is what counts.
    if (!inner && preparedVersion_ && book.fname == book.inputFile) book.inputVersion = *preparedVersion_;

    TXmlNode root = FXML.DocumentElement();
    if (!root.ChildNodes().FindNode(QStringLiteral("description"))) {
      bool added = false;
      try {
        added = bool(root.AddChild(QStringLiteral("description"), 0));
      } catch (const TXmlError&) {
      }
      if (!added) {
        RunState.BookState = TBookFate::Skipped;
        log.WriteLogStr(indent + book.fname + QStringLiteral(" нарушена структура"), 2);
        book.parsed = false;
        break;
      }
    }

    editor.fb2Data.ClearData();
    editor.fb2Data.LoadData(&FXML);
    CheckData(book.fname, level);
    if (RunState.BookState == TBookFate::OtherLanguage) break;

    editor.fb2s.TextLen = -1;
    editor.SerieConfirm = false;
    editor.DataConfirm = false;
    editor.WarningsClear(false);
    book.ok = CheckNodes(book.fname, level, book.NoAllFind, RunState.FileChanged);
    if (referenceLost_) return false;  // the run stops; the book stays untouched
    editor.CurLogLevel = level;
    editor.locOutDir = book.targetDir;
    editor.locFName = book.fname;
    editor.FileNameConfirm = true;
    editor.NewFileNameMsg.clear();
    editor.fb2FileName = GetFb2FileName(editor, book.SuspName);
    if (book.SuspName) {
      if (editor.BadNameMode == TBadNameMode::MoveToSuspicious) {
        RunState.BookState = TBookFate::Suspicious;
        log.WriteLogStr(indent + editor.NewFileNameMsg, 1);
      }
      book.ok = false;
    }

    // Early validation, for the external editor and for the question about invalid books.
    const bool editorForInvalid = !RunState.Preview && s.DoEditInvalidFile && ProgramExists(editor.pthEditor);
    const bool moveDoubtful = editor.BadNameMode == TBadNameMode::MoveToSuspicious;
    if (editorForInvalid || (s.DoShowDlgForInvalid && !moveDoubtful)) {
      const bool wasModified = editor.fb2Data.Modified();
      editor.fb2Data.SaveXML();
      if (wasModified) editor.fb2Data.SetModified(true);
      const QString copyPath = editor.tmpPath + UniqueFileName(editor.tmpPath, FileNameOf(book.fname));
      book.invalid = CheckXML(!moveDoubtful) != 0;
      book.valid = !book.invalid;
      if (book.invalid && editorForInvalid) {
        log.WriteLogStr(indent + FileNameOf(book.fname) + QStringLiteral(" невалидный."), 1);
        log.WriteLogStr(indent + QStringLiteral("Запуск внешнего редактора для копии файла ") + copyPath, 1);
        XMLSaveToFile(copyPath, true);
        const QByteArray before = MD5OfFile(copyPath);
        const bool ran = EditAndWait(editor.pthEditor, copyPath, editor.pthParamEditor, [this] {
          // The stop button of the run also ends the wait for an editor that hangs.
          core_.UI().ProcessMessages();
          return !RunState.StopRequested;
        });
        if (ran && QFileInfo::exists(copyPath) && MD5OfFile(copyPath) != before) {
          if (s.DoSaveOrigFileTime) SetFileModificationTime(copyPath, CurrentFileAge);
          log.WriteLogStr(indent + copyPath + QStringLiteral(" изменился. Обрабатываем его"), 1);
          book.fname = copyPath;
          continue;
        }
        log.WriteLogStr(indent + copyPath + QStringLiteral(" не изменился"), 1);
      }
      if (book.invalid && s.DoShowDlgForInvalid) book.ok = false;
    }

    if (!AskUser(book)) return false;  // the user stopped the run

    if (s.DoProcessFilesForLangs && RunState.BookState == TBookFate::Accepted &&
        (!RunState.LanguageOK || editor.fb2Data.Language.Modified())) {
      const QString langs = QLatin1Char(',') + s.ProcessFilesLangs + QLatin1Char(',');
      if (!langs.contains(QLatin1Char(',') + editor.fb2Data.Language.NewValue() + QLatin1Char(',')))
        RunState.BookState = TBookFate::OtherLanguage;
    }
    break;
  }

  if (book.parsed) {
    RunState.FileChanged = RunState.FileChanged || editor.fb2Data.Modified() || s.AlwaysRewrite;
    if (RunState.FileChanged) editor.fb2Data.SaveXML();
  }
  if (book.parsed || RunState.BookState == TBookFate::Skipped) {
    if (RunState.BookState != TBookFate::Skipped && RunState.BookState != TBookFate::OtherLanguage && s.Encode2UTF &&
        book.parsed && FXML.Encoding() != QLatin1String("utf-8")) {
      FXML.SetEncoding(QStringLiteral("utf-8"));
      RunState.FileChanged = true;
    }
    if (s.DoValidation && FXML.Active() && (book.parsed || FXML.DocumentElement())) {
      if (RunState.BookState == TBookFate::Accepted ||
          (RunState.BookState == TBookFate::Skipped && FXML.DocumentElement() && !book.parsed &&
           FXML.FileName() == book.fname)) {
        RunState.BookState = TBookFate(CheckXML(true));  // valid, invalid or failed: accepted, invalid or skipped
        if (RunState.BookState != TBookFate::Skipped) book.valid = RunState.BookState == TBookFate::Accepted;
      } else if (RunState.BookState == TBookFate::Suspicious) {
        book.valid = CheckXML(true) == 0;
      }
    }
  }

  if (RunState.BookState == TBookFate::Skipped) return SkipBook(log, book.fname, level);

  CheckDuplicate(book);
  ChooseNewName(book);
  if (!WriteBook(book)) {
    ++RunState.BookCounts[size_t(TBookFate::Skipped)];  // the book stays where it was
    ++writeFailures_;
    return false;
  }
  IndexPlaced(book);
  const TBookFate state = RunState.BookState;
  ++RunState.BookCounts[size_t(state)];
  log.WriteLogStr(indent + FileNameOf(book.fname) + QStringLiteral(": ") + QString::fromUtf8(StateWord(state)) +
                      QStringLiteral(" - ") + book.targetDir + book.outName,
                  int(state));  // the fate's number is the line's kind
  return true;
}

// The questions of one book: returns false when the user stopped the run.
bool TBookAnalizer::AskUser(TBookRun& book) {
  const TMySettings& s = MySettings;
  TEditorState& editor = core_.Editor();
  book.ok = book.ok && RunState.LanguageOK && RunState.PicturesOK;
  if (s.DoShowDlgForShelvixInfo && !editor.fb2Data.ShelvixInfo.NewValue().isEmpty()) book.ok = false;
  editor.FileIsInvalid = book.invalid;

  auto dialogPass = [&]() {
    if (RunState.Preview) {
      // A preview opens no editor: the book is named as one that would ask, and left.
      core_.Log().WriteLogStr(LogIndent(book.level) + FileNameOf(book.fname) + QStringLiteral(": спросит"), 1);
      ++RunState.AskedCount;
      book.asked = true;
      return false;
    }
    // The window may run the node checks and the validation again for this book.
    editor.RecheckNodes = [&] {
      bool noAllFind = false;
      CheckNodes(book.fname, book.level, noAllFind, RunState.FileChanged);
    };
    editor.Revalidate = [this] { return CheckXML(false); };
    editor.TakeBackCopy = [&](const QString& copy, QString& why) { return TakeBackEditedCopy(book, copy, why); };
    const TCorrectResult r = core_.UI().ShowCorrectDialog(editor);
    editor.RecheckNodes = nullptr;
    editor.Revalidate = nullptr;
    editor.TakeBackCopy = nullptr;
    if (editor.FileWasEdited) book.fname = editor.FileNameForEditor;
    if (referenceLost_) return false;  // the window's checks lost the reference database
    switch (r) {
      case TCorrectResult::MoveToSuspicious:
        RunState.BookState = TBookFate::Suspicious;
        book.ok = true;
        break;
      case TCorrectResult::StopRun: RunState.StopRequested = true; return false;
      case TCorrectResult::MoveToTrash:
        RunState.BookState = TBookFate::Trash;
        book.ok = true;
        break;
      default:  // apply
        book.ok = CheckNodes(book.fname, book.level, book.NoAllFind, RunState.FileChanged);
        if (referenceLost_) return false;
    }
    return true;
  };

  const TBadNameMode mode = editor.BadNameMode;
  if (book.ok && ((mode == TBadNameMode::AskWhenNotInReference && book.NoAllFind) ||
                  (mode == TBadNameMode::AskEveryBook && !editor.DataConfirm)))
    if (!dialogPass()) return false;
  if (mode == TBadNameMode::AskWhenSuspicious || mode == TBadNameMode::AskWhenNotInReference ||
      mode == TBadNameMode::AskEveryBook) {
    while (!book.ok)
      if (!dialogPass()) return false;
    // The user may have changed the processing mode in the editor.
    if (editor.BadNameMode != BadNameModeOf(MySettings.BadNameMode) && core_.UI().CanShowEditor()) {
      MySettings.BadNameMode = int(editor.BadNameMode);
      core_.UI().SettingsChangedByProgram();
    }
  }
  return true;
}

bool TBookAnalizer::TakeBackEditedCopy(TBookRun& book, const QString& copy, QString& why) {
  TEditorState& editor = core_.Editor();
  TRunLog& log = core_.Log();
  if (MySettings.DoSaveOrigFileTime) SetFileModificationTime(copy, CurrentFileAge);
  // The copy is read and checked on its own first, so a broken copy replaces nothing.
  TXmlDocument probe;
  try {
    probe.LoadFromFile(copy);
    if (!probe.DocumentElement()) throw TXmlError(QStringLiteral("документ пуст"));
    // Well-formed text that is no FictionBook (an editor that saved something else) is
    // as broken a copy as one that does not parse.
    if (probe.DocumentElement().LocalName() != QLatin1String("FictionBook"))
      throw TXmlError(QStringLiteral("корневой элемент ") + probe.DocumentElement().NodeName() +
                      QStringLiteral(" вместо FictionBook"));
  } catch (const std::exception& e) {
    log.WriteLogStr(LogIndent(book.level) + copy + QStringLiteral(" ошибка открытия : ") + QString::fromUtf8(e.what()),
                    2);
    why = QStringLiteral("Файл испорчен! Оставляю старую копию.");
    return false;
  }
  if (MySettings.DoValidation && XSDL && !editor.FileIsInvalid && XSDL->ValidateRoot(probe).ErrorCode != 0) {
    why = QStringLiteral("Исправленная копия не проходит проверку по схеме! Оставляю старую копию.");
    return false;
  }
  if (LoadFB2File(copy, TXmlLoad::Editable, book.level) != 0) {
    why = QStringLiteral("Файл испорчен! Оставляю старую копию.");
    return false;
  }
  TXmlNode root = FXML.DocumentElement();
  if (!root.ChildNodes().FindNode(QStringLiteral("description"))) root.AddChild(QStringLiteral("description"), 0);
  editor.FileWasEdited = true;
  editor.FileNameForEditor = copy;
  book.fname = copy;
  editor.fb2Data.ClearData();
  editor.fb2Data.LoadData(&FXML);
  CheckData(copy, book.level);
  editor.fb2s.TextLen = -1;
  editor.SerieConfirm = false;
  editor.DataConfirm = false;
  editor.WarningsClear(false);
  bool noAllFind = false;
  CheckNodes(copy, book.level, noAllFind, RunState.FileChanged);
  editor.locFName = copy;
  editor.FileNameConfirm = true;
  editor.NewFileNameMsg.clear();
  bool suspicious = false;
  editor.fb2FileName = GetFb2FileName(editor, suspicious);
  const bool modified = editor.fb2Data.Modified();
  editor.fb2Data.SaveXML();
  editor.fb2Data.SetModified(modified);
  editor.FileIsInvalid = CheckXML(false) != 0;
  return true;
}

void TBookAnalizer::CheckDuplicate(TBookRun& book) {
  const TBookFate fate = RunState.BookState;
  if (!duplicates_ || !book.parsed ||
      (fate != TBookFate::Accepted && fate != TBookFate::Invalid && fate != TBookFate::Suspicious))
    return;
  // The body text is the text the worker read unless the book in hand is an edited copy.
  const bool asLoaded = book.fname == book.inputFile && FXML.FileName() == book.fname;
  book.print = FingerprintOf(FXML, core_.Editor().fb2Data, asLoaded ? loadedTextDigest_ : QString());
  TDuplicateMatch match;
  // The book's own input may be indexed itself (a collection sorted again).
  const QString own = book.inner && !archives_.empty()
                          ? archives_.front().Path + QStringLiteral("!/") + EntryKey(book.inputFile)
                          : book.inputFile;
  if (!WithIndex([&] { match = duplicates_->Find(*book.print, own); })) return;
  const QString prefix = LogIndent(book.level) + FileNameOf(book.fname) + QStringLiteral(": ");
  TRunLog& log = core_.Log();
  for (const QString& path : match.Possible) log.WriteLogStr(prefix + QStringLiteral("возможный дубликат: ") + path, 1);
  if (!match.Same) return;
  log.WriteLogStr(prefix + QStringLiteral("дубликат: уже есть ") + match.Same->Path(), 1);
  if (MySettings.DuplicatesMode == 2) {
    book.toDuplicates = true;
  } else if (MySettings.DuplicatesMode == 3) {
    if (TRunDuplicates::Better(*book.print, TFileStatus(book.fname).Size(), *match.Same))
      MoveAsideWorseCopy(book, *match.Same);
    else
      book.toDuplicates = true;
  }
}

void TBookAnalizer::MoveAsideWorseCopy(const TBookRun& book, const TIndexedBook& worse) {
  TRunLog& log = core_.Log();
  const QString prefix = LogIndent(book.level) + FileNameOf(book.fname) + QStringLiteral(": ");
  const QString from = worse.FilePath();
  if (from != worse.Path()) {
    // An entry of an archive cannot leave it without rewriting the archive.
    log.WriteLogStr(prefix + QStringLiteral("лучшая копия; ") + worse.Path() +
                        QStringLiteral(" в архиве, оставлен на месте"),
                    1);
    return;
  }
  const QString dir = MySettings.OutDirDuplicates;
  const QString to = dir + UniqueFileName(dir, FileNameOf(from));
  if (RunState.Preview) {
    log.WriteLogStr(prefix + QStringLiteral("лучшая копия; ") + from + QStringLiteral(" будет перенесён в ") + to, 1);
    return;
  }
  bool crossDevice = false;
  QString error;
  bool moved = RenameFile(from, to, &crossDevice, &error);
  if (moved && undo_) undo_->MovedInput(from, to);
  if (!moved && crossDevice && CopyFileSafely(from, to, &error)) {
    if (undo_) undo_->Output(to);
    QString note;
    moved = KeepOrDeleteInput(undo_, from, &note);
    if (!note.isEmpty()) log.WriteLogStr(LogIndent(book.level) + note, 1);
    if (!moved) error = QStringLiteral("не могу удалить ") + from;
  }
  if (!moved) {
    log.WriteLogStr(prefix + QStringLiteral("лучшая копия, но не могу перенести ") + from +
                        QStringLiteral(" в папку дубликатов: ") + error,
                    2);
    return;
  }
  SyncFolderEntries(DirectoryOf(to));
  SyncFolderEntries(DirectoryOf(from));
  WithIndex([&] { duplicates_->Gone(worse.Path()); });
  log.WriteLogStr(prefix + QStringLiteral("лучшая копия; ") + from + QStringLiteral(" перенесён в ") + to, 1);
}

void TBookAnalizer::IndexPlaced(const TBookRun& book) {
  if (!duplicates_ || !book.print || book.toDuplicates) return;
  const QString removed = MySettings.DoDelInpFiles && !book.inner ? book.inputFile : QString();
  WithIndex([&] { duplicates_->Placed(book.targetDir + book.outName, book.packedEntry, *book.print, removed); });
}

bool TBookAnalizer::WithIndex(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    core_.Log().WriteLogStr(QStringLiteral("Индекс книг: ") + QString::fromUtf8(e.what()), 2);
    return false;
  }
}

void TBookAnalizer::EndIndexRun() {
  if (duplicates_) WithIndex([&] { duplicates_->EndRun(); });
}

void TBookAnalizer::ChooseNewName(TBookRun& book) {
  const TMySettings& s = MySettings;
  const TEditorState& editor = core_.Editor();
  const TBookFate state = RunState.BookState;
  switch (state) {
    case TBookFate::Suspicious: book.targetDir = s.OutDirWarn; break;
    case TBookFate::Trash: book.targetDir = s.OutDirTrash; break;
    case TBookFate::OtherLanguage: book.targetDir = s.PathForOtherLangsFiles; break;
    case TBookFate::Invalid: book.targetDir = s.OutDirNonValid; break;
    default: book.targetDir = s.OutDir; break;
  }
  if (book.toDuplicates) book.targetDir = s.OutDirDuplicates;
  const QString stateDir = book.targetDir;

  // Without the rename mask the name is the input's own: one plain name, in which "\"
  // is an ordinary character.
  if (editor.fb2FileName.isEmpty() || !book.parsed || state == TBookFate::OtherLanguage || !s.DoRename) {
    book.newName = InputFileName(book);
    return;
  }

  QString name = MakeValidFileName(editor.fb2FileName, true);
  if (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
  if (s.DoCutPathOnSpecDir && book.targetDir != s.OutDir) name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
  name = ShortenName(name, 248);
  if (!name.endsWith(kFb2Extension, Qt::CaseInsensitive)) name += kFb2Extension;

  // Folders of the name go into the target folder; each level is a plain name, so the
  // book stays below its target folder whatever its description says.
  QStringList parts = name.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  QString fileName = parts.isEmpty() ? QString() : parts.takeLast();
  QString dir = book.targetDir;
  for (QString part : parts) {
    part = FitFolderName(part);
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) continue;
    dir += part + QLatin1Char('/');
  }
  // A mask whose last part came out empty (a book without a title) would give a hidden
  // ".fb2", which a later run takes for no book: the input's name stands in.
  fileName = FitFileName(fileName);
  const QString title = fileName.chopped(std::min<qsizetype>(fileName.size(), kFb2Extension.size()));
  book.newName = title.trimmed().isEmpty() ? InputFileName(book) : fileName;
  if (dir != book.targetDir) {
    // The folders made for the book, outermost first, for the undo record.
    QStringList made;
    for (QString d = dir; d.size() > book.targetDir.size() && !TFileStatus(d).Exists();
         d = d.left(d.lastIndexOf(QLatin1Char('/'), -2) + 1))
      made.prepend(d);
    if (RunState.Preview || QDir().mkpath(dir)) {
      if (undo_ && !RunState.Preview)
        for (const QString& folder : made) undo_->Folder(folder);
      book.targetDir = dir;
    } else {
      core_.Log().WriteLogStr(LogIndent(book.level) + QStringLiteral("не могу создать ") + dir, 1);
      book.targetDir = stateDir;
    }
  }
}

void TBookAnalizer::TakeExistingOutput(TBookRun& book, const QString& existing) {
  book.outName = existing;
  Durability().RecordExisting(book.targetDir + existing);
  LogExistingOutput(book, existing);
}

void TBookAnalizer::LogExistingOutput(const TBookRun& book, const QString& existing) {
  core_.Log().WriteLogStr(LogIndent(book.level) + FileNameOf(book.fname) + QStringLiteral(" уже есть в ") +
                          book.targetDir + existing + QStringLiteral(", повторно не записан"));
}

void TBookAnalizer::KeepEarlierSameOutput(TBookRun& book, const QString& baseName) {
  if (book.outName == baseName) return;  // nothing of that name was there before
  const QString written = book.targetDir + book.outName;
  const QString same = SameFileAmongVariants(book.targetDir, baseName, written, book.outName);
  // Should the new file not go, both stay: a double, but nothing lost.
  if (same.isEmpty() || !DeleteFileForced(written)) return;
  TakeExistingOutput(book, same);
}

QString TBookAnalizer::InputFileName(const TBookRun& book) const {
  QString name = FileNameOf(book.fname);
  if (MySettings.DoRenameUnicodeFileName)
    name = MakeValidFileName(FileNameCharacters(name, MySettings.DoFileNamesCp1251), true);
  return FitFileName(name);
}

TReplacedInput TBookAnalizer::ReplacedBy(const TBookRun& book) const {
  if (!MySettings.DoDelInpFiles) return {};  // a copying run keeps its inputs and archives
  if (!book.inner) {
    // The input as it was read: an input changed since then is kept by the next run too.
    TReplacedInput what = LooseInput(book.inputFile);
    if (book.inputVersion.Valid()) {
      what.InputSize = book.inputVersion.Size;
      what.InputModifiedNs = book.inputVersion.ModifiedNs;
    }
    return what;
  }
  if (archives_.empty()) return {};
  return ReplacedInputOf(archives_.front().Path, EntryKey(book.inputFile));
}

QString TBookAnalizer::EntryKey(const QString& unpacked) const {
  for (auto it = archives_.rbegin(); it != archives_.rend(); ++it)
    if (unpacked.startsWith(it->Scratch)) return it->Prefix + unpacked.mid(it->Scratch.size());
  return unpacked;
}

void TBookAnalizer::RemoveReplacedInput(const TBookRun& book, const QString& path) {
  // A rename leaves nothing to journal before: the output in place stands for the book.
  if (Durability().CurrentRecord() == 0) Durability().RecordExisting(book.targetDir + book.outName);
  if (book.inner) {
    DeleteInput(path, book.level);
    return;
  }
  const qint64 record = Durability().CurrentRecord();
  // The book's own input must still be what was read; an edited copy is the run's own.
  const std::optional<TFileVersion> read =
      path == book.inputFile ? std::optional<TFileVersion>(book.inputVersion) : std::nullopt;
  const int level = book.level;
  Durability().AfterSync([this, path, record, read, level] {
    if (!read || UnchangedSinceRead(path, *read, level)) {
      if (!RemoveInputFile(path, level)) core_.Log().WriteLogStr(QStringLiteral("не могу удалить ") + path, 1);
    }
    Durability().Done(record);
  });
}

bool TBookAnalizer::UnchangedSinceRead(const QString& path, const TFileVersion& read, int level) {
  if (FileVersionOf(path) == read) return true;
  core_.Log().WriteLogStr(LogIndent(level) + path +
                              QStringLiteral(" изменился во время обработки и оставлен на месте; записано то, "
                                             "что было прочитано"),
                          1);
  return false;
}

bool TBookAnalizer::RemoveInputFile(const QString& path, int level) {
  QString note;
  const bool removed = KeepOrDeleteInput(undo_, path, &note);
  if (!note.isEmpty()) core_.Log().WriteLogStr(LogIndent(level) + note, 1);
  return removed;
}

void TBookAnalizer::DeleteInput(const QString& path, int level) {
  if (DeleteFileForced(path)) return;
  core_.Log().WriteLogStr(LogIndent(level) + QStringLiteral("не могу удалить ") + path, 1);
  RunState.LastErrorCode = TRunError::NotDeleted;
}

bool TBookAnalizer::WriteBook(TBookRun& book) {
  if (RunState.Preview) return RunState.FileChanged ? PreviewChangedBook(book) : PreviewUnchangedBook(book);
  return RunState.FileChanged ? WriteChangedBook(book) : WriteUnchangedBook(book);
}

void TBookAnalizer::PreviewPlace(TBookRun& book, const QString& baseName, const QString& bytes, bool checkFirst) {
  const QByteArray digest = TPreviewOutputs::FileDigest(bytes);
  // As the real run: an unchanged loose book is looked for among the variants before it
  // gets a name; any other output is compared with the earlier variants once it has one.
  QString same;
  if (checkFirst) same = preview_.SameAmongVariants(book.targetDir, baseName, digest);
  if (same.isEmpty()) {
    book.outName = preview_.UniqueFileName(book.targetDir, baseName);
    if (!checkFirst && book.outName != baseName)
      same = preview_.SameAmongVariants(book.targetDir, baseName, digest, book.outName);
  }
  if (!same.isEmpty()) {
    book.outName = same;
    LogExistingOutput(book, same);
  } else {
    preview_.Add(book.targetDir + book.outName, digest);
  }
  // What the real run would move out of an archive's scratch folder is gone for it.
  if (book.inner || MySettings.DoDelInpFiles) previewGone_.insert(book.inputFile);
}

bool TBookAnalizer::PreviewChangedBook(TBookRun& book) {
  const TMySettings& s = MySettings;
  book.outName = preview_.UniqueFileName(book.targetDir, book.newName);
  const QString bytes = core_.ZipTempDir() + book.outName;
  std::optional<QString> why;
  try {
    XMLSaveToFile(bytes, s.DoFormatXML);
    if (s.DoSaveOrigFileTime) SetFileModificationTime(bytes, CurrentFileAge);
  } catch (const TXmlWriteError& e) {
    why = e.Reason();
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  if (why) {
    core_.Log().WriteLogStr(LogIndent(book.level) + QStringLiteral("не могу записать ") + book.targetDir +
                                book.outName + QStringLiteral(": ") + *why,
                            2);
    RunState.LastErrorCode = TRunError::NotWritten;
    if (QFileInfo::exists(bytes)) DeleteFileForced(bytes);
    return false;
  }
  bool placed = true;
  if (s.OutFileMode == 0) {
    PreviewPlace(book, book.newName, bytes, false);
    ++RunState.ProcessedCount;
  } else {
    const QString zipBase = book.outName + QStringLiteral(".zip");
    const QString zip = core_.ZipTempDir() + zipBase;
    placed = CompressFile(zip, bytes, QString(), false, false);
    if (placed) PreviewPlace(book, zipBase, zip, false);
    if (QFileInfo::exists(zip)) DeleteFileForced(zip);
  }
  DeleteFileForced(bytes);
  return placed;
}

bool TBookAnalizer::PreviewUnchangedBook(TBookRun& book) {
  if (MySettings.OutFileMode == 0) {
    PreviewPlace(book, book.newName, book.fname, true);
    ++RunState.ProcessedCount;
    return true;
  }
  const QString zipBase = book.newName + QStringLiteral(".zip");
  const QString zip = core_.ZipTempDir() + zipBase;
  core_.FileNameForArc = FileNameOf(book.newName);
  const bool written = CompressFile(zip, book.fname, QString(), false, false);
  core_.FileNameForArc.clear();
  if (written) PreviewPlace(book, zipBase, zip, false);
  if (QFileInfo::exists(zip)) DeleteFileForced(zip);
  return written;
}

bool TBookAnalizer::WriteChangedBook(TBookRun& book) {
  const TMySettings& s = MySettings;
  TRunLog& log = core_.Log();
  const QString indent = LogIndent(book.level);
  const bool deleteInput = book.inner || s.DoDelInpFiles;

  if (s.DoBackUp) {
    const QString backupName = UniqueFileName(s.BackupPath, FileNameOf(book.inputFile));
    if (!CopyFileSafely(book.inputFile, s.BackupPath + backupName))
      log.WriteLogStr(indent + QStringLiteral("не могу записать бекап ") + s.BackupPath + backupName, 1);
  }

  book.outName = UniqueFileName(book.targetDir, book.newName);
  const QString outPath = book.targetDir + book.outName;
  // A book that is packed is written unpacked into the scratch folder, so the output
  // folder never holds it unpacked, not even when the run is killed meanwhile.
  const bool packed = s.OutFileMode != 0;
  const QString writtenPath = packed ? core_.ZipTempDir() + book.outName : outPath;
  const TExpectOutput expect(Durability(), ReplacedBy(book));
  std::optional<QString> why;
  try {
    XMLSaveToFile(writtenPath, s.DoFormatXML);
    if (s.DoSaveOrigFileTime) SetFileModificationTime(writtenPath, CurrentFileAge);
  } catch (const TXmlWriteError& e) {
    why = e.Reason();  // the line names the book's output itself
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  if (why) {
    log.WriteLogStr(indent + QStringLiteral("не могу записать ") + outPath + QStringLiteral(": ") + *why, 2);
    RunState.LastErrorCode = TRunError::NotWritten;
    if (QFileInfo::exists(writtenPath)) DeleteFileForced(writtenPath);
    StopIfDiskFull(*why);
    return false;
  }

  if (!packed) {
    KeepEarlierSameOutput(book, book.newName);
    if (deleteInput) RemoveReplacedInput(book, book.inputFile);
    if (book.fname != book.inputFile) DeleteFileForced(book.fname);
    ++RunState.ProcessedCount;
    return true;
  }
  const QString zipBase = book.outName + QStringLiteral(".zip");
  const QString zipName = UniqueFileName(book.targetDir, zipBase);
  const bool zipped = CompressFile(book.targetDir + zipName, writtenPath, QString(), false, false);
  if (zipped) {
    book.packedEntry = book.outName;
    book.outName = zipName;
    KeepEarlierSameOutput(book, zipBase);
    if (deleteInput) RemoveReplacedInput(book, book.inputFile);
    if (book.fname != book.inputFile) DeleteFileForced(book.fname);
  }
  DeleteInput(writtenPath, book.level);
  return zipped;
}

bool TBookAnalizer::WriteUnchangedBook(TBookRun& book) {
  const TMySettings& s = MySettings;
  TRunLog& log = core_.Log();
  const bool deleteInput = book.inner || s.DoDelInpFiles;
  const bool editedCopy = book.fname != book.inputFile;
  const TExpectOutput expect(Durability(), ReplacedBy(book));
  // The input goes once its output is in place: an edited copy at once, the book's own
  // input when the output is on disk.
  auto removeInputs = [&] {
    if (!editedCopy) {
      RemoveReplacedInput(book, book.fname);
      return;
    }
    DeleteInput(book.fname, book.level);
    if (TFileStatus(book.inputFile, false).Exists()) RemoveReplacedInput(book, book.inputFile);
  };

  if (s.OutFileMode == 0) {
    const QString same = SameFileAmongVariants(book.targetDir, book.newName, book.fname);
    if (!same.isEmpty()) {
      TakeExistingOutput(book, same);
      if (deleteInput) removeInputs();
      ++RunState.ProcessedCount;
      return true;
    }
    book.outName = UniqueFileName(book.targetDir, book.newName);
    const QString outPath = book.targetDir + book.outName;
    bool written = false;
    QString error;
    if (deleteInput) {
      // A link is not moved itself: its book is copied out and the link removed, so the
      // output never points back at a file elsewhere. Where the rename fails (another
      // file system, or a folder that does not let the input go), the book is copied and
      // removing the input is a step of its own, with its own line when it fails.
      const bool link = TFileStatus(book.fname, false).IsSymLink();
      bool crossDevice = false;
      const bool renamed = !link && RenameFile(book.fname, outPath, &crossDevice);
      written = renamed || CopyFileSafely(book.fname, outPath, &error);
      // A rename makes no new file: the undo record hears of it here.
      if (renamed && undo_) {
        if (book.inner || editedCopy) undo_->Output(outPath);
        else undo_->MovedInput(book.fname, outPath);
      }
      if (renamed && editedCopy && TFileStatus(book.inputFile, false).Exists())
        RemoveReplacedInput(book, book.inputFile);
      else if (renamed && book.inner)
        Durability().RecordExisting(outPath);  // the entry's record, done when its archive goes
      else if (written && !renamed) removeInputs();
    } else {
      written = CopyFileSafely(book.fname, outPath, &error);
    }
    if (!written) {
      log.WriteLogStr(
          LogIndent(book.level) + QStringLiteral("не могу записать ") + outPath + QStringLiteral(": ") + error, 2);
      RunState.LastErrorCode = TRunError::NotWritten;
      StopIfDiskFull(error);
      return false;
    }
    ++RunState.ProcessedCount;
    return true;
  }

  const QString zipBase = book.newName + QStringLiteral(".zip");
  book.outName = UniqueFileName(book.targetDir, zipBase);
  core_.FileNameForArc = FileNameOf(book.newName);
  const bool written = CompressFile(book.targetDir + book.outName, book.fname, QString(), false, false);
  core_.FileNameForArc.clear();
  if (!written) return false;
  book.packedEntry = FileNameOf(book.newName);
  KeepEarlierSameOutput(book, zipBase);
  if (deleteInput) removeInputs();
  return true;
}

}  // namespace shelvix
