/*
 * Implements the export and import dialogs on one base. The base fills the controls from settings
 * values, turns the ticked check boxes into a bit set of tables, and on OK runs the subclass's
 * Confirm, accepting only when it returns true. Each ShowDlg fills the dialog from its settings,
 * runs it modally, and writes the file name, the table bits and, for the import, the conflict mode
 * back only when the dialog is accepted. The browse button calls the subclass's file dialog and
 * keeps the old name if that dialog is cancelled.
 */
#include "refdialogs/RefDataDlg.h"

#include "base/Settings.h"
#include "refdb/RefTables.h"
#include "ui_RefDataDlg.h"
#include "widgets/RadioGroup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace shelvix {

namespace {

const QString kDefaultFile = QStringLiteral("export.xml");
const QString kXmlFilter = QStringLiteral("XML (*.xml);;All files (*)");

// Pairs each check box with its table bit. Fill and Tables both read this list, so a new table
// needs only one entry here to be both shown and returned.
std::vector<std::pair<QCheckBox*, int>> TableBoxes(Ui::TRefDataDlg& ui) {
  return {{ui.cbAuthors, rtAuthors}, {ui.cbNames, rtNames},           {ui.cbGenres, rtGenres},
          {ui.cbSeries, rtSeries},   {ui.cbExclusions, rtExclusions}, {ui.cbScriptVars, rtScriptVars}};
}

// Runs a modal message box titled like the parent, with the standard buttons relabelled, and
// returns the button pressed; AskYesNo compares that result with Yes.
int Box(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, parent->windowTitle(), text, buttons, parent);
  if (QAbstractButton* b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("OK"));
  if (QAbstractButton* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("Да"));
  if (QAbstractButton* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("Нет"));
  return box.exec();
}

}  // namespace

// ---- shared ----

TRefDataDlg::TRefDataDlg(const QString& caption, const QString& okText, bool withOverMode, const QString& programDir,
                         QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TRefDataDlg>()), programDir_(programDir) {
  ui->setupUi(this);
  setWindowTitle(caption);
  ui->btnOk->setText(okText);
  // Only the import shows the conflict choice; for the export the group stays hidden.
  ui->rgOverMode->setVisible(withOverMode);
  connect(ui->btnOk, &QPushButton::clicked, this, &TRefDataDlg::btnOkClick);
  connect(ui->btnBrowse, &QToolButton::clicked, this, &TRefDataDlg::btnBrowseClick);
}

TRefDataDlg::~TRefDataDlg() = default;

void TRefDataDlg::Fill(const QString& file, int tables, int overMode) {
  // A blank setting gives export.xml inside programDir, built by QDir::filePath; any other setting
  // is shown as given, without trimming.
  ui->edtFileName->setText(file.trimmed().isEmpty() ? QDir(programDir_).filePath(kDefaultFile) : file);
  // A box is ticked when its bit is set, e.g. tables = rtAuthors | rtGenres ticks those two and
  // clears the other four.
  for (const auto& [box, bit] : TableBoxes(*ui)) box->setChecked((tables & bit) != 0);
  SetRadioGroupIndex(ui->rgOverMode, overMode);
}

QString TRefDataDlg::FileName() const { return ui->edtFileName->text().trimmed(); }

int TRefDataDlg::Tables() const {
  int tables = 0;
  for (const auto& [box, bit] : TableBoxes(*ui))
    if (box->isChecked()) tables |= bit;
  return tables;
}

// qMax keeps the result at 0 or above, so a negative index when no button is chosen, e.g. -1,
// reads as 0.
int TRefDataDlg::OverMode() const { return qMax(0, RadioGroupIndex(ui->rgOverMode)); }

bool TRefDataDlg::CheckTables() {
  if (Tables() != 0) return true;
  ShowWarning(QStringLiteral("Необходимо выбрать хотя бы один справочник!"));
  return false;
}

void TRefDataDlg::ShowWarning(const QString& text) { Box(this, QMessageBox::Warning, text, QMessageBox::Ok); }
void TRefDataDlg::ShowError(const QString& text) { Box(this, QMessageBox::Critical, text, QMessageBox::Ok); }
bool TRefDataDlg::AskYesNo(const QString& text) {
  return Box(this, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TRefDataDlg::btnOkClick() {
  // Confirm decides; on false the dialog stays open so the user can correct the input.
  if (Confirm()) accept();
}

void TRefDataDlg::btnBrowseClick() {
  const QString file = BrowseFile(FileName());
  // An empty result means the file dialog was cancelled and leaves the name unchanged; otherwise
  // the path is shown with the platform's separators.
  if (!file.isEmpty()) ui->edtFileName->setText(QDir::toNativeSeparators(file));
}

// ---- export ----

TFrmExportDlg::TFrmExportDlg(const QString& programDir, QWidget* parent)
    : TRefDataDlg(QStringLiteral("Экспорт справочников"), QStringLiteral("Экспортировать"), false, programDir, parent) {
}

bool TFrmExportDlg::ShowDlg() {
  // The export passes overMode 0, which has no effect because its group is hidden. The settings
  // change only when the dialog is accepted.
  Fill(MySettings.ExpPath, MySettings.ExpSet, 0);
  if (exec() != QDialog::Accepted) return false;
  MySettings.ExpPath = FileName();
  MySettings.ExpSet = Tables();
  return true;
}

bool TFrmExportDlg::Confirm() {
  const QFileInfo file(FileName());
  // Fails when the name is empty or the directory containing it is missing; the file itself need
  // not exist yet.
  if (FileName().isEmpty() || !file.absoluteDir().exists()) {
    ShowWarning(QStringLiteral("Указанный путь не существует!"));
    return false;
  }
  // An existing file needs a Yes to be overwritten; No keeps the dialog open.
  if (file.exists() && !AskYesNo(QStringLiteral("Файл ") + FileName() + QStringLiteral(" существует! Перезаписать?")))
    return false;
  return CheckTables();
}

QString TFrmExportDlg::BrowseFile(const QString& start) {
  // The save dialog may name a file that does not exist yet; Confirm checks the directory
  // afterwards.
  return QFileDialog::getSaveFileName(this, windowTitle(), start, kXmlFilter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);  // Confirm() asks
}

// ---- import ----

TFrmImportDlg::TFrmImportDlg(const QString& programDir, QWidget* parent)
    : TRefDataDlg(QStringLiteral("Импорт справочников"), QStringLiteral("Импортировать"), true, programDir, parent) {}

bool TFrmImportDlg::ShowDlg() {
  // Unlike the export, the import also restores and stores the conflict mode.
  Fill(MySettings.ImpPath, MySettings.ImpSet, MySettings.ImpOverMode);
  if (exec() != QDialog::Accepted) return false;
  MySettings.ImpPath = FileName();
  MySettings.ImpSet = Tables();
  MySettings.ImpOverMode = OverMode();
  return true;
}

bool TFrmImportDlg::Confirm() {
  // isFile is false both for a missing path and for a directory, so either case gives the
  // not-found error.
  if (!QFileInfo(FileName()).isFile()) {
    ShowError(QStringLiteral("Файл ") + FileName() + QStringLiteral(" не найден!"));
    return false;
  }
  return CheckTables();
}

QString TFrmImportDlg::BrowseFile(const QString& start) {
  return QFileDialog::getOpenFileName(this, windowTitle(), start, kXmlFilter);
}

}  // namespace shelvix
