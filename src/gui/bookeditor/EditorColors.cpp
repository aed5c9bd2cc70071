/*
 * Converts the settings' colour values into Qt colours and repaints a widget's text roles, keeping
 * the error state in a widget property that IsPaintedError reads back.
 */
#include "bookeditor/EditorColors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace shelvix {

QColor ToQColor(TColor color) {
  if (color == clWindow) return QApplication::palette().color(QPalette::Base);
  // Any set top byte gives the palette's text colour; otherwise the bytes run red, green, blue
  // from the low end, so 0x0000FF is pure red.
  if ((color & 0xFF000000u) != 0) return QApplication::palette().color(QPalette::WindowText);
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  const QPalette normal = QApplication::palette(widget);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, color.isValid() ? color : normal.color(role));
  widget->setPalette(palette);
}

void PaintError(QWidget* widget, bool error) {
  SetTextColor(widget, error ? ToQColor(MySettings.ColorError) : QColor());
  widget->setProperty("paintedError", error);
}

bool IsPaintedError(const QWidget* widget) { return widget->property("paintedError").toBool(); }

}  // namespace shelvix
