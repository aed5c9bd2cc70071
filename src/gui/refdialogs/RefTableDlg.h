#pragma once
// The common part of the reference table dialogs: one dataset in a grid with a navigator
// bar, keys of the grid (F2 edit, typed search on NAMEINDEX, Backspace), the closing
// rule (post on "Выбрать", cancel otherwise, stay open when posting fails), database
// errors as Russian messages, and the dialog's size, position and column widths in
// Shelvix.ini.

#include "refdialogs/DBNavigator.h"

#include <QAbstractButton>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <memory>

namespace shelvix {

class TDataModule1;
class TFbDataSet;
class TRefGridModel;
class TDatabaseError;
struct TGridColumn;

// A Russian text for a failed database operation, the engine's own words below it.
QString DatabaseErrorText(const TDatabaseError& e);

// Widens the columns of a grid whose titles do not fit (a stored width still wins).
void FitColumnsToTitles(QTableView* grid);

// Cell editors of the reference grids: a line edit limited to the column's width;
// boolean columns are check boxes in the middle of their cells, ticked by a click on the
// box or, while the record is in edit, by the space bar. Remembers the open editor so
// that the navigator can commit or drop it.
class TRefDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TRefDelegate(QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Where the check box of a boolean cell is drawn.
  static QRect CheckBoxRect(const QStyleOptionViewItem& option);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  // Writes the open editor's text into the model and closes it; false when none was open.
  bool CommitEditor();
  void DropEditor();
  bool HasEditor() const { return !editor_.isNull(); }
  std::function<int(const QModelIndex&)> MaxLength;  // 0: unlimited
  std::function<void(const TDatabaseError&)> OnError;

 private:
  mutable QPointer<QWidget> editor_;
};

class TRefTableDlg : public QDialog {
  Q_OBJECT
 public:
  enum class TSearchCase { Upper, Lower };

  TRefTableDlg(TDataModule1& dm, QWidget* parent = nullptr);
  ~TRefTableDlg() override;

  TRefGridModel* Model() const { return model_.get(); }
  QTableView* GridView() const { return grid_; }
  TDBNavigator* Navigator() const { return navigator_; }
  QString SearchText() const { return searchText_; }
  // The last database message shown (for tests and the status of the dialog).
  QString LastError() const { return lastError_; }

  // Shows the dialog modally; true when it was closed with "Выбрать". Without that
  // button the dialog opens at the first record of the table.
  bool Execute(bool showChooseButton);
  // Navigator actions, also bound to keys of the grid.
  bool DoNavigate(TNavigateBtn which);

 protected:
  // Binds the dataset to the grid and the navigator; `searchField` empty: no typed search.
  void SetUpGrid(QTableView* grid, TDBNavigator* navigator, TFbDataSet& dataSet, const QList<TGridColumn>& columns,
                 const QString& searchField, TSearchCase searchCase, int searchDelay, bool delayExclusive);
  // The "Выбрать" button (may be nullptr) and the ini file for the placement.
  void SetChooseButton(QAbstractButton* button) { chooseButton_ = button; }
  void SetIniFile(const QString& file) { iniFile_ = file; }
  // A rule's target that must not be empty while the rule replaces (its boolean column
  // changeField is true): a rule without one would empty a book's value.
  void RequireTarget(const QString& field, const QString& changeField) {
    targetField_ = field;
    changeField_ = changeField;
  }
  void AddPlacementGrid(QTableView* grid) { placementGrids_ << grid; }
  // Runs a database operation; an error is shown in Russian and false returned.
  bool Guard(const std::function<void()>& op);
  // Posts the record in edit; false (with the message shown) when it was refused.
  bool PostRecord();
  void ShowDatabaseError(const TDatabaseError& e);
  // A message box over the dialog with the icon of its kind: a refusal of the person's
  // input is a warning, a failure of the database an error.
  void ShowMessageBox(QMessageBox::Icon icon, const QString& text);
  virtual bool AskYesNo(const QString& text);
  // Extra keys of a dialog (F4 of the authors); true when handled.
  virtual bool HandleGridKey(QKeyEvent*) { return false; }
  // Called when the dialog opens and after it closed.
  virtual void Opening() {}
  virtual void Closed() {}
  // The grid follows the dataset's cursor.
  void FollowDataSet();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

  TDataModule1& dm_;
  TFbDataSet* dataSet_ = nullptr;

 private:
  void TypeSearch(const QString& text, bool backspace);
  void GridRowChanged(const QModelIndex& current);
  void UpdateNavigator();
  void EditCurrent(int column);

  std::unique_ptr<TRefGridModel> model_;
  TRefDelegate* delegate_ = nullptr;
  QTableView* grid_ = nullptr;
  TDBNavigator* navigator_ = nullptr;
  QAbstractButton* chooseButton_ = nullptr;
  QList<QTableView*> placementGrids_;
  QString iniFile_;
  QString searchField_;
  QString targetField_, changeField_;
  TSearchCase searchCase_ = TSearchCase::Upper;
  int searchDelay_ = 2000;
  bool delayExclusive_ = false;  // the pause must exceed the delay (else reach it)
  QString searchText_;
  qint64 lastKeyTime_ = 0;
  QString lastError_;
  bool following_ = false;
  int lastColumn_ = 0;
  bool scrollTop_ = false;  // the next grid follow puts the record at the top
  bool chosen_ = false;
};

}  // namespace shelvix
