#pragma once
// The top floor may include the floors below.
#include "text/Climbs.h"
