// The second analysis pass over a loaded book: the comparison with the reference data
// fills it in; until then every book passes it.

#include "checks/AnalysisPasses.h"

namespace shelvix {

bool SecondPass(const TCheckContext&, TCheckResult&, bool& NoAllFind) {
  NoAllFind = false;
  return true;
}

}  // namespace shelvix
