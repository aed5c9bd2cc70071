#pragma once
// The plain grid dialogs: first names "Имена", exception words "Слова - исключения" and
// script variables "Переменные скрипта". Only the grid, the navigator bar and "Закрыть".

#include "refdialogs/RefTableDlg.h"

namespace Ui {
class TFrmPlainRefDlg;
}

namespace shelvix {

class TFrmPlainRefDlg : public TRefTableDlg {
  Q_OBJECT
 public:
  ~TFrmPlainRefDlg() override;
  Ui::TFrmPlainRefDlg* Form() const { return ui.get(); }
  void ShowDlg() { Execute(false); }

 protected:
  TFrmPlainRefDlg(TDataModule1& dm, TFbDataSet& dataSet, const QString& caption, const QList<TGridColumn>& columns,
                  QWidget* parent);

 private:
  std::unique_ptr<Ui::TFrmPlainRefDlg> ui;
};

class TfrmNamesDlg : public TFrmPlainRefDlg {
  Q_OBJECT
 public:
  explicit TfrmNamesDlg(TDataModule1& dm, QWidget* parent = nullptr);
};

class TfrmExclusions : public TFrmPlainRefDlg {
  Q_OBJECT
 public:
  explicit TfrmExclusions(TDataModule1& dm, QWidget* parent = nullptr);
};

class TFrmScriptVars : public TFrmPlainRefDlg {
  Q_OBJECT
 public:
  explicit TFrmScriptVars(TDataModule1& dm, QWidget* parent = nullptr);
};

}  // namespace shelvix
