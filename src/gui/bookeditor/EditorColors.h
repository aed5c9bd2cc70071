#pragma once
// The colours of the book editor window: the settings' blue-green-red values as Qt
// colours, and labels drawn normally or in the error colour.

#include "base/Settings.h"

#include <QColor>

class QWidget;

namespace shelvix {

// A settings colour; the system window colour gives the palette's base colour.
QColor ToQColor(TColor color);
// Draws the widget's text in the colour (an invalid colour: the palette's own again).
void SetTextColor(QWidget* widget, const QColor& color);
// The error colour of the settings, or the normal text colour.
void PaintError(QWidget* widget, bool error);
// Whether the widget's text is drawn in the error colour now.
bool IsPaintedError(const QWidget* widget);

}  // namespace shelvix
