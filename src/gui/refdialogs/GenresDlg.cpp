/*
 * Sets up the genres dialog: a grid over the genre table with source, replace-flag and target
 * columns, typed search on NAMEINDEX in lower case with a 999 ms pause limit, and a choose button
 * that accepts while close rejects.
 */
#include "refdialogs/GenresDlg.h"

#include "refdb/DataModule.h"
#include "refdialogs/RefGridModel.h"
#include "ui_GenresDlg.h"

namespace shelvix {

TFrmGenresDlg::TFrmGenresDlg(TDataModule1& dm, QWidget* parent) : TRefTableDlg(dm, parent), ui(new Ui::TFrmGenresDlg) {
  ui->setupUi(this);
  SetUpGrid(ui->DBGrid1, ui->DBNavigator1, dm.tblGenres,
            {TGridColumn::Text(QStringLiteral("NAMEINDEX"), QStringLiteral("Исходный жанр")),
             TGridColumn::Check(QStringLiteral("CHANGE"), QStringLiteral("Заменять")),
             TGridColumn::Text(QStringLiteral("TARGNAME"), QStringLiteral("Жанр для замены"))},
            QStringLiteral("NAMEINDEX"), TSearchCase::Lower, 999, true);
  SetChooseButton(ui->btnChoose);
  // Names the target field TARGNAME together with the CHANGE check field; what TRefTableDlg
  // enforces with them lives in that class.
  RequireTarget(QStringLiteral("TARGNAME"), QStringLiteral("CHANGE"));
  // Widths go by column index: 0 is the source genre and 2 the replacement genre, while the check
  // column in between keeps its default width.
  ui->DBGrid1->setColumnWidth(0, 280);
  ui->DBGrid1->setColumnWidth(2, 240);
  connect(ui->btnChoose, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmGenresDlg::~TFrmGenresDlg() = default;

// Passes Execute's result on, so the caller learns whether the dialog was accepted.
bool TFrmGenresDlg::ShowDlg(bool ShowChooseButton) { return Execute(ShowChooseButton); }

}  // namespace shelvix
