#include "app/BookAnalizer.h"

#include "app/RunState.h"
#include "app/ShelvixCore.h"

#include <QFileInfo>

namespace shelvix {

TBookAnalizer::TBookAnalizer(TShelvixCore& core) : core_(core) {}

bool TBookAnalizer::DoFile(const QString& fn, int level, bool inner, TFb2WorkMode mode, bool& fb2find) {
  // Books and archives are not opened by this build yet: every file is skipped as not a book.
  RunState.LastErrorCode = -23;
  return false;
}

}  // namespace shelvix
