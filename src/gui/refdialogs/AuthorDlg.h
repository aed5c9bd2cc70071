#pragma once
// The authors dialog "Авторы": the author rules in a grid with typed search, sorting by
// column title, similar names under a splitter, "Саундекс" and "Выбрать".

#include "refdialogs/RefTableDlg.h"

namespace Ui {
class TFrmAuthorDlg;
}
class QListWidgetItem;

namespace shelvix {

class TFrmAuthorDlg : public TRefTableDlg {
  Q_OBJECT
 public:
  explicit TFrmAuthorDlg(TDataModule1& dm, QWidget* parent = nullptr);
  ~TFrmAuthorDlg() override;

  // Shows the dialog modally; true when closed with "Выбрать" (the chosen author is the
  // current AUTHORS record).
  bool ShowDlg(bool ShowChooseButton);

  Ui::TFrmAuthorDlg* Form() const { return ui.get(); }
  // Fills the similar-names list for the current author.
  void btnSimilarClick();
  void btnSoundexClick();
  // Moves to the author of a similar-names item ("…[NAMEINDEX]").
  void lbSimilarChoose(QListWidgetItem* item);
  // Sorts by a column title click: another column ascending, the same one reversed.
  void TitleClick(int column);

 protected:
  bool HandleGridKey(QKeyEvent* key) override;
  void Opening() override;
  void Closed() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RestoreNameIndexOrder();
  std::unique_ptr<Ui::TFrmAuthorDlg> ui;
};

}  // namespace shelvix
