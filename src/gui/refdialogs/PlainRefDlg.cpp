/*
 * Implements one dialog shape for three simple reference tables. The base constructor puts the
 * given dataset and columns into the grid together with the navigator bar and a close button. Each
 * subclass only supplies a table of the data module, a caption and its columns in display order.
 */
#include "refdialogs/PlainRefDlg.h"

#include "refdb/DataModule.h"
#include "refdialogs/RefGridModel.h"
#include "ui_PlainRefDlg.h"

#include <QHeaderView>

namespace shelvix {

TFrmPlainRefDlg::TFrmPlainRefDlg(TDataModule1& dm, TFbDataSet& dataSet, const QString& caption,
                                 const QList<TGridColumn>& columns, QWidget* parent)
    : TRefTableDlg(dm, parent), ui(new Ui::TFrmPlainRefDlg) {
  ui->setupUi(this);
  setWindowTitle(caption);
  // Unlike the genres dialog, no search field is named, the delay is 0 and the last flag is false;
  // the columns are used exactly as the subclass lists them.
  SetUpGrid(ui->DBGrid1, ui->DBNavigator1, dataSet, columns, QString(), TSearchCase::Upper, 0, false);
  // The last column stretches to the grid's width, so the single name column and the
  // script-variable note column fill the space left over.
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  // Only reject is connected, because there is no choose button: ShowDlg runs Execute(false) and
  // discards its result.
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmPlainRefDlg::~TFrmPlainRefDlg() = default;

// The names dialog has one column over the first-names table.
TfrmNamesDlg::TfrmNamesDlg(TDataModule1& dm, QWidget* parent)
    : TFrmPlainRefDlg(dm, dm.tblFNames, QStringLiteral("Имена"),
                      {TGridColumn::Text(QStringLiteral("NAMEINDEX"), QStringLiteral("Имя"))}, parent) {}

// Exception words show the language first, then the word form.
TfrmExclusions::TfrmExclusions(TDataModule1& dm, QWidget* parent)
    : TFrmPlainRefDlg(dm, dm.tblExclusions, QStringLiteral("Слова - исключения"),
                      {TGridColumn::Text(QStringLiteral("LANG"), QStringLiteral("Язык")),
                       TGridColumn::Text(QStringLiteral("WORDFORM"), QStringLiteral("Слово"))},
                      parent) {}

// Script variables show name, language, value and note, and the note is the column that stretches.
TFrmScriptVars::TFrmScriptVars(TDataModule1& dm, QWidget* parent)
    : TFrmPlainRefDlg(dm, dm.tblScriptVars, QStringLiteral("Переменные скрипта"),
                      {TGridColumn::Text(QStringLiteral("VARNAME"), QStringLiteral("Переменная")),
                       TGridColumn::Text(QStringLiteral("LANG"), QStringLiteral("Язык")),
                       TGridColumn::Text(QStringLiteral("VARVALUE"), QStringLiteral("Значение")),
                       TGridColumn::Text(QStringLiteral("VARNOTE"), QStringLiteral("Примечание"))},
                      parent) {}

}  // namespace shelvix
