/*
 * Reads and writes the main window's placement in the ini section WINDOW, each value a plain
 * number that falls back to 0 when missing or unreadable. FitIntoScreen moves and shrinks a
 * rectangle into a screen area and is also used by the dialog placement code. FitFirstShowing
 * sizes a window that has no stored geometry yet.
 */
#include "widgets/WindowPlacement.h"

#include "base/IniFile.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace shelvix {

namespace {

const QString kSection = QStringLiteral("WINDOW");

int ReadNumber(const TIniFile& ini, const QString& key, int fallback) {
  bool ok = false;
  const int value = ini.Value(kSection, key, QString()).toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace

TWindowPlacement ReadWindowPlacement(const QString& iniFile) {
  const TIniFile ini(iniFile);
  TWindowPlacement placement;
  const int width = ReadNumber(ini, QStringLiteral("Width"), 0);
  const int height = ReadNumber(ini, QStringLiteral("Height"), 0);
  // A geometry is kept only with a positive width and height, so a file without them gives an
  // empty rectangle, which callers read as unknown.
  if (width > 0 && height > 0)
    placement.Geometry =
        QRect(ReadNumber(ini, QStringLiteral("Left"), 0), ReadNumber(ini, QStringLiteral("Top"), 0), width, height);
  placement.Maximized = ReadNumber(ini, QStringLiteral("Maximized"), 0) != 0;
  // A negative stored page becomes 0; a page past the last tab is not checked here.
  placement.Page = std::max(0, ReadNumber(ini, QStringLiteral("Page"), 0));
  return placement;
}

bool WriteWindowPlacement(const QString& iniFile, const TWindowPlacement& placement) {
  TIniFile ini(iniFile);
  const std::pair<const char*, int> values[] = {
      {"Left", placement.Geometry.x()},           {"Top", placement.Geometry.y()},
      {"Width", placement.Geometry.width()},      {"Height", placement.Geometry.height()},
      {"Maximized", placement.Maximized ? 1 : 0}, {"Page", placement.Page}};
  for (const auto& [key, value] : values) ini.SetValue(kSection, QLatin1String(key), QString::number(value));
  return ini.Save();
}

QRect FitIntoScreen(const QRect& geometry, const QRect& screen) {
  // Shrinking to the screen size before clamping keeps the clamp's upper bound at or above its
  // lower bound, as std::clamp requires. A geometry of (1800, 100, 400, 300) on a screen spanning
  // x 0 to 1919 gets its left clamped to 1920 - 400 = 1520.
  QRect fitted(geometry.topLeft(), geometry.size().boundedTo(screen.size()));
  fitted.moveLeft(std::clamp(fitted.left(), screen.left(), screen.right() + 1 - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), screen.top(), screen.bottom() + 1 - fitted.height()));
  return fitted;
}

void FitFirstShowing(QWidget* window) {
  // The window manager's title bar is not known before the window is shown.
  constexpr int kTitleBarAllowance = 40;
  const QScreen* screen = window->screen();
  if (!screen) return;
  const QSize room = screen->availableGeometry().size() - QSize(0, kTitleBarAllowance);
  // A form that fits the room keeps its size and is not maximised.
  if (window->width() <= room.width() && window->height() <= room.height()) return;
  // Resizing first gives the window a normal size that fits, which it returns to when it is no
  // longer maximised.
  window->resize(window->size().boundedTo(room));
  window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

}  // namespace shelvix
