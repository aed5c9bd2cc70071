#pragma once
// The table model of the reference grids: chosen fields of a dataset as columns, rows
// fetched by key around the records shown (TGridRows), so that neither a search nor a
// jump to the end makes the engine count rows. A cell edit puts the dataset into edit mode and
// changes its edit buffer; the record is written by Post (the navigator, moving to another
// row, or closing with "Выбрать"). While a new record is being inserted it is shown as an
// extra last row. Boolean columns show a check box that a click or the space bar ticks.

#include "db/GridRows.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace shelvix {

class TFbDataSet;

// One column of a reference grid: the field it shows and how.
struct TGridColumn {
  QString Field;
  QString Caption;  // the column title the person reads; the field name when empty
  bool ReadOnly = false;
  bool CheckBox = false;      // a boolean field, shown as a check box
  bool EmptyForNull = false;  // sorting treats NULL as an empty text

  // The column kinds the dialogs list: an editable text, a check box, a value shown only.
  static TGridColumn Text(const QString& field, const QString& caption, bool emptyForNull = false) {
    return {field, caption, false, false, emptyForNull};
  }
  static TGridColumn Check(const QString& field, const QString& caption) {
    return {field, caption, false, true, false};
  }
  static TGridColumn Shown(const QString& field, const QString& caption) {
    return {field, caption, true, false, false};
  }
  // The column title: the caption, or the field name where none was given.
  QString Title() const { return Caption.isEmpty() ? Field : Caption; }
};

class TRefGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TRefGridModel(TFbDataSet& dataSet, QList<TGridColumn> columns, QObject* parent = nullptr);
  ~TRefGridModel() override;

  TFbDataSet& DataSet() const { return dataSet_; }
  const QList<TGridColumn>& Columns() const { return columns_; }
  int ColumnOf(const QString& field) const;

  // Column whose title is drawn bold in blue (the sorted one); -1 for none.
  void SetMarkedColumn(int column);
  int MarkedColumn() const { return marked_; }
  // Whether cells may be edited at all.
  void SetEditable(bool editable) { editable_ = editable; }

  // The row the dataset's current record has in the grid (the extra row while inserting).
  int CurrentRow() const;
  // Row of a record being edited or inserted, -1 in browse mode.
  int EditRow() const;
  bool Editing() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The values of a row (all fields of the dataset), empty when there is none.
  QVariantList RowValues(int row) const { return rows_.Row(row); }
  // Makes a row the dataset's current record; false when there is none.
  bool SetCurrentRow(int row);

  // Refreshes the rows after the dataset's state changed (start or end of an edit).
  void Reset();

 signals:
  void CurrentChanged();
  // The rows shown moved by `delta` numbers (a window of estimated numbers reached an end
  // of the table); a view keeps its place by scrolling as much.
  void RowsShifted(int delta);

 private:
  QVariant CellValue(int row, int column) const;
  void CursorMoved();
  TFbDataSet& dataSet_;
  mutable TGridRows rows_;
  mutable int shownCount_ = -1;  // the row count the views were last told
  QList<TGridColumn> columns_;
  QList<int> fieldIndexes_;
  int subscription_ = 0;
  int marked_ = -1;
  bool editable_ = true;
  mutable int editRow_ = -1;
};

}  // namespace shelvix
