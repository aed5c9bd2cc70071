#pragma once
// A combo box whose drop-down is a read-only grid bound to a dataset. The edit shows one
// field of the dataset's current record, the drop-down that field and the other fields
// of the dataset's order beside it (an author's language); typing searches the dataset
// incrementally (case-insensitive, by the beginning of the field); moving in the grid
// moves the dataset's cursor. The control never writes to the dataset: callers read its
// current record after the user has chosen.

#include <QComboBox>
#include <QTableView>
#include <memory>

namespace shelvix {

class TFbDataSet;
class TRefGridModel;
class TDBComboGrid;

// The drop-down grid: row selection, the shown field wide and the ordering fields narrow
// beside it, vertical scroll bar only, read-only.
class TCDBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TCDBGrid(TDBComboGrid* combo);
  TDBComboGrid* Combo = nullptr;
  bool FKeyProcessed = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

class TDBComboGrid : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(int AutoCompleteDelay READ AutoCompleteDelay WRITE SetAutoCompleteDelay)

 public:
  explicit TDBComboGrid(QWidget* parent = nullptr);
  ~TDBComboGrid() override;

  // The dataset shown (nullptr for none); the grid's model is made over it.
  void SetDataSet(TFbDataSet* dataSet);
  TFbDataSet* DataSet() const { return dataSet_; }
  QString FieldName() const { return FFieldName; }
  void SetFieldName(const QString& name);
  // The fields the drop-down shows, in their order.
  QStringList ShownFields() const;
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int height);
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int count) { FDropDownCount = count; }
  QString TextHint() const { return FTextHint; }
  void SetTextHint(const QString& hint);
  bool AutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool on) { FAutoDropDown = on; }
  bool AutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool on) { FAutoComplete = on; }
  int AutoCompleteDelay() const { return FAutoCompleteDelay; }
  void SetAutoCompleteDelay(int ms) { FAutoCompleteDelay = ms; }

  // The search text typed so far, and whether the grid is shown.
  QString Filter() const { return FFilter; }
  bool DroppedDown() const { return FDroppedDown; }
  TCDBGrid* Grid() const { return FGrid; }
  // The text shown in the edit.
  QString Text() const { return currentText(); }

  // Shows the current record's field value in the edit.
  void ComboRefresh();
  // True when the input focus is on the control or on its grid.
  bool Focused() const;

  void showPopup() override;
  void hidePopup() override;
  // The typing rule for one typed text (one character); true when it was consumed.
  bool TypeText(const QString& text, int key);
  // Moves the dataset to the grid's current row and shows its value.
  void GridRowChosen();

 signals:
  // The shown text changed (the platform's change notification).
  void Change();
  void DropDown();
  void CloseUp();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void SyncGridRow();
  // Moves the dataset by a key of the closed control.
  void MoveDataSet(int key);
  TCDBGrid* FGrid = nullptr;
  std::unique_ptr<TRefGridModel> model_;
  TFbDataSet* dataSet_ = nullptr;
  QString FFieldName;
  int FItemHeight = 16;
  int FDropDownCount = 8;
  bool FDroppedDown = false;
  bool FAutoDropDown = true;
  bool FAutoComplete = true;
  int FAutoCompleteDelay = 2000;
  QString FFilter;
  qint64 FLastTime = 0;
  QString FOldValue;
  QString FTextHint;
  friend class TCDBGrid;
};

}  // namespace shelvix
