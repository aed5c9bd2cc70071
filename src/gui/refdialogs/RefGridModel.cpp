/*
 * Presents a dataset as a table model for the reference grids. Rows are read through rows_, which
 * is built over the same dataset, except the row being edited or inserted, whose cells come
 * straight from the dataset's current record. The model subscribes to the dataset's notices: a
 * data change resets rows_ and the model, any other notice is handled as a cursor move, and every
 * notice emits CurrentChanged. Edits from a view move the dataset to that row, put it into edit
 * state and write the field. The destructor removes the subscription.
 */
#include "refdialogs/RefGridModel.h"

#include "db/FbDataSet.h"

#include <QBrush>
#include <QFont>

namespace shelvix {

TRefGridModel::TRefGridModel(TFbDataSet& dataSet, QList<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet), rows_(dataSet), columns_(std::move(columns)) {
  // Field indexes are looked up once, by name. CellValue and flags treat a negative index as an
  // unknown field, which gives no value and no editing.
  for (const TGridColumn& c : columns_) fieldIndexes_ << dataSet_.FieldIndex(c.Field);
  // Renumbering can happen while a view paints: the views hear of it afterwards.
  rows_.OnRenumbered = [this](int delta) {
    // The queued call runs after the current event has finished, so the reset never happens inside
    // a paint; a nonzero delta is also reported through RowsShifted.
    QMetaObject::invokeMethod(
        this,
        [this, delta] {
          Reset();
          if (delta != 0) emit RowsShifted(delta);
          emit CurrentChanged();
        },
        Qt::QueuedConnection);
  };
  // Only DataChanged rebuilds the rows; every other notice goes to CursorMoved.
  subscription_ = dataSet_.Subscribe([this](TDataSetNotice notice) {
    if (notice == TDataSetNotice::DataChanged) {
      rows_.Reset();
      Reset();
    } else {
      CursorMoved();
    }
    emit CurrentChanged();
  });
}

void TRefGridModel::CursorMoved() {
  // During edit or insert the shown rows are left alone, so the edited row keeps its number.
  if (Editing()) return;
  bool replaced = false;
  // The views need refreshing only when CurrentRow reports through replaced that the rows were
  // replaced.
  rows_.CurrentRow(&replaced);
  if (!replaced) return;
  // Other records stand at the numbers the views show.
  if (rows_.Count() != shownCount_) {
    Reset();
  } else if (rowCount() > 0) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
}

// False for an inactive dataset or when rows_ cannot move to the row.
bool TRefGridModel::SetCurrentRow(int row) { return dataSet_.Active() && rows_.MoveTo(row); }

TRefGridModel::~TRefGridModel() { dataSet_.Unsubscribe(subscription_); }

int TRefGridModel::ColumnOf(const QString& field) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].Field.compare(field, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TRefGridModel::SetMarkedColumn(int column) {
  marked_ = column;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Clearing editRow_ and shownCount_ inside the reset makes the next EditRow and rowCount compute
// them afresh.
void TRefGridModel::Reset() {
  beginResetModel();
  editRow_ = -1;
  shownCount_ = -1;
  endResetModel();
}

bool TRefGridModel::Editing() const {
  return dataSet_.State() == TDataSetState::Edit || dataSet_.State() == TDataSetState::Insert;
}

// In insert state the new record is the extra row after the last one, e.g. 5 stored rows give edit
// row 5. In edit state the row is taken from the cursor once and then kept until the edit ends or
// the model resets.
int TRefGridModel::EditRow() const {
  if (!Editing()) return editRow_ = -1;
  if (dataSet_.State() == TDataSetState::Insert) return rows_.Count();
  if (editRow_ < 0) editRow_ = rows_.CurrentRow();
  return editRow_;
}

int TRefGridModel::CurrentRow() const {
  if (!dataSet_.Active()) return -1;
  if (Editing()) return EditRow();
  return rows_.CurrentRow();
}

int TRefGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !dataSet_.Active()) return 0;
  // Remembers the count given to the views so that CursorMoved can tell whether a reset is needed;
  // insert state adds one row for the new record.
  shownCount_ = rows_.Count();
  return shownCount_ + (dataSet_.State() == TDataSetState::Insert ? 1 : 0);
}

int TRefGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.size(); }

QVariant TRefGridModel::CellValue(int row, int column) const {
  const int field = fieldIndexes_.value(column, -1);
  if (field < 0) return {};
  // The edited row shows the dataset's current values, so unposted changes appear in the grid.
  if (Editing() && row == EditRow()) return dataSet_.Value(columns_[column].Field);
  return rows_.Row(row).value(field);
}

QVariant TRefGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !dataSet_.Active()) return {};
  if (columns_[index.column()].CheckBox) {
    // No text: the check box says it. NULL reads as not ticked.
    if (role != Qt::CheckStateRole) return {};
    // Any value that converts to true ticks the box, e.g. 1 or true.
    return CellValue(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return CellValue(index.row(), index.column());
}

QVariant TRefGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    // The row header of the edit row shows * to mark the pending record.
    if (role == Qt::DisplayRole) return section == EditRow() ? QStringLiteral("*") : QString();
    return {};
  }
  if (section < 0 || section >= columns_.size()) return {};
  switch (role) {
    case Qt::DisplayRole: return columns_[section].Title();
    case Qt::FontRole:
      // The column chosen by SetMarkedColumn gets a bold title here and a blue one below.
      if (section == marked_) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    case Qt::ForegroundRole: return section == marked_ ? QVariant(QBrush(Qt::blue)) : QVariant();
    default: return {};
  }
}

Qt::ItemFlags TRefGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Editing needs an editable model, a column and dataset field that are not read-only, and a
  // known field. Check columns become user-checkable, all others editable.
  if (!index.isValid() || !editable_ || columns_[index.column()].ReadOnly) return f;
  if (fieldIndexes_.value(index.column(), -1) < 0) return f;
  if (dataSet_.Def().Fields[fieldIndexes_[index.column()]].ReadOnly) return f;
  return f | (columns_[index.column()].CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool TRefGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const bool check = index.isValid() && columns_[index.column()].CheckBox;
  if (role != (check ? Qt::CheckStateRole : Qt::EditRole)) return false;
  if (!(flags(index) & (check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable))) return false;
  if (!Editing() || index.row() != EditRow()) {
    // Another row: the pending record is posted by the move, then this one is edited.
    if (!rows_.MoveTo(index.row())) return false;
    dataSet_.Edit();
    editRow_ = index.row();
  }
  const TGridColumn& column = columns_[index.column()];
  QVariant stored = value;
  if (check) {
    // The check state is stored as a bool: only Qt::Checked stores true.
    stored = value.toInt() == Qt::Checked;
  } else if (value.toString().isEmpty() && dataSet_.IsNull(column.Field)) {
    return true;  // an untouched empty cell stays NULL
  }
  dataSet_.SetValue(column.Field, stored);
  emit dataChanged(index, index);
  // The row header repaints so the * of the edit row appears.
  emit headerDataChanged(Qt::Vertical, index.row(), index.row());
  return true;
}

}  // namespace shelvix
