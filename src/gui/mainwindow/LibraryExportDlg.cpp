/*
 * Edits the folders, name and books per archive of a TLibraryExportOptions. SetOptions fills the
 * controls and Options reads them back trimmed. accept runs CheckInput first, so the dialog only
 * closes once the source folder exists and a library folder is given. The two "..." buttons choose
 * folders into their edits through BrowseDir.
 */
#include "mainwindow/LibraryExportDlg.h"

#include "ui_LibraryExportDlg.h"
#include "widgets/ProgramIcon.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace shelvix {

TLibraryExportDlg::TLibraryExportDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TLibraryExportDlg>()) {
  ui->setupUi(this);
  setWindowIcon(ProgramIcon());
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Выгрузить"));
  ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(ui->btnSource, &QToolButton::clicked, this,
          [this] { BrowseDir(ui->edtSource, QStringLiteral("Папка с книгами")); });
  connect(ui->btnLibrary, &QToolButton::clicked, this,
          [this] { BrowseDir(ui->edtLibrary, QStringLiteral("Папка библиотеки")); });
  adjustSize();
  // The size is fixed: at least 600 pixels wide, as high as the layout needs, and the user cannot
  // resize it.
  setFixedSize(sizeHint().expandedTo(QSize(600, 0)));
}

TLibraryExportDlg::~TLibraryExportDlg() = default;

void TLibraryExportDlg::SetOptions(const TLibraryExportOptions& options) {
  ui->edtSource->setText(options.SourceDir);
  ui->edtLibrary->setText(options.LibraryDir);
  ui->edtName->setText(options.Name);
  ui->spnBooks->setValue(options.BooksPerArchive);
}

TLibraryExportOptions TLibraryExportDlg::Options() const {
  TLibraryExportOptions options;
  options.SourceDir = ui->edtSource->text().trimmed();
  options.LibraryDir = ui->edtLibrary->text().trimmed();
  options.Name = ui->edtName->text().trimmed();
  options.BooksPerArchive = ui->spnBooks->value();
  return options;
}

QString TLibraryExportDlg::CheckInput(QWidget** control) const {
  const TLibraryExportOptions o = Options();
  // The lambda records the offending control only when the caller passed somewhere to put it, then
  // returns the reason.
  auto refuse = [control](QWidget* widget, const QString& why) {
    if (control) *control = widget;
    return why;
  };
  // The source folder must exist, while the library folder only has to be given, not to exist yet.
  if (o.SourceDir.isEmpty() || !QFileInfo(o.SourceDir).isDir())
    return refuse(ui->edtSource, QStringLiteral("Не указана или не существует папка с книгами"));
  if (o.LibraryDir.isEmpty()) return refuse(ui->edtLibrary, QStringLiteral("Не указана папка библиотеки"));
  return {};
}

void TLibraryExportDlg::accept() {
  QWidget* control = nullptr;
  const QString why = CheckInput(&control);
  if (!why.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), why);
    // The focus goes to the field that made the input fail, so the user can correct it at once.
    if (control) control->setFocus();
    return;
  }
  QDialog::accept();
}

void TLibraryExportDlg::BrowseDir(QLineEdit* edit, const QString& title) {
  const QString dir = QFileDialog::getExistingDirectory(this, title, edit->text().trimmed());
  // A cancelled folder dialog returns an empty string and the edit keeps its text.
  if (!dir.isEmpty()) edit->setText(dir);
}

}  // namespace shelvix
