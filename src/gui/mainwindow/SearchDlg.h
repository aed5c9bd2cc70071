#pragma once
// The content search dialog "Поиск по содержимому": the search's folders and options and
// the grid of conditions (tag, pattern), with row commands and loading and saving of a
// search settings file. The grid's rows are the conditions; its header is the grid
// header, so the first condition is row 0 here.

#include "base/Settings.h"

#include <QDialog>
#include <memory>

class QLineEdit;

namespace Ui {
class TfrmSearchDlg;
}

namespace shelvix {

class TfrmSearchDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSearchDlg(QWidget* parent = nullptr);
  ~TfrmSearchDlg() override;

  // Fills the dialog: folders, the six boxes, and for each expression i holding "=" the
  // condition row i (grown when needed): the tag before the first "=", the pattern after
  // it. A line without "=" leaves its row as it was.
  void LoadSettings(const TMySearchSettings& settings);
  // Reads the dialog back: folders trimmed with a trailing "/", OutFileMode 1 for ZIP, and
  // the expressions tag + "=" + pattern of every row that is a condition.
  void SaveSettings(TMySearchSettings& settings) const;

  // Row commands.
  void btnAuthorAddClick();
  void btnAuthorDelClick();
  void btnUpClick();
  void btnDownClick();
  // "Загрузить" and "Сохранить": a search settings file.
  void SearchSetOpen();
  void SearchSetSaveAs();

  int RowCount() const;
  int CurrentRow() const;
  void SetCurrentRow(int row);
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);

  // Why "Искать" is refused now, with the control that gets the focus; empty when the
  // dialog may close.
  QString CheckInput(QString* controlName = nullptr) const;

 public slots:
  void accept() override;

 private:
  void BrowseDir(QLineEdit* edit);
  void SwapRows(int a, int b);
  void MoveRow(int from, int to);

  std::unique_ptr<Ui::TfrmSearchDlg> ui;
  QString iniDlgDir_;
};

}  // namespace shelvix
