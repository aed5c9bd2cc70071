/*
 * Runs the content search dialog. The constructor builds the form and wires the buttons.
 * LoadSettings and SaveSettings move a TMySearchSettings into and out of the controls, and the row
 * commands edit the two-column condition grid by copying cell texts rather than moving table
 * items. accept closes the dialog only when CheckInput returns an empty string, and CheckInput
 * validates through SaveSettings and TContentSearch. iniDlgDir_ carries the folder of the last
 * settings file between LoadSettings, SaveSettings and the two file dialogs.
 */
#include "mainwindow/SearchDlg.h"

#include "search/ContentSearch.h"
#include "ui_SearchDlg.h"
#include "widgets/ProgramIcon.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace shelvix {

namespace {

const int kMinRows = 4;  // condition rows the grid keeps at least

// Trims first, so " /books " becomes "/books/", and a trimmed text already ending in "/" comes
// back unchanged. A blank input becomes "/".
QString WithTrailingSlash(const QString& dir) {
  const QString t = dir.trimmed();
  return t.endsWith(QLatin1Char('/')) ? t : t + QLatin1Char('/');
}

// Undoes WithTrailingSlash for blank input: the bare "/" that an empty folder field is saved as is
// shown again as an empty field.
QString ShownDir(const QString& dir) { return dir == QLatin1String("/") ? QString() : dir; }

}  // namespace

TfrmSearchDlg::TfrmSearchDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmSearchDlg>()) {
  ui->setupUi(this);
  setWindowIcon(ProgramIcon());
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // Every row laid out in the form starts with two empty items.
  for (int r = 0; r < ui->sgExpr->rowCount(); ++r)
    for (int c = 0; c < 2; ++c) SetCell(r, c, QString());
  // Tag paths are long: one line each, the tag column wide enough for the usual ones.
  ui->sgExpr->setWordWrap(false);
  ui->sgExpr->setColumnWidth(0, 300);
  connect(ui->btnAuthorAdd, &QToolButton::clicked, this, &TfrmSearchDlg::btnAuthorAddClick);
  connect(ui->btnAuthorDel, &QToolButton::clicked, this, &TfrmSearchDlg::btnAuthorDelClick);
  connect(ui->btnUp, &QToolButton::clicked, this, &TfrmSearchDlg::btnUpClick);
  connect(ui->btnDown, &QToolButton::clicked, this, &TfrmSearchDlg::btnDownClick);
  connect(ui->btnLoad, &QPushButton::clicked, this, &TfrmSearchDlg::SearchSetOpen);
  connect(ui->btnSaveAs, &QPushButton::clicked, this, &TfrmSearchDlg::SearchSetSaveAs);
  connect(ui->Button1, &QPushButton::clicked, this, &TfrmSearchDlg::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmSearchDlg::reject);
  connect(ui->btnDirFrom, &QToolButton::clicked, this, [this] { BrowseDir(ui->edtDirFrom); });
  connect(ui->btnPthToValid, &QToolButton::clicked, this, [this] { BrowseDir(ui->edtPthToValid); });
  // A fixed dialog: its size is what its contents need.
  adjustSize();
  // The height is the laid-out height and the width is at least 640 pixels; both are then fixed.
  setFixedSize(sizeHint().expandedTo(QSize(640, 0)));
}

TfrmSearchDlg::~TfrmSearchDlg() = default;

int TfrmSearchDlg::RowCount() const { return ui->sgExpr->rowCount(); }
int TfrmSearchDlg::CurrentRow() const { return ui->sgExpr->currentRow(); }
// Keeps the current column, or uses column 0 when no cell is current (currentColumn gives -1).
void TfrmSearchDlg::SetCurrentRow(int row) { ui->sgExpr->setCurrentCell(row, qMax(0, ui->sgExpr->currentColumn())); }

// A cell without an item reads as an empty string, so callers need not tell a missing item from
// empty text.
QString TfrmSearchDlg::Cell(int row, int column) const {
  const QTableWidgetItem* item = ui->sgExpr->item(row, column);
  return item ? item->text() : QString();
}

void TfrmSearchDlg::SetCell(int row, int column, const QString& text) {
  if (QTableWidgetItem* item = ui->sgExpr->item(row, column)) item->setText(text);
  else ui->sgExpr->setItem(row, column, new QTableWidgetItem(text));
}

void TfrmSearchDlg::LoadSettings(const TMySearchSettings& s) {
  ui->edtDirFrom->setText(ShownDir(s.InDir));
  ui->edtPthToValid->setText(ShownDir(s.OutDir));
  ui->cbxWorkSubdir->setChecked(s.DoSubDir);
  ui->cbxMove->setChecked(s.DoDelInpFiles);
  ui->cbxInputDelFromArc->setChecked(s.DoDelInpFromArc);
  ui->cbxToZip->setChecked(s.OutFileMode == 1);
  ui->cbxLowercase->setChecked(s.DoLowerCase);
  ui->cbxModeOr->setChecked(s.DoOrMode);
  iniDlgDir_ = s.IniDlgDir;
  // Expression i always goes to row i, so a line without "=" leaves a gap instead of moving the
  // later conditions up. Rows past the last expression keep their old text. Example: with four
  // rows and six expressions, the grid grows to 5 rows when i is 4 and to 6 when i is 5.
  for (int i = 0; i < s.Expressions.size(); ++i) {
    const QString& line = s.Expressions[i];
    // Splits at the first "=": "title=a=b" gives the tag "title" and the pattern "a=b".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    if (ui->sgExpr->rowCount() <= i) {
      const int old = ui->sgExpr->rowCount();
      ui->sgExpr->setRowCount(i + 1);
      for (int r = old; r <= i; ++r)
        for (int c = 0; c < 2; ++c) SetCell(r, c, QString());
    }
    SetCell(i, 0, line.left(eq));
    SetCell(i, 1, line.mid(eq + 1));
  }
}

void TfrmSearchDlg::SaveSettings(TMySearchSettings& s) const {
  // Through WithTrailingSlash, an empty folder field is saved as "/".
  s.InDir = WithTrailingSlash(ui->edtDirFrom->text());
  s.OutDir = WithTrailingSlash(ui->edtPthToValid->text());
  s.DoSubDir = ui->cbxWorkSubdir->isChecked();
  s.DoDelInpFiles = ui->cbxMove->isChecked();
  s.DoDelInpFromArc = ui->cbxInputDelFromArc->isChecked();
  s.OutFileMode = ui->cbxToZip->isChecked() ? 1 : 0;
  s.DoLowerCase = ui->cbxLowercase->isChecked();
  s.DoOrMode = ui->cbxModeOr->isChecked();
  s.IniDlgDir = iniDlgDir_;
  s.Expressions.clear();
  // Only rows that IsStoredCondition accepts are written, so blank rows drop out and a later
  // LoadSettings puts the kept conditions in consecutive rows.
  for (int r = 0; r < RowCount(); ++r)
    if (TContentSearch::IsStoredCondition(Cell(r, 0), Cell(r, 1)))
      s.Expressions << Cell(r, 0) + QLatin1Char('=') + Cell(r, 1);
}

// Appends an empty row at the bottom; the current row stays where it is.
void TfrmSearchDlg::btnAuthorAddClick() {
  const int row = RowCount();
  ui->sgExpr->setRowCount(row + 1);
  SetCell(row, 0, QString());
  SetCell(row, 1, QString());
}

void TfrmSearchDlg::btnAuthorDelClick() {
  const int cur = CurrentRow();
  if (cur < 0) return;
  // Copies the text of every row below the current one up by one row. The last row is then
  // removed, or only blanked when the grid has kMinRows rows or fewer. Example: with 4 rows,
  // deleting row 1 copies rows 2 and 3 into rows 1 and 2, then blanks row 3.
  for (int r = cur; r + 1 < RowCount(); ++r)
    for (int c = 0; c < 2; ++c) SetCell(r, c, Cell(r + 1, c));
  if (RowCount() > kMinRows) {
    ui->sgExpr->setRowCount(RowCount() - 1);
  } else {
    SetCell(RowCount() - 1, 0, QString());
    SetCell(RowCount() - 1, 1, QString());
  }
}

void TfrmSearchDlg::SwapRows(int a, int b) {
  for (int c = 0; c < 2; ++c) {
    const QString t = Cell(a, c);
    SetCell(a, c, Cell(b, c));
    SetCell(b, c, t);
  }
}

// Takes the row out at from and puts it in at to; the rows between shift by one.
void TfrmSearchDlg::MoveRow(int from, int to) {
  // Example: from 0 to 3 swaps rows 0/1, 1/2 and 2/3, so rows 1 to 3 move up to 0 to 2 and row 0's
  // texts end in row 3.
  const QString tag = Cell(from, 0), pattern = Cell(from, 1);
  if (from < to)
    for (int r = from; r < to; ++r) SwapRows(r, r + 1);
  else
    for (int r = from; r > to; --r) SwapRows(r, r - 1);
  SetCell(to, 0, tag);
  SetCell(to, 1, pattern);
}

void TfrmSearchDlg::btnUpClick() {
  const int cur = CurrentRow();
  if (cur < 0) return;
  // Up on the first row wraps around: that row goes to the bottom and all other rows move up by
  // one. Down on the last row wraps to the top in the same way.
  if (cur == 0) {
    MoveRow(0, RowCount() - 1);
    SetCurrentRow(RowCount() - 1);
  } else {
    SwapRows(cur, cur - 1);
    SetCurrentRow(cur - 1);
  }
}

void TfrmSearchDlg::btnDownClick() {
  const int cur = CurrentRow();
  if (cur < 0) return;
  if (cur == RowCount() - 1) {
    MoveRow(cur, 0);
    SetCurrentRow(0);
  } else {
    SwapRows(cur, cur + 1);
    SetCurrentRow(cur + 1);
  }
}

// Returns the first problem found, checking in this order: the source folder, the output folder,
// at least one stored condition, then whether each stored pattern compiles. controlName may be
// null and is written only when a problem is found.
QString TfrmSearchDlg::CheckInput(QString* controlName) const {
  auto fail = [controlName](const char* control, const QString& text) {
    if (controlName) *controlName = QString::fromLatin1(control);
    return text;
  };
  auto dirMissing = [](const QString& text) {
    const QString t = text.trimmed();
    // A bare "/" counts as missing, which matches the "/" that SaveSettings makes from an empty
    // field.
    return t.isEmpty() || t == QLatin1String("/") || !QFileInfo(t).isDir();
  };
  if (dirMissing(ui->edtDirFrom->text()))
    return fail("edtDirFrom", QStringLiteral("Не указана или не существует директория для обработки"));
  if (dirMissing(ui->edtPthToValid->text()))
    return fail("edtPthToValid", QStringLiteral("Не указана или не существует директория для выходных fb2 файлов"));
  // Saving into a scratch settings object gives the same expression list a saved search would
  // hold, so the emptiness test matches what would be stored.
  TMySearchSettings s;
  SaveSettings(s);
  if (s.Expressions.isEmpty()) return fail("sgExpr", QStringLiteral("Не заданы шаблоны поиска"));
  // A pattern that does not compile is named here rather than after the walk began.
  for (int r = 0; r < RowCount(); ++r) {
    if (!TContentSearch::IsStoredCondition(Cell(r, 0), Cell(r, 1))) continue;
    const QString error = TContentSearch::CheckPattern(Cell(r, 1));
    if (!error.isEmpty())
      return fail("sgExpr", QStringLiteral("Ошибка в регулярном выражении ") + Cell(r, 0) + QLatin1Char('=') +
                                Cell(r, 1) + QStringLiteral(" : ") + error);
  }
  return QString();
}

void TfrmSearchDlg::accept() {
  QString control;
  const QString problem = CheckInput(&control);
  if (problem.isEmpty()) {
    QDialog::accept();
    return;
  }
  // The control is found by the object name CheckInput returned and gets the focus before the
  // message; the dialog stays open.
  if (auto* w = findChild<QWidget*>(control)) w->setFocus();
  QMessageBox box(QMessageBox::Warning, windowTitle(), problem, QMessageBox::Ok, this);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.exec();
}

void TfrmSearchDlg::BrowseDir(QLineEdit* edit) {
  const QString dir =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Выбор директории"), edit->text().trimmed());
  // A cancelled folder dialog returns an empty string and leaves the field as it was. A chosen
  // folder gets the same trailing slash SaveSettings adds.
  if (!dir.isEmpty()) edit->setText(WithTrailingSlash(dir));
}

void TfrmSearchDlg::SearchSetOpen() {
  QFileDialog dialog(this, QStringLiteral("Загрузить файл настроек"), ShownDir(iniDlgDir_),
                     QStringLiteral("Ini file (*.ini)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().constFirst();
  TMySearchSettings s;
  ReadSearchFile(file, s);
  LoadSettings(s);
  // The IniDlgDir read from the file is replaced by the folder of the file just opened, so the
  // next file dialog starts there.
  iniDlgDir_ = QFileInfo(file).absolutePath() + QLatin1Char('/');
}

void TfrmSearchDlg::SearchSetSaveAs() {
  QFileDialog dialog(this, QStringLiteral("Сохранить файл настроек"), ShownDir(iniDlgDir_),
                     QStringLiteral("Ini files (*.ini)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("ini"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().constFirst();
  TMySearchSettings s;
  SaveSettings(s);
  // The folder is set before writing, so the file stores its own location. A failed write shows
  // WriteSearchFile's message, but the folder stays remembered.
  iniDlgDir_ = QFileInfo(file).absolutePath() + QLatin1Char('/');
  s.IniDlgDir = iniDlgDir_;
  QString error;
  if (!WriteSearchFile(file, s, &error)) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), error, QMessageBox::Ok, this);
    box.exec();
  }
}

}  // namespace shelvix
