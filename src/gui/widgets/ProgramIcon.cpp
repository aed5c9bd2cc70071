#include "widgets/ProgramIcon.h"

// The icon lives in a static library's resources: registered here, where it is used, so
// the linker keeps it.
static void InitProgramIconResource() { Q_INIT_RESOURCE(shelvix_icons); }

namespace shelvix {

QIcon ProgramIcon() {
  static const QIcon icon = [] {
    InitProgramIconResource();
    return QIcon(QStringLiteral(":/shelvix/shelvix.svg"));
  }();
  return icon;
}

}  // namespace shelvix
