#pragma once
// Option records for tests.

#include "base/Settings.h"

namespace shelvix::test {

// Every field of the record with a value other than its default, each within what the
// main window's controls can show.
TMySettings NonDefaultSettings();

}  // namespace shelvix::test
