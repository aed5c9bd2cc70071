#pragma once
// A table model over a dataset for grids: rows fetched by key around the records shown
// (TGridRows), one column per field. Editing through the model posts at once.

#include "db/GridRows.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace shelvix {

class TFbDataSet;

class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDataSetModel(TFbDataSet& dataSet, QObject* parent = nullptr);
  ~TDataSetModel() override;

  // Column captions (the field names until set) and whether cells may be edited.
  void SetCaptions(const QStringList& captions) { captions_ = captions; }
  void SetEditable(bool editable) { editable_ = editable; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The dataset's current record as a row, and moving it from a grid.
  int CurrentRow() const;
  bool SetCurrentRow(int row);

 signals:
  // The dataset's cursor moved (a grid follows with CurrentRow()).
  void CurrentChanged();

 private:
  TFbDataSet& dataSet_;
  mutable TGridRows rows_;
  int subscription_ = 0;
  QStringList captions_;
  bool editable_ = false;
};

}  // namespace shelvix
