#pragma once
// The series dialog "Серии": the series rules in a grid with typed search, and under a
// splitter the author links of the current series with the series options.

#include "refdialogs/RefTableDlg.h"

namespace Ui {
class TFrmSeriesDlg;
}

namespace shelvix {

class TFrmSeriesDlg : public TRefTableDlg {
  Q_OBJECT
 public:
  explicit TFrmSeriesDlg(TDataModule1& dm, QWidget* parent = nullptr);
  ~TFrmSeriesDlg() override;

  // True when closed with "Выбрать" (the chosen series is the current SERIES record).
  // DoEnable: the links grid and options follow the series while the dialog is open.
  bool ShowDlg(bool ShowChooseButton, bool DoEnable = true);
  Ui::TFrmSeriesDlg* Form() const { return ui.get(); }
  TRefGridModel* LinksModel() const { return links_.get(); }

  void btnSaveOptionsClick();
  void btnAddLinkClick();
  void btnDelLinkClick();
  void btnDelAllClick();
  // The options boxes from the series or the current link.
  void ShowOptions();

 protected:
  void Opening() override;
  void Closed() override;
  // Picks the author of a new link (the authors dialog with "Выбрать"); -1 when none.
  virtual int ChooseAuthor();

 private:
  void SeriesMoved();
  int CurrentSeriesId() const;
  std::unique_ptr<Ui::TFrmSeriesDlg> ui;
  std::unique_ptr<TRefGridModel> links_;
  bool open_ = false;
  bool doEnable_ = true;
  int filteredId_ = -2;
};

}  // namespace shelvix
