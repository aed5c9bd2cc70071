/*
 * TForm2 is the book editor window, shown once for each book from the shared TEditorState.
 * ShowCorrectDialog fills every field, runs the dialog modally and maps the way out (save,
 * suspicious folder, trash, stop) to a TCorrectResult. Authors, series, genres, text aids and
 * preview are handled by helper objects built over this window. The form itself keeps the title,
 * version, date, ISBN, note, warnings and file name in step with the state's FB2 data, and field
 * handlers are muted by instart_ while loading. Saving passes through FormCloseQuery, which
 * refuses with a message until every open decision is made.
 */
#include "bookeditor/NameDlg.h"

#include "base/RunLog.h"
#include "base/Settings.h"
#include "bookeditor/EditorAuthors.h"
#include "bookeditor/EditorColors.h"
#include "bookeditor/EditorGenres.h"
#include "bookeditor/EditorPreview.h"
#include "bookeditor/EditorSeries.h"
#include "bookeditor/EditorTextAids.h"
#include "checks/DateText.h"
#include "editor/EditorState.h"
#include "editor/ExternalPrograms.h"
#include "model/CheckCodes.h"
#include "model/Fb2Stat.h"
#include "naming/FileNameBuilder.h"
#include "refdb/DataModule.h"
#include "refdialogs/PlainRefDlg.h"
#include "text/Util.h"
#include "ui_NameDlg.h"
#include "widgets/ColumnFlowLayout.h"
#include "widgets/DialogPlacement.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace shelvix {

namespace {

const QString kNbsp = QStringLiteral("\u00A0");
// The date picker's value for "no date".
const QDate kNoDate(1900, 1, 1);

// Formats the number with Russian digit grouping, so 1234567 comes out as "1 234 567" using the
// locale's group separator.
QString Grouped(qint64 n) { return QLocale(QLocale::Russian).toString(n); }

// A text edit shows the note with CR LF line ends when it has bare line feeds.
QString NoteForEdit(const QString& note) {
  // Trimmed first. For example, "a\nb" becomes "a\r\nb", while a note that already contains any \r
  // is left unchanged.
  QString t = note.trimmed();
  if (t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')))
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return t;
}

}  // namespace

TForm2::TForm2(TEditorState& state, TDataModule1& dm, const QString& programDir, QWidget* parent)
    : QDialog(parent), ui(new Ui::TForm2), state_(state), dm_(dm), programDir_(programDir) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // The file panel has a fixed width of 500, and the author panel, added with stretch 1, takes the
  // rest of the status bar.
  statusFile_ = new QLabel(ui->StatusBar1);
  statusFile_->setObjectName(QStringLiteral("StatusPanel0"));
  statusFile_->setFixedWidth(500);
  statusAuthor_ = new QLabel(ui->StatusBar1);
  statusAuthor_->setObjectName(QStringLiteral("StatusPanel1"));
  ui->StatusBar1->addWidget(statusFile_);
  ui->StatusBar1->addWidget(statusAuthor_, 1);
  // The two splitter sides grow in a 2:3 ratio.
  ui->splMain->setStretchFactor(0, 2);
  ui->splMain->setStretchFactor(1, 3);

  // The window fits a small screen: the buttons that open a copy of the book wrap into
  // rows, and texts of any length (translators, document authors, the cover line) never
  // widen it (their whole text is in the tool tip).
  const QMargins copyMargins = ui->gbxOpenCopy->layout()->contentsMargins();
  // The buttons are collected before the old layout is deleted; deleting a Qt layout does not
  // delete its widgets, which stay children of gbxOpenCopy and move into the new flow layout with
  // the old margins.
  QList<QWidget*> copyButtons;
  for (int i = 0; i < ui->gbxOpenCopy->layout()->count(); ++i)
    if (QWidget* w = ui->gbxOpenCopy->layout()->itemAt(i)->widget()) copyButtons << w;
  delete ui->gbxOpenCopy->layout();
  auto* copyRows = new TColumnFlowLayout(ui->gbxOpenCopy, 4);
  copyRows->setContentsMargins(copyMargins);
  for (QWidget* w : copyButtons) copyRows->addWidget(w);
  for (QLabel* label : {ui->lblTranslaters, ui->lblDocAuthors, ui->lblCover})
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
  ui->layISBN->setStretchFactor(ui->lblCover, 1);

  ui->cmbCurMode->addItems({QStringLiteral("Запрашивать при подозрительном файле"),
                            QStringLiteral("Переносить в спец. дир. при подозр. файле"),
                            QStringLiteral("Запр. при отсутствии автора в справочнике"),
                            QStringLiteral("Останавливаться на каждой книге")});
  // kNoDate is the picker's lowest date, and showing it means the book has no date;
  // edtDocDateChange never writes it back.
  ui->edtDocDate->setMinimumDate(kNoDate);
  ui->edtDocDate->setDate(kNoDate);

  // The helpers are owned by this window and live as long as it does; each one works on the window
  // passed to it.
  authors_ = std::make_unique<TEditorAuthors>(*this);
  series_ = std::make_unique<TEditorSeries>(*this);
  genres_ = std::make_unique<TEditorGenres>(*this);
  textAids_ = std::make_unique<TEditorTextAids>(*this, this);
  preview_ = std::make_unique<TEditorPreview>(*this);
  ConnectHandlers();
  // The glance at the book is open from the start where the screen has room for it.
  if (const QScreen* shown = screen(); shown && shown->availableGeometry().width() >= 1300)
    ui->btnPreview->setChecked(true);
}

TForm2::~TForm2() = default;

TDataModule1* TForm2::Reference() { return dm_.Connected() ? &dm_ : nullptr; }

void TForm2::ConnectHandlers() {
  // These result codes map to TCorrectResult in ShowCorrectDialog: mrOk to Apply, mrIgnore to
  // MoveToSuspicious, mrAbort to MoveToTrash and mrCancel to StopRun.
  connect(ui->btnSave, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(ui->btnMoveSpecDir, &QPushButton::clicked, this, [this] { done(mrIgnore); });
  connect(ui->btnMoveTrashDir, &QPushButton::clicked, this, [this] { done(mrAbort); });
  connect(ui->btnAbort, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // The window sees these keys before its controls.
  const auto key = [this](const QKeySequence& sequence, QAbstractButton* button) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    // A shortcut clicks its button only while the button is enabled, so a key cannot trigger a
    // disabled action.
    connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isEnabled()) button->click();
    });
  };
  key(QKeySequence(Qt::Key_F9), ui->btnSave);
  key(QKeySequence(Qt::Key_F5), ui->btnMoveSpecDir);
  key(QKeySequence(Qt::Key_F8), ui->btnMoveTrashDir);
  key(QKeySequence(Qt::Key_F3), ui->btnViewer);
  key(QKeySequence(Qt::Key_F4), ui->btnEditText);
  key(QKeySequence(Qt::CTRL | Qt::Key_F3), ui->btnCompare);
  key(QKeySequence(Qt::CTRL | Qt::Key_F4), ui->btnEditText2);
  key(QKeySequence(Qt::Key_F2), ui->btnPreview);

  connect(ui->cmbWarning, &QComboBox::currentIndexChanged, this, &TForm2::cmbWarningChange);
  connect(ui->btnSetCurWarning, &QToolButton::clicked, this, &TForm2::btnSetCurWarningClick);
  connect(ui->edtBookTitle, &QLineEdit::textChanged, this, [this] {
    // While loading, instart_ mutes this handler; PrepareDataForDlg calls it once itself after the
    // fields are filled.
    if (!instart_) edtBookTitleChange();
  });
  connect(ui->btnSetCurTitle, &QToolButton::clicked, this, &TForm2::btnSetCurTitleClick);
  connect(ui->edtVersion, &QLineEdit::textChanged, this, &TForm2::edtVersionChange);
  connect(ui->edtDocDate, &QDateEdit::dateChanged, this, &TForm2::edtDocDateChange);
  connect(ui->edtISBN, &QLineEdit::textChanged, this, &TForm2::edtISBNChange);
  connect(ui->btnSetISBN, &QToolButton::clicked, this, &TForm2::btnSetISBNClick);
  connect(ui->edtShelvixInfo, &QPlainTextEdit::textChanged, this, &TForm2::edtShelvixInfoChange);
  connect(ui->edtNewFN, &QLineEdit::textChanged, this, &TForm2::edtNewFNChange);
  // textEdited fires only for the user's own edits, never for setText, so typedName_ marks a name
  // that the person typed.
  connect(ui->edtNewFN, &QLineEdit::textEdited, this, [this] { typedName_ = true; });
  ui->edtNewFN->installEventFilter(this);
  connect(ui->btnFNSave, &QToolButton::clicked, this, &TForm2::btnFNSaveClick);
  connect(ui->btnReloadPerl, &QToolButton::clicked, this, &TForm2::btnReloadPerlClick);
  connect(ui->btnFNEditScript, &QToolButton::clicked, this, &TForm2::btnFNEditScriptClick);
  connect(ui->btnScriptVars, &QToolButton::clicked, this, &TForm2::btnScriptVarsClick);
  connect(ui->btnExclusions, &QToolButton::clicked, this, &TForm2::btnExclusionsClick);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  // Typing in or clicking into the file name takes back its confirmation.
  if (watched == ui->edtNewFN && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
    // Any mouse press, a key that produces text, or Backspace or Delete counts as editing. Arrows
    // and bare modifiers leave the confirmation as it is.
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (!key || !key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
      state_.FileNameConfirm = false;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Showing the window

TCorrectResult TForm2::ShowCorrectDialog() {
  // These flags are reset for each book, because the window is reused from book to book.
  instart_ = true;
  state_.FileWasEdited = false;
  state_.FileNameConfirm = false;
  typedName_ = false;
  // Every book starts with the one-time choice: a permanent rule is never carried over
  // from the book before by a hasty "Принять".
  ui->rbSetOnce->setChecked(true);
  // The processing-mode combo box index is the TBadNameMode value.
  ui->cmbCurMode->setCurrentIndex(static_cast<int>(state_.BadNameMode));
  int result = mrCancel;
  // The reference is attached only for the dialog's run and detached both on normal exit and on an
  // exception, which is then rethrown.
  authors_->AttachReference(true);
  try {
    PrepareDataForDlg();
    RestorePlacement();
    result = exec();
  } catch (...) {
    authors_->AttachReference(false);
    throw;
  }
  authors_->AttachReference(false);
  SavePlacement();
  switch (result) {
    case mrCancel: return TCorrectResult::StopRun;
    case mrAbort: return TCorrectResult::MoveToTrash;
    case mrIgnore: return TCorrectResult::MoveToSuspicious;
    // Any other result, mrOk included, applies the book.
    default: return TCorrectResult::Apply;
  }
}

void TForm2::done(int result) {
  // Only saving goes through the checks; the other ways out close without them.
  if (result == mrOk && !FormCloseQuery()) return;
  // A file name typed but not confirmed goes with the book to the suspicious folder or
  // the trash as if confirmed: leaving that way asks no question, so the typed name would
  // be lost without a word. A blank name keeps the built one.
  if ((result == mrIgnore || result == mrAbort) && !state_.FileNameConfirm) {
    const QString typed = ui->edtNewFN->text();
    // A typed name equal to the built one changes nothing.
    if (!typed.trimmed().isEmpty() && typed != state_.fb2FileName) {
      state_.fb2FileName = typed;
      state_.FileNameConfirm = true;
    }
  }
  state_.BeforeCloseDlg = false;
  // Every way out but "Прервать обработку" takes the processing mode chosen here.
  if (result != mrCancel) state_.BadNameMode = static_cast<TBadNameMode>(ui->cmbCurMode->currentIndex());
  ui->edtLastName->clear();
  QDialog::done(result);
}

void TForm2::reject() {
  // Escape or closing the window asks first, with "No" as the default, and stops processing only
  // on "Yes".
  const auto answer = QMessageBox::question(this, QStringLiteral("Shelvix"), QStringLiteral("Прервать обработку?"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer == QMessageBox::Yes) done(mrCancel);
}

void TForm2::PrepareDataForDlg() {
  instart_ = true;
  TFB2FileData& book = state_.fb2Data;
  const TMySettings& s = MySettings;
  // A book from an archive is named by the archive and its entry, not by its scratch copy.
  if (!state_.DisplayName.isEmpty()) setWindowTitle(state_.DisplayName);
  else setWindowTitle(book.XML() ? book.XML()->FileName() : QStringLiteral("Подозрительное имя"));
  // A negative TextLen means the statistics are not computed yet, so they are computed once per
  // book. The encoding is compared in upper case to pick UTF-8 handling.
  if (state_.fb2s.TextLen < 0 && book.XML())
    state_.fb2s = GetFb2Stat(*book.XML(), book.XML()->Encoding().toUpper() == QLatin1String("UTF-8"));
  ShowStatus();

  ui->cbxAuthorForCurLang->setChecked(s.DoCheckAuthorSeriesWithLang);
  for (QWidget* w : {static_cast<QWidget*>(ui->lblSimilar), static_cast<QWidget*>(ui->cobSimilar),
                     static_cast<QWidget*>(ui->btnSimilarUp)})
    w->setEnabled(s.DoShowSimilarAuthors);
  ui->cobSimilar->clear();

  const QString title = book.BookTitle.NewValue();
  // The title is set only when it differs, so an unchanged title is not rewritten.
  if (ui->edtBookTitle->text() != title) ui->edtBookTitle->setText(title);
  ui->edtVersion->setText(book.DocVersion.NewValue());

  authors_->LoadAuthors();
  state_.BeforeCloseDlg = true;
  ShowDate();
  textAids_->LoadLang();
  series_->LoadSeriesTreeView(nullptr);
  genres_->LoadGenres();

  const auto names = [](const TAuthorList& list) {
    QStringList parts;
    for (const auto& a : list) parts << a->GetNameStrWithNick(false);
    // Names are joined with ";" and no blank, for example "A;B" for two translators.
    return parts.join(QLatin1Char(';'));
  };
  ui->lblTranslaters->setText(names(book.Translaters));
  ui->lblTranslaters->setToolTip(ui->lblTranslaters->text());
  ui->lblDocAuthors->setText(names(book.DocAuthors));
  ui->lblDocAuthors->setToolTip(ui->lblDocAuthors->text());

  ui->edtISBN->setText(book.ISBN.NewValue());
  ui->edtISBN->setCursorPosition(0);  // a long value shows its beginning
  ShowISBNState();
  ShowCover();
  preview_->Load();

  ui->edtShelvixInfo->setPlainText(NoteForEdit(book.ShelvixInfo.NewValue()));
  // The note label turns red when the note is not blank and the settings' BadNameMode is not 3.
  PaintError(ui->lblShelvixInfo, !book.ShelvixInfo.NewValue().trimmed().isEmpty() && s.BadNameMode != 3);

  // instart_ is cleared before these calls so that they take effect. The title handler rebuilds
  // the file name unless it is confirmed, and DataChanged(false) then refreshes the name field and
  // its hint without rebuilding.
  instart_ = false;
  // The title's handler refreshes colours, hints and the warnings.
  edtBookTitleChange();
  authors_->EditsChanged();
  DataChanged(false);
  cmbWarningChange();
}

void TForm2::ReloadSeries(const QWidget* tree) {
  const auto* view = qobject_cast<const QTreeWidget*>(tree);
  // The series tree is reloaded with its current selection kept; when the given widget is not a
  // tree, the main series tree's selection is used.
  series_->LoadSeriesTreeView(series_->Selected(view ? view : ui->trvSeries));
}

void TForm2::ShowStatus() {
  const TFB2FileData& book = state_.fb2Data;
  // For example: "UTF-8. Размер файла: 1 234 b, body: 500 s, binary: 0 s", with ". Невалиден"
  // added when the file failed validation.
  QString text = (book.XML() ? book.XML()->Encoding() : QString()) + QStringLiteral(". Размер файла: ") +
                 Grouped(book.FileSize()) + QStringLiteral(" b") + QStringLiteral(", body: ") +
                 Grouped(state_.fb2s.TextLen) + QStringLiteral(" s") + QStringLiteral(", binary: ") +
                 Grouped(state_.fb2s.BinaryLen) + QStringLiteral(" s");
  if (state_.FileIsInvalid) text += QStringLiteral(". Невалиден");
  statusFile_->setText(text);
  PaintError(statusFile_, state_.FileIsInvalid);
}

void TForm2::SetAuthorStatus(const QString& text) { statusAuthor_->setText(text); }

void TForm2::ShowDate() {
  const TFB2Date& date = state_.fb2Data.DocumentDate;
  // The ISO DateValue is tried first, then the text value. Anything that does not parse, or is not
  // later than kNoDate, shows as no date.
  std::optional<QDate> shown = ParseIsoDate(date.DateValue.NewValue());
  if (!shown) shown = ParseIsoDate(date.NewValue());
  // Signals are blocked so that showing the date does not write it back through edtDocDateChange.
  const QSignalBlocker block(ui->edtDocDate);
  ui->edtDocDate->setDate(shown && *shown > kNoDate ? *shown : kNoDate);
}

void TForm2::ShowISBNState() {
  const TFB2TagData& isbn = state_.fb2Data.ISBN;
  // cecAuthorFound marks an ISBN the person accepted with btnSetISBN, so an accepted ISBN is never
  // painted as rejected.
  PaintError(ui->lblISBN, MySettings.DoCheckISBN && !isbn.NewValue().isEmpty() &&
                              isbn.CheckErrorCode() != cecAuthorFound && IsbnRejected(isbn.NewValue()));
}

bool TForm2::IsbnRejected(const QString& isbn) const { return !dm_.Lists.ValidISBN(isbn); }

void TForm2::ShowCover() {
  const TMySettings& s = MySettings;
  TFB2FileData& book = state_.fb2Data;
  ui->lblCover->clear();
  PaintError(ui->lblCover, false);
  // With both cover settings off, the label stays empty and uncoloured.
  if (!s.DoShowCoverInfo && !s.DoSuspiciousCover) return;
  // Pictures are loaded once per book; a later call reuses what was read.
  if (!book.CoverPage.IsLoaded()) {
    try {
      book.LoadPictures(s.DoCheckAllPuctures);
    } catch (const std::exception&) {
      // A cover that does not decode is shown as far as it was read.
    }
  }
  const TFB2Picture& cover = book.CoverPage;
  if (cover.IsPresent()) {
    const QLocale ru(QLocale::Russian);
    // For example: "Обложка image/jpeg Объем - 123,456 Размер - 600x800". The size in bytes is
    // divided by 1000 and shown with three decimals and the Russian decimal comma.
    ui->lblCover->setText(QStringLiteral("Обложка ") + cover.ContentType() + QStringLiteral(" ") +
                          QStringLiteral("Объем") + kNbsp + QStringLiteral("-") + kNbsp +
                          ru.toString(cover.Size() / 1000.0, 'f', 3) + QStringLiteral(" ") + QStringLiteral("Размер") +
                          kNbsp + QStringLiteral("-") + kNbsp + QString::number(cover.Width()) + QStringLiteral("x") +
                          QString::number(cover.Height()));
  } else {
    ui->lblCover->setText(QStringLiteral("Без обложки"));
  }
  PaintError(ui->lblCover, book.IsCoverSuspicious(s.DoSuspiciousCover));
}

// ---------------------------------------------------------------------------------------
// Warnings

QWidget* TForm2::WarningControl(int control) const {
  // Maps a warning's Ctrl code to the widget that gets focus; any other code gives no focus.
  switch (control) {
    case wctBookTitle: return ui->edtBookTitle;
    case wctLang: return ui->cbxLang;
    case wctWarnings: return ui->cmbWarning;
    default: return nullptr;
  }
}

void TForm2::FillcmbWarning() {
  const QSignalBlocker block(ui->cmbWarning);
  ui->cmbWarning->clear();
  // Skipped warnings are left out. Each item's data is the warning object's address, which is
  // later only compared with the list entries and never dereferenced.
  for (const auto& warning : state_.WarningList)
    if (warning->State != dwsSkipped)
      ui->cmbWarning->addItem(warning->Warning, QVariant::fromValue(reinterpret_cast<quintptr>(warning.get())));
  // The warning label is red while any warning is still listed, and the first warning is selected.
  PaintError(ui->lblWarning, ui->cmbWarning->count() > 0);
  if (ui->cmbWarning->count() > 0) ui->cmbWarning->setCurrentIndex(0);
  cmbWarningChange();
}

void TForm2::RefreshWarnings() {
  // The mixed-alphabet warnings are rebuilt from the current title before the list is refilled.
  state_.FillCyrMismatch(ui->edtBookTitle->text());
  FillcmbWarning();
}

void TForm2::cmbWarningChange() { ui->cmbWarning->setToolTip(ui->cmbWarning->currentText()); }

void TForm2::btnSetCurWarningClick() {
  const auto address = ui->cmbWarning->currentData().value<quintptr>();
  for (const auto& warning : state_.WarningList)
    if (reinterpret_cast<quintptr>(warning.get()) == address) warning->State = dwsSkipped;
  RefreshWarnings();
}

// ---------------------------------------------------------------------------------------
// Fields

void TForm2::edtBookTitleChange() {
  TFB2TagData& title = state_.fb2Data.BookTitle;
  const QString text = ui->edtBookTitle->text();
  // The title's warnings are rebuilt from nothing on every change.
  title.Warnings.clear();
  // A title accepted as is stays accepted until its text differs from the stored value. That call
  // only resets the code, and the checks run again on the next change.
  if (title.CheckErrorCode() == cecSkipped) {
    if (text != title.NewValue()) title.SetCheckErrorCode(cecNone);
  } else {
    // Only these two check results are cleared and recomputed; other codes on the title stay.
    if (title.CheckErrorCode() == cecMixedAlphabetWord || title.CheckErrorCode() == cecUnexpectedCase)
      title.SetCheckErrorCode(cecNone);
    if (MySettings.DoCheckLatCyr && HasMixedAlphabetWord(text)) {
      title.SetCheckErrorCode(cecMixedAlphabetWord);
      title.AddWarning(CheckCodeText(cecMixedAlphabetWord) + QStringLiteral("."));
    }
    // The case check runs only with a case mode set and a database connection. A failed check
    // warns with the suggestion, prefixed with "Ожидается по регистру: ", or with the answer text
    // alone when nothing is suggested.
    if (MySettings.SpellCheckCaseMode != 0 && dm_.Connected()) {
      QString answer;
      bool suggested = false;
      if (!dm_.SpellCheck(text, state_.fb2Data.Language.NewValue(), MySettings.SpellCheckCaseMode, answer, suggested)) {
        title.SetCheckErrorCode(cecUnexpectedCase);
        title.AddWarning(suggested ? QStringLiteral("Ожидается по регистру: ") + answer : answer);
      }
    }
  }
  const int code = title.CheckErrorCode();
  PaintError(ui->lblBookTitle, text.trimmed().isEmpty() || code == cecMixedAlphabetWord || code == cecUnexpectedCase);
  if (text != title.NewValue()) title.SetNewValue(text.trimmed());
  ui->edtBookTitle->setToolTip(MarkCyrillicRuns(text));
  const QString lines = title.GetWarningStr();
  ui->lblBookTitle->setToolTip(lines.isEmpty() ? ui->edtBookTitle->toolTip() : lines);
  RefreshWarnings();
  // The file name is rebuilt from the title only while it is not confirmed.
  if (!state_.FileNameConfirm) DataChanged(true);
}

void TForm2::btnSetCurTitleClick() {
  // Marks the title accepted as it stands, then reruns the handler; the skipped code keeps the
  // label from turning red.
  state_.fb2Data.BookTitle.SetCheckErrorCode(cecSkipped);
  edtBookTitleChange();
}

void TForm2::edtVersionChange() {
  if (instart_) return;
  TFB2TagData& version = state_.fb2Data.DocVersion;
  if (ui->edtVersion->text() != version.NewValue()) version.SetNewValue(ui->edtVersion->text());
}

void TForm2::edtDocDateChange() {
  const QDate date = ui->edtDocDate->date();
  // Choosing kNoDate writes nothing, so the stored date stays as it was.
  if (instart_ || date == kNoDate) return;
  TFB2Date& docDate = state_.fb2Data.DocumentDate;
  // The text value uses the configured format, or the default when none is set, and DateValue
  // always gets the ISO form.
  const QString format =
      MySettings.TxtDateFormat.isEmpty() ? kDefaultTextDateFormat.toString() : MySettings.TxtDateFormat;
  docDate.SetNewValue(FormatDateText(date, format));
  docDate.DateValue.SetNewValue(date.toString(QStringLiteral("yyyy-MM-dd")));
}

void TForm2::edtISBNChange() {
  if (instart_) return;
  TFB2TagData& isbn = state_.fb2Data.ISBN;
  const QString text = ui->edtISBN->text().trimmed();
  if (text == isbn.NewValue()) return;
  isbn.SetNewValue(text);
  // Changing the ISBN drops any earlier acceptance, so the new value is checked again.
  isbn.SetCheckErrorCode(cecNone);
}

void TForm2::btnSetISBNClick() {
  // cecAuthorFound serves as the "accepted" mark for the ISBN; ShowISBNState and FormCloseQuery
  // both skip the reference check for it.
  state_.fb2Data.ISBN.SetCheckErrorCode(cecAuthorFound);
  PaintError(ui->lblISBN, false);
}

void TForm2::edtShelvixInfoChange() {
  if (instart_) return;
  TFB2TagData& note = state_.fb2Data.ShelvixInfo;
  const QString text = ui->edtShelvixInfo->toPlainText().trimmed();
  // Trimmed texts are compared, so changes to spacing or line ends alone are not stored.
  if (text != note.NewValue().trimmed()) note.SetNewValue(text);
}

// ---------------------------------------------------------------------------------------
// The file name area

void TForm2::DataChanged(bool recalcname) {
  // A name the person typed and confirmed is the book's name: nothing rebuilds it.
  if (typedName_ && state_.FileNameConfirm) return;
  bool suspicious = true;
  // suspicious stays true when the name is not rebuilt, so a pending naming message can still join
  // the hint.
  if (recalcname) state_.fb2FileName = GetFb2FileName(state_, suspicious);
  // A name typed and not confirmed stays in the field, still asking for confirmation:
  // only the person replaces it (with ⟳, or by typing).
  if (typedName_) {
    edtNewFNChange();
    return;
  }
  if (ui->edtNewFN->text() != state_.fb2FileName) ui->edtNewFN->setText(state_.fb2FileName);
  QString hint = ui->lblNewFileName->toolTip();
  // The naming message is added to the hint once: for example, hint "A" and message "B" give
  // "A\nB", and a repeat call leaves it unchanged.
  if (suspicious && !state_.NewFileNameMsg.isEmpty() && !hint.split(QLatin1Char('\n')).contains(state_.NewFileNameMsg))
    hint = hint.isEmpty() ? state_.NewFileNameMsg : hint + QLatin1Char('\n') + state_.NewFileNameMsg;
  ui->lblNewFileName->setToolTip(hint);
  PaintError(ui->lblNewFileName, !hint.isEmpty());
}

void TForm2::edtNewFNChange() {
  // A change is pending while the field differs from the stored name and the name is not
  // confirmed.
  const bool pending = ui->edtNewFN->text() != state_.fb2FileName && !state_.FileNameConfirm;
  ui->lblNewFileName->setToolTip(pending ? QStringLiteral("Требуется подтверждение изменения имени файла") : QString());
  PaintError(ui->lblNewFileName, pending);
}

void TForm2::btnFNSaveClick() {
  state_.FileNameConfirm = true;
  // The field's text becomes the book's name, and the pending hint disappears.
  state_.fb2FileName = ui->edtNewFN->text();
  edtNewFNChange();
}

void TForm2::btnReloadPerlClick() {
  typedName_ = false;  // the person asks for the built name
  ui->lblNewFileName->setToolTip(QString());
  state_.NewFileNameMsg.clear();
  // The naming script is reloaded only in extended rename mode, and only when the callback is set.
  if (MySettings.DoRename && MySettings.DoRenameExtendedMode && ReloadNamingScript) ReloadNamingScript();
  DataChanged(true);
}

void TForm2::btnFNEditScriptClick() {
  // The naming script opens in the configured text editor, or else in the desktop's.
  const QString script = programDir_ + QStringLiteral("Perl/BookName.pl");
  // Falls back to the desktop's handler when no editor is configured or it fails to start.
  if (ProgramExists(state_.pthEditor) && StartProgram(state_.pthEditor, {script}, state_.pthParamEditor)) return;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(script)))
    Message(QStringLiteral("Не удалось открыть скрипт ") + script);
}

void TForm2::btnScriptVarsClick() {
  // Both reference dialogs need a database connection and do nothing without one.
  if (!Reference()) return;
  TFrmScriptVars dialog(dm_, this);
  dialog.ShowDlg();
}

void TForm2::btnExclusionsClick() {
  if (!Reference()) return;
  TfrmExclusions dialog(dm_, this);
  dialog.ShowDlg();
}

// ---------------------------------------------------------------------------------------
// Accepting

bool TForm2::Refuse(const QString& message) {
  Message(message);
  return false;
}

void TForm2::Message(const QString& text) {
  // The text is kept in lastMessage_ as well as shown.
  lastMessage_ = text;
  QMessageBox::warning(this, QStringLiteral("Shelvix"), text);
}

bool TForm2::FormCloseQuery() {
  const TMySettings& s = MySettings;
  TFB2FileData& book = state_.fb2Data;
  lastMessage_.clear();
  // The checks run in this order, and the first failure ends the check with its own message.
  // Authors, series and genres are checked by their helpers.
  if (!authors_->CheckAuthorsWork()) return false;
  // A series decision is demanded only when the always-check setting is on and the book has a
  // series.
  if (s.DoCheckSeriesAlways && s.DoCheckSeries && series_->HasSeries() && !state_.SerieConfirm)
    return Refuse(QStringLiteral("Не принято решение по серии!"));
  if (s.DoCheckSeries && !series_->CheckBeforeClose()) return false;
  if (s.DoCheckGenres && !genres_->CheckBeforeClose()) return false;
  if (ui->edtBookTitle->text().trimmed().isEmpty()) return Refuse(QStringLiteral("Пустое название книги!"));
  if (book.BookTitle.CheckErrorCode() == cecMixedAlphabetWord)
    return Refuse(QStringLiteral("В названии книги есть слово с латиницей и киррилицей!"));
  if (book.BookTitle.CheckErrorCode() == cecUnexpectedCase)
    return Refuse(QStringLiteral("В названии ожидается другой регистр!"));
  const QString isbn = ui->edtISBN->text().trimmed();
  // This is the same rule as ShowISBNState, applied to the field's trimmed text, and it moves the
  // focus to the ISBN field.
  if (s.DoCheckISBN && !isbn.isEmpty() && book.ISBN.CheckErrorCode() != cecAuthorFound && IsbnRejected(isbn)) {
    ui->edtISBN->setFocus();
    PaintError(ui->lblISBN, true);
    return Refuse(QStringLiteral("Неправильный ISBN!"));
  }
  const int lang = book.Language.CheckErrorCode();
  if (lang == cecLangUnknown || lang == cecLangNoFingerprint || lang == cecLangDiffers)
    return Refuse(QStringLiteral("Не принято решение по языку!"));
  // Any warning still listed blocks saving; the control of the first listed warning gets the
  // focus.
  if (ui->cmbWarning->count() > 0) {
    const auto address = ui->cmbWarning->itemData(0).value<quintptr>();
    for (const auto& warning : state_.WarningList)
      if (reinterpret_cast<quintptr>(warning.get()) == address)
        if (QWidget* control = WarningControl(warning->Ctrl)) control->setFocus();
    return Refuse(QStringLiteral("Не принято решение по предупреждениям!"));
  }
  // Refused while the name is unconfirmed and either the field differs from the built name or a
  // naming message is pending.
  if (!state_.FileNameConfirm && (ui->edtNewFN->text() != state_.fb2FileName || !state_.NewFileNameMsg.isEmpty()))
    return Refuse(QStringLiteral("Не принято решение по имени файла!"));
  // DataConfirm is set only after every check passes.
  state_.DataConfirm = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// Services of the areas

void TForm2::RecheckNodes() {
  if (state_.RecheckNodes) state_.RecheckNodes();
}

void TForm2::WriteBackAndValidate() {
  TFB2FileData& book = state_.fb2Data;
  // The modified flag is restored after the XML is written, so writing the model into the document
  // does not by itself change the flag. Then the file is revalidated, where a nonzero result means
  // invalid, and every field is reloaded.
  const bool modified = book.Modified();
  book.SaveXML();
  book.SetModified(modified);
  if (state_.Revalidate) state_.FileIsInvalid = state_.Revalidate() != 0;
  PrepareDataForDlg();
}

void TForm2::LogLine(const QString& text) {
  if (state_.Log) state_.Log->WriteLogStr(LogIndent(state_.CurLogLevel) + text, 1);
}

// ---------------------------------------------------------------------------------------
// Size and place

void TForm2::RestorePlacement() {
  const QString ini = programDir_ + QStringLiteral("Shelvix.ini");
  // The first showing is one with no stored geometry in the ini file.
  const bool firstShowing = ReadDialogPlacement(ini, QStringLiteral("TForm2")).Geometry.isEmpty();
  RestoreDialog(this, ini, {});
  // The first window on a large screen takes most of it: the grids and lists get the room.
  if (const QScreen* shown = screen(); firstShowing && shown && !isMaximized()) {
    // Only grows the window, to 85% of the available area: for example, 1920x1040 gives 1632x884.
    const QSize room = shown->availableGeometry().size() * 0.85;
    if (room.width() > width() && room.height() > height()) resize(room);
  }
  RestoreSplitters(this, ini, {ui->splMain});
  preview_->SetShown(ui->btnPreview->isChecked());  // the person's choice, whatever the stored sizes
  // Once the window is shown at its size.
  if (firstShowing) QTimer::singleShot(0, preview_.get(), [preview = preview_.get()] { preview->GiveRoom(); });
}

void TForm2::SavePlacement() {
  const QString ini = programDir_ + QStringLiteral("Shelvix.ini");
  // The geometry and splitter sizes go to the same ini file that RestorePlacement reads.
  SaveDialog(this, ini, {});
  SaveSplitters(this, ini, {ui->splMain});
}

}  // namespace shelvix
