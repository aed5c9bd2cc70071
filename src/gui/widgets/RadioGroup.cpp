/*
 * Treats a group box's radio buttons as one choice and finds them only among the direct items of
 * the box's own layout, so buttons in nested layouts or outside the layout are not counted.
 */
#include "widgets/RadioGroup.h"

#include <QGroupBox>
#include <QLayout>
#include <QRadioButton>

namespace shelvix {

QList<QRadioButton*> RadioGroupItems(const QGroupBox* group) {
  QList<QRadioButton*> items;
  const QLayout* layout = group->layout();
  if (!layout) return items;
  for (int i = 0; i < layout->count(); ++i)
    if (auto* button = qobject_cast<QRadioButton*>(layout->itemAt(i)->widget())) items.append(button);
  return items;
}

int RadioGroupIndex(const QGroupBox* group) {
  const QList<QRadioButton*> items = RadioGroupItems(group);
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->isChecked()) return i;
  return -1;
}

void SetRadioGroupIndex(QGroupBox* group, int index) {
  const QList<QRadioButton*> items = RadioGroupItems(group);
  if (items.isEmpty()) return;
  // value(index, first) returns the first item for any index outside the list, -1 included.
  items.value(index, items.first())->setChecked(true);
}

}  // namespace shelvix
