#pragma once
// The genres dialog "Жанры": the genre rules in a grid with typed search (lower case, a
// pause of more than 999 ms starts a new search) and "Выбрать".

#include "refdialogs/RefTableDlg.h"

namespace Ui {
class TFrmGenresDlg;
}

namespace shelvix {

class TFrmGenresDlg : public TRefTableDlg {
  Q_OBJECT
 public:
  explicit TFrmGenresDlg(TDataModule1& dm, QWidget* parent = nullptr);
  ~TFrmGenresDlg() override;
  bool ShowDlg(bool ShowChooseButton);
  Ui::TFrmGenresDlg* Form() const { return ui.get(); }

 private:
  std::unique_ptr<Ui::TFrmGenresDlg> ui;
};

}  // namespace shelvix
