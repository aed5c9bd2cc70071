#pragma once
// A group box holding radio buttons used as one choice, like a radio group: its items are
// the radio buttons in layout order, and its value is the index of the checked one.

#include <QList>

class QGroupBox;
class QRadioButton;

namespace shelvix {

QList<QRadioButton*> RadioGroupItems(const QGroupBox* group);
// -1 when no item is checked.
int RadioGroupIndex(const QGroupBox* group);
// An index outside the items checks the first item.
void SetRadioGroupIndex(QGroupBox* group, int index);

}  // namespace shelvix
