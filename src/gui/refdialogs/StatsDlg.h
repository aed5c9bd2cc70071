#pragma once
// The statistics window "Статистика данных": the reference database's version and the
// number of records of its main tables, in a read-only memo.

#include <QDialog>
#include <memory>

namespace Ui {
class TFrmStats;
}

namespace shelvix {

class TDataModule1;

class TFrmStats : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmStats(QWidget* parent = nullptr);
  ~TFrmStats() override;

  // Fills the memo from the connected database and shows the window modally.
  void ShowStats(TDataModule1& dm);
  // The memo's lines (what the window shows).
  QStringList Lines() const;

 private:
  std::unique_ptr<Ui::TFrmStats> ui;
};

}  // namespace shelvix
