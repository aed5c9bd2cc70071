#include "app/RunState.h"

namespace shelvix {
// The one run-state object that code including RunState.h refers to.
TRunState RunState;
}
