#pragma once
// Where the main window was when it closed: kept in the section [WINDOW] of the program
// folder's Shelvix.ini as plain numbers (Left, Top, Width, Height, Maximized, Page).

#include <QRect>
#include <QString>

class QWidget;

namespace shelvix {

struct TWindowPlacement {
  QRect Geometry;  // the window's normal (not maximised) geometry; empty when unknown
  bool Maximized = false;
  int Page = 0;  // index of the tab page shown last
};

// The stored placement; an empty geometry when the file has none.
TWindowPlacement ReadWindowPlacement(const QString& iniFile);
// Writes the section, leaving the rest of the file as it is. False when the file could
// not be written.
bool WriteWindowPlacement(const QString& iniFile, const TWindowPlacement& placement);

// The geometry moved and shrunk as little as needed to lie within the screen area.
QRect FitIntoScreen(const QRect& geometry, const QRect& screen);

// A window's first showing, with no size of its own kept yet: on a screen with less room
// than its form asks for (less a title bar), it opens maximised, so that its title bar
// and every control are on the screen; otherwise it keeps the form's size.
void FitFirstShowing(QWidget* window);

}  // namespace shelvix
