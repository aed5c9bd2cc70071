/*
 * Presents a TDuplicateReport as a two-level tree: top-level rows are groups and their children
 * are the books' paths, with one column. No node objects exist; each index carries its parent in
 * its internal id, 0 for a group row and the group's number plus one for a book row, and GroupOf
 * decodes it. index, parent, rowCount and data all rely on that scheme. SetReport swaps the whole
 * report inside a model reset.
 */
#include "mainwindow/DuplicatesModel.h"

namespace shelvix {

TDuplicatesModel::TDuplicatesModel(QObject* parent) : QAbstractItemModel(parent) {}

void TDuplicatesModel::SetReport(const TDuplicateReport& report) {
  // The reset invalidates every index the views hold, since the group numbers in their ids may no
  // longer fit the new report.
  beginResetModel();
  report_ = report;
  endResetModel();
}

QString TDuplicatesModel::GroupCaption(const TDuplicateGroup& group) {
  switch (group.Kind) {
    case TDuplicateKind::Text: return QStringLiteral("Одинаковый текст");
    case TDuplicateKind::Id: return QStringLiteral("Одинаковый id ") + group.Value;
    case TDuplicateKind::Key: return QStringLiteral("Возможные дубликаты: ") + group.Value;
  }
  // Reached only for a kind outside the three cases, which gets an empty caption.
  return {};
}

QString TDuplicatesModel::FileOnDisk(const QString& bookPath) {
  // Example: "/lib/arc.zip!/inner/a.fb2" gives "/lib/arc.zip"; a path without "!/" comes back
  // whole, and only the first "!/" counts.
  const qsizetype inArchive = bookPath.indexOf(QLatin1String("!/"));
  return inArchive < 0 ? bookPath : bookPath.left(inArchive);
}

QModelIndex TDuplicatesModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  // Books: the internal id names their group (plus one, so that 0 means a group row).
  return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex TDuplicatesModel::parent(const QModelIndex& child) const {
  // Group rows and invalid indexes are top level and have no parent.
  if (!child.isValid() || GroupOf(child) < 0) return {};
  return createIndex(GroupOf(child), 0, quintptr(0));
}

int TDuplicatesModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(report_.Groups.size());
  // Book rows have no children, and only column 0 of a group row has any.
  if (parent.column() != 0 || GroupOf(parent) >= 0) return 0;
  return int(report_.Groups.at(parent.row()).Files.size());
}

int TDuplicatesModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TDuplicatesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int group = GroupOf(index);
  if (group < 0) {
    const TDuplicateGroup& g = report_.Groups.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return GroupCaption(g);
    return {};
  }
  const QString& path = report_.Groups.at(group).Files.at(index.row());
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == PathRole) return path;
  return {};
}

QVariant TDuplicatesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return QStringLiteral("Группа и книги");
  return {};
}

}  // namespace shelvix
