/*
 * Stores a window's geometry, maximized flag and page as decimal strings in the WINDOW group of an
 * INI file, and reads them back. It also moves a rectangle so it lies inside a screen.
 */
#include "WindowPlacement.h"

#include <QSettings>

#include <algorithm>

namespace shelvix {

namespace {

const QString kSection = QStringLiteral("WINDOW");

// A missing key or a value that does not parse as an integer after trimming gives the fallback.
int ReadNumber(const QSettings& ini, const QString& key, int fallback) {
  bool ok = false;
  const int value = ini.value(key).toString().trimmed().toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace

TWindowPlacement ReadWindowPlacement(const QString& iniFile) {
  QSettings ini(iniFile, QSettings::IniFormat);
  ini.beginGroup(kSection);
  TWindowPlacement placement;
  const int width = ReadNumber(ini, QStringLiteral("Width"), 0);
  const int height = ReadNumber(ini, QStringLiteral("Height"), 0);
  // If the width or height is zero or less, Geometry stays default-constructed and the stored
  // position is ignored.
  if (width > 0 && height > 0)
    placement.Geometry = QRect(ReadNumber(ini, QStringLiteral("Left"), 0), ReadNumber(ini, QStringLiteral("Top"), 0),
                               width, height);
  placement.Maximized = ReadNumber(ini, QStringLiteral("Maximized"), 0) != 0;
  // A negative stored page is read as page 0.
  placement.Page = std::max(0, ReadNumber(ini, QStringLiteral("Page"), 0));
  return placement;
}

bool WriteWindowPlacement(const QString& iniFile, const TWindowPlacement& placement) {
  QSettings ini(iniFile, QSettings::IniFormat);
  ini.beginGroup(kSection);
  ini.setValue(QStringLiteral("Left"), QString::number(placement.Geometry.x()));
  ini.setValue(QStringLiteral("Top"), QString::number(placement.Geometry.y()));
  ini.setValue(QStringLiteral("Width"), QString::number(placement.Geometry.width()));
  ini.setValue(QStringLiteral("Height"), QString::number(placement.Geometry.height()));
  ini.setValue(QStringLiteral("Maximized"), placement.Maximized ? QStringLiteral("1") : QStringLiteral("0"));
  ini.setValue(QStringLiteral("Page"), QString::number(placement.Page));
  ini.endGroup();
  ini.sync();
  // Returns true only if the sync finished without a write error.
  return ini.status() == QSettings::NoError;
}

QRect FitIntoScreen(const QRect& geometry, const QRect& screen) {
  // The size is bounded first, so each clamp's upper limit is never below its lower one. Example:
  // an 800-wide rectangle at x=1500 on a screen spanning 0..1919 moves to x=1120 (1919+1-800).
  QRect fitted(geometry.topLeft(), geometry.size().boundedTo(screen.size()));
  fitted.moveLeft(std::clamp(fitted.left(), screen.left(), screen.right() + 1 - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), screen.top(), screen.bottom() + 1 - fitted.height()));
  return fitted;
}

}  // namespace shelvix
