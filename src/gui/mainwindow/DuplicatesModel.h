#pragma once
// The duplicates report as a tree for a view: one row per group, captioned by its kind,
// with the books of the group below it.

#include "bookindex/DuplicateReport.h"

#include <QAbstractItemModel>

namespace shelvix {

class TDuplicatesModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // The book's path ("/lib/arc.zip!/inner/a.fb2") for a book row; nothing for a group.
  static constexpr int PathRole = Qt::UserRole + 1;

  explicit TDuplicatesModel(QObject* parent = nullptr);

  void SetReport(const TDuplicateReport& report);
  const TDuplicateReport& Report() const { return report_; }

  // "Одинаковый текст", "Одинаковый id <id>", "Возможные дубликаты: <key>".
  static QString GroupCaption(const TDuplicateGroup& group);
  // The file on disk that holds the book: the book's own, or its archive's.
  static QString FileOnDisk(const QString& bookPath);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // A group row has no internal id (0); a book row carries its group's number plus one.
  static int GroupOf(const QModelIndex& index) { return int(index.internalId()) - 1; }

  TDuplicateReport report_;
};

}  // namespace shelvix
