/*
 * Presents a TFbDataSet as a Qt table model: rows come from TGridRows, one column per dataset
 * field, and booleans appear as check boxes. The constructor wires two notification paths. A
 * dataset notice either resets the model or refreshes the current row. A renumbering from
 * TGridRows queues a reset to the event loop. Both paths end by emitting CurrentChanged. An edit
 * moves the dataset cursor to the row, then runs Edit, SetValue and Post, and cancels on any
 * exception. The destructor ends the dataset subscription.
 */
#include "db/DataSetModel.h"

#include "db/FbDataSet.h"

namespace shelvix {

TDataSetModel::TDataSetModel(TFbDataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet), rows_(dataSet) {
  // Wrapping rows_.Reset() in begin/endResetModel makes views drop every index and row count they
  // hold before the rows change.
  auto reset = [this] {
    beginResetModel();
    rows_.Reset();
    endResetModel();
  };
  // Renumbering can happen while a view paints: the views hear of it afterwards.
  rows_.OnRenumbered = [this, reset](int) {
    // Passing `this` as the context means Qt drops the queued call if the model is destroyed
    // before the event loop runs it.
    QMetaObject::invokeMethod(
        this,
        [this, reset] {
          reset();
          emit CurrentChanged();
        },
        Qt::QueuedConnection);
  };
  subscription_ = dataSet_.Subscribe([this, reset](TDataSetNotice notice) {
    bool replaced = false;
    // For any other notice, the current-row call reports through `replaced` whether the held rows
    // changed. dataChanged over every cell, rather than a reset, keeps the row count and the
    // views' indexes. The rowCount() guard avoids building index(-1, ...).
    if (notice == TDataSetNotice::DataChanged) reset();
    else rows_.CurrentRow(&replaced);
    // Other records stand at the numbers the views show.
    if (replaced && rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit CurrentChanged();
  });
}

TDataSetModel::~TDataSetModel() { dataSet_.Unsubscribe(subscription_); }

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent has no children. An inactive dataset shows no rows.
  if (parent.isValid() || !dataSet_.Active()) return 0;
  return rows_.Count();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : dataSet_.FieldCount(); }

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !dataSet_.Active()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole) return {};
  // rows_ is mutable so that Row() can fetch inside this const method.
  const QVariant value = rows_.Row(index.row()).value(index.column());
  const bool isBool = value.metaType().id() == QMetaType::Bool;
  // A bool cell carries its value only as a check state and shows no text. EditRole still returns
  // the raw bool.
  if (role == Qt::CheckStateRole) return isBool ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
  if (isBool && role == Qt::DisplayRole) return {};
  return value;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row numbers start at 1: section 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= dataSet_.FieldCount()) return {};
  // Captions may be fewer than the fields. With two captions and four fields, sections 2 and 3
  // show the field names.
  return section < captions_.size() ? captions_[section] : dataSet_.FieldName(section);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // A cell is editable only when the model allows editing and the field is not read-only. Bool
  // cells become checkable and all others editable.
  if (!index.isValid() || !editable_ || index.column() >= dataSet_.FieldCount()) return f;
  if (dataSet_.Def().Fields[index.column()].ReadOnly) return f;
  const QVariant value = rows_.Row(index.row()).value(index.column());
  return f | (value.metaType().id() == QMetaType::Bool ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return false;
  // The dataset cursor must stand on the row before Edit. When it cannot move there, nothing is
  // changed.
  if (!rows_.MoveTo(index.row())) return false;
  // A check state becomes a bool: Qt::Checked gives true, while Unchecked and PartiallyChecked
  // give false.
  const QVariant stored = role == Qt::CheckStateRole ? QVariant(value.toInt() == Qt::Checked) : value;
  dataSet_.Edit();
  try {
    dataSet_.SetValue(dataSet_.FieldName(index.column()), stored);
    dataSet_.Post();
  } catch (...) {
    // Cancel discards the pending edit, so the record keeps its old values. The error still
    // reaches the caller.
    dataSet_.Cancel();
    throw;
  }
  return true;
}

int TDataSetModel::CurrentRow() const { return rows_.CurrentRow(); }

bool TDataSetModel::SetCurrentRow(int row) { return dataSet_.Active() && rows_.MoveTo(row); }

}  // namespace shelvix
