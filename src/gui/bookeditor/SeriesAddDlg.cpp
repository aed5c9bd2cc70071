/*
 * Collects the name, number and place of a new series entry of a book. "Добавить" accepts only a
 * name that is not blank after trimming. The series button fills the name from TARGNAME of the
 * current reference series record once the series dialog returns true.
 */
#include "bookeditor/SeriesAddDlg.h"

#include "refdb/DataModule.h"
#include "refdialogs/SeriesDlg.h"
#include "ui_SeriesAddDlg.h"

#include <QMessageBox>

namespace shelvix {

TfrmSeriesAddDlg::TfrmSeriesAddDlg(TDataModule1& dm, QWidget* parent)
    : QDialog(parent), ui(new Ui::TfrmSeriesAddDlg), dm_(dm) {
  ui->setupUi(this);
  connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmSeriesAddDlg::btnAddClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnSeries, &QToolButton::clicked, this, &TfrmSeriesAddDlg::btnSeriesClick);
}

TfrmSeriesAddDlg::~TfrmSeriesAddDlg() = default;

QString TfrmSeriesAddDlg::SeriesName() const { return ui->edtName->text().trimmed(); }
QString TfrmSeriesAddDlg::SeriesNumber() const { return ui->edtNumber->text().trimmed(); }
bool TfrmSeriesAddDlg::InsertBefore() const { return ui->rbBefore->isChecked(); }

void TfrmSeriesAddDlg::btnAddClick() {
  // The name is trimmed first, so a name of spaces only counts as empty and keeps the dialog open
  // with the focus on the field.
  if (SeriesName().isEmpty()) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Наименование серии пустое!"));
    ui->edtName->setFocus();
    return;
  }
  accept();
}

void TfrmSeriesAddDlg::btnSeriesClick() {
  // Connects on demand; if the connection cannot be made, no dialog opens.
  if (!dm_.Connected() && !dm_.Connect()) return;
  TFrmSeriesDlg dialog(dm_, this);
  if (dialog.ShowDlg(true, false) && !dm_.tblSeries.IsEmpty())
    ui->edtName->setText(dm_.tblSeries.AsString(QStringLiteral("TARGNAME")));
}

}  // namespace shelvix
