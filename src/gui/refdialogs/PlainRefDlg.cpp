#include "refdialogs/PlainRefDlg.h"

#include "refdb/DataModule.h"
#include "refdialogs/RefGridModel.h"
#include "ui_PlainRefDlg.h"

#include <QHeaderView>

namespace shelvix {

TFrmPlainRefDlg::TFrmPlainRefDlg(TDataModule1& dm, TFbDataSet& dataSet, const QString& caption,
                                 const QList<TRefColumn>& columns, QWidget* parent)
    : TRefTableDlg(dm, parent), ui(new Ui::TFrmPlainRefDlg) {
  ui->setupUi(this);
  setWindowTitle(caption);
  SetUpGrid(ui->DBGrid1, ui->DBNavigator1, dataSet, columns, QString(), TSearchCase::Upper, 0, false);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmPlainRefDlg::~TFrmPlainRefDlg() = default;

TfrmNamesDlg::TfrmNamesDlg(TDataModule1& dm, QWidget* parent)
    : TFrmPlainRefDlg(dm, dm.tblFNames, QStringLiteral("Имена"),
                      {TRefColumn{QStringLiteral("NAMEINDEX"), QStringLiteral("Имя")}}, parent) {}

TfrmExclusions::TfrmExclusions(TDataModule1& dm, QWidget* parent)
    : TFrmPlainRefDlg(dm, dm.tblExclusions, QStringLiteral("Слова - исключения"),
                      {TRefColumn{QStringLiteral("LANG")}, TRefColumn{QStringLiteral("WORDFORM")}}, parent) {}

TFrmScriptVars::TFrmScriptVars(TDataModule1& dm, QWidget* parent)
    : TFrmPlainRefDlg(dm, dm.tblScriptVars, QStringLiteral("Переменные скрипта"),
                      {TRefColumn{QStringLiteral("VARNAME")}, TRefColumn{QStringLiteral("LANG")},
                       TRefColumn{QStringLiteral("VARVALUE")}, TRefColumn{QStringLiteral("VARNOTE")}},
                      parent) {}

}  // namespace shelvix
