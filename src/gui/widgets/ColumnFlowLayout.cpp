/*
 * Lays its items out left to right and wraps to a new row when the next one would pass the right
 * edge. Arrange both places the items (from setGeometry) and measures them (from heightForWidth,
 * with apply false), so the measured height always matches the layout. The layout owns the items
 * it holds and deletes them when destroyed. Hidden (empty) items take no room.
 */
#include "widgets/ColumnFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace shelvix {

namespace {

// A column is as wide as it would like to be, never narrower than it can be.
int ColumnWidth(const QLayoutItem* item) { return std::max(item->sizeHint().width(), item->minimumSize().width()); }

// An item with height-for-width gets the height for the width it is given, so a narrowed column
// can grow taller.
int ColumnHeight(const QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

TColumnFlowLayout::TColumnFlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

TColumnFlowLayout::~TColumnFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TColumnFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* TColumnFlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int TColumnFlowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

QSize TColumnFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size.grownBy(margins);
}

QSize TColumnFlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // Spacing goes only between columns: widths 100 and 80 with spacing 6 give 186.
    width += (width > 0 ? spacing_ : 0) + ColumnWidth(item);
    height = std::max(height, ColumnHeight(item, ColumnWidth(item)));
  }
  return QSize(width, height).grownBy(contentsMargins());
}

void TColumnFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

int TColumnFlowLayout::Arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // A column is shrunk to the area's width but never below its own minimum, so a too-narrow area
    // makes it overflow rather than squash it.
    const int width = std::min(ColumnWidth(item), std::max(area.width(), item->minimumSize().width()));
    // The first column of a row never wraps, even when it is wider than the area, so no empty row
    // is started.
    if (x > area.x() && x + width > area.x() + area.width()) {
      x = area.x();
      y += rowHeight + spacing_;
      rowHeight = 0;
    }
    const int height = ColumnHeight(item, width);
    if (apply) item->setGeometry(QRect(x, y, width, height));
    x += width + spacing_;
    rowHeight = std::max(rowHeight, height);
  }
  // The height is measured from rect's top, so it includes the top margin through area.y() and
  // then adds the bottom margin; with no items it is just the two margins.
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace shelvix
