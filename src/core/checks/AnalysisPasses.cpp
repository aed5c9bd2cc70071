// The second analysis pass over a loaded book: the comparison with the reference data
// fills it in; until then every book passes it.

#include "run/BookAnalizer.h"
#include "base/RunState.h"

namespace shelvix {

bool TBookAnalizer::CheckNodes(const QString&, int, bool& NoAllFind, bool&) {
  NoAllFind = false;
  return true;
}

}  // namespace shelvix
