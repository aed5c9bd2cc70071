/*
 * Defines the one run-state object that the header declares extern.
 */
#include "base/RunState.h"

namespace shelvix {
TRunState RunState;
}
