/*
 * Fills the memo from RefDataStatLines on each ShowStats call and then runs the dialog modally;
 * Lines reads the memo back by splitting its text at newlines.
 */
#include "refdialogs/StatsDlg.h"

#include "refdb/RefStats.h"
#include "ui_StatsDlg.h"

namespace shelvix {

TFrmStats::TFrmStats(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFrmStats>()) { ui->setupUi(this); }

TFrmStats::~TFrmStats() = default;

void TFrmStats::ShowStats(TDataModule1& dm) {
  // Clearing first keeps a second ShowStats from appending to the previous call's lines.
  ui->Memo1->clear();
  for (const QString& line : RefDataStatLines(dm)) ui->Memo1->appendPlainText(line);
  exec();
}

QStringList TFrmStats::Lines() const { return ui->Memo1->toPlainText().split(QLatin1Char('\n')); }

}  // namespace shelvix
