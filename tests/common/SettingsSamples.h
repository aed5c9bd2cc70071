#pragma once
// Option records for tests.

#include "app/Settings.h"

namespace shelvix::test {

// Every field of the record with a value other than its default, each within what the
// main window's controls can show.
TMySettings NonDefaultSettings();

}  // namespace shelvix::test
