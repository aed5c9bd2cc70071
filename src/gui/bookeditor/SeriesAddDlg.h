#pragma once
// "Добавить серию": the name and number of a new series entry of a book and where it goes
// (before or after the selected one); "..." takes a name from the series dialog.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmSeriesAddDlg;
}

namespace shelvix {

class TDataModule1;

class TfrmSeriesAddDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSeriesAddDlg(TDataModule1& dm, QWidget* parent = nullptr);
  ~TfrmSeriesAddDlg() override;

  QString SeriesName() const;
  QString SeriesNumber() const;
  bool InsertBefore() const;
  Ui::TfrmSeriesAddDlg* Form() const { return ui.get(); }

  void btnAddClick();
  void btnSeriesClick();

 private:
  std::unique_ptr<Ui::TfrmSeriesAddDlg> ui;
  TDataModule1& dm_;
};

}  // namespace shelvix
