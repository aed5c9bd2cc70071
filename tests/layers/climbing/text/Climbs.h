#pragma once
// A text helper that reaches up to the run driver: the floor check must refuse it.
#include "run/ShelvixCore.h"
