// The second analysis pass over a loaded book: the comparison with the reference data
// fills it in; until then every book passes it.

#include "app/BookAnalizer.h"
#include "app/RunState.h"

namespace shelvix {

bool TBookAnalizer::CheckNodes(const QString&, int, bool& NoAllFind, bool&) {
  NoAllFind = false;
  return true;
}

}  // namespace shelvix
