#pragma once
// The new relative file name of a book from the rename mask and, in the extended rename
// mode, the naming script. Folders in the name are separated by "\"; the pipeline turns
// them into real paths.

#include <QString>

namespace shelvix {

class TEditorState;

// The new relative file name of the editor's current book (its description, file and
// target folder); sets SuspName and the editor's NewFileNameMsg when the name needs the
// person's look.
QString GetFb2FileName(TEditorState& editor, bool& SuspName);

}  // namespace shelvix
