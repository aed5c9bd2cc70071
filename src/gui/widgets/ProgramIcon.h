#pragma once
// The program's own icon (an SVG built into the program), for every window.

#include <QIcon>

namespace shelvix {

QIcon ProgramIcon();

}  // namespace shelvix
