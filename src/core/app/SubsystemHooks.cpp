// Start-up and run-start steps of the main process that hand over to other subsystems.

#include "app/ShelvixCore.h"
#include "text/TextWords.h"

namespace shelvix {

// Word routines split names at every delimiter from now on.
void TShelvixCore::OnStartupSettingsRead() { SetWordSeparators(WordDelimiters.toString()); }

// The genre list is read by the description model; until it is built, a present genres
// file leaves the genre check as set.
void TShelvixCore::OnGenresFileFound(const QString&) {}

// The language detector is not part of this build yet: no model can be loaded.
bool TShelvixCore::OnLanguageTableFound(const QString&) { return false; }

// The naming script bridge is not part of this build yet: loading fails, so a run
// switches the extended rename mode off with its log line.
bool TShelvixCore::LoadNamingScript() { return false; }
void TShelvixCore::UnloadNamingScript() {}

}  // namespace shelvix
