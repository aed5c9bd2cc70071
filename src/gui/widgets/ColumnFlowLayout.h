#pragma once
// Columns side by side as long as they fit the width; a column that does not fit starts
// a new row below. Inside a scroll area a narrow window gets fewer columns and scrolls
// up and down instead of sideways.

#include <QLayout>
#include <QList>

namespace shelvix {

class TColumnFlowLayout : public QLayout {
 public:
  // spacing: between columns and between rows.
  explicit TColumnFlowLayout(QWidget* parent, int spacing);
  ~TColumnFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // The widest column; the height comes from heightForWidth.
  QSize minimumSize() const override;
  // Every column in one row.
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the columns in rect (when apply) and returns the height they take.
  int Arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
};

}  // namespace shelvix
