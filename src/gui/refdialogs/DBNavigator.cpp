/*
 * Builds the navigator bar as a row of ten tool buttons, one per entry of defs, added in the same
 * order as the TNavigateBtn values so that a button's index in buttons_ equals its enum value.
 * Each click is reported through Clicked with that value, and SetEditing enables the buttons
 * according to the dataset's state.
 */
#include "refdialogs/DBNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace shelvix {

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
  struct TDef {
    const char* glyph;
    const char* hint;
  };
  const TDef defs[] = {{"|◀", "Первая запись"},    {"◀", "Предыдущая запись"},   {"▶", "Следующая запись"},
                       {"▶|", "Последняя запись"}, {"+", "Вставить запись"},     {"−", "Удалить запись"},
                       {"✎", "Изменить запись"},   {"✔", "Сохранить изменения"}, {"✖", "Отменить изменения"},
                       {"↻", "Обновить данные"}};
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  int i = 0;
  for (const TDef& d : defs) {
    auto* b = new QToolButton(this);
    b->setText(QString::fromUtf8(d.glyph));
    b->setToolTip(QString::fromUtf8(d.hint));
    b->setAccessibleName(QString::fromUtf8(d.hint));
    b->setMinimumSize(28, 24);
    // The buttons never take focus, so clicking one does not pull focus away from the grid.
    b->setFocusPolicy(Qt::NoFocus);  // the grid keeps the focus; every button has a key in the grid
    // The running index is cast to TNavigateBtn, so the order of defs must match the enum's order;
    // reordering only one of them makes buttons report the wrong action.
    const auto which = static_cast<TNavigateBtn>(i++);
    connect(b, &QToolButton::clicked, this, [this, which] { emit Clicked(which); });
    layout->addWidget(b);
    buttons_ << b;
  }
  layout->addStretch();
}

// QList::value returns nullptr for an index outside the list, so a value past the ten buttons
// gives no button instead of failing.
QToolButton* TDBNavigator::Button(TNavigateBtn which) const { return buttons_.value(static_cast<int>(which)); }

void TDBNavigator::SetEditing(bool editing, bool empty) {
  for (int i = 0; i < buttons_.size(); ++i) {
    const auto which = static_cast<TNavigateBtn>(i);
    // While browsing, navigation, insert and refresh are on; while editing, only post and cancel
    // are.
    bool on = !editing;
    if (which == TNavigateBtn::nbPost || which == TNavigateBtn::nbCancel) on = editing;
    // Delete and edit also need a record: with editing false and empty true they stay off while
    // insert stays on.
    if (which == TNavigateBtn::nbDelete || which == TNavigateBtn::nbEdit) on = !editing && !empty;
    buttons_[i]->setEnabled(on);
  }
}

}  // namespace shelvix
