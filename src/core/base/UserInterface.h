#pragma once
// Everything the core needs from a person or from the window system goes through this
// interface: the program implements it with real dialogs, the command-line front end with
// fixed answers that ask nothing and lose nothing, tests with scripted answers.

#include <QString>

namespace shelvix {

class TEditorState;

// The answer of the book editor for the current book.
enum class TCorrectResult {
  Apply = 0,             // apply the corrections and go on with the book
  MoveToSuspicious = 1,  // move the book to the folder for suspicious books
  StopRun = 2,           // stop the run; the book stays where it was
  MoveToTrash = 3,       // move the book to the trash folder
};

// What a message tells: the front ends show each kind with its own icon (the window) or
// stream (the command line prints errors and warnings to standard error).
enum class TMessageKind { Information, Warning, Error };

// Tab pages of the main window, in their order.
enum class TMainTab { Processing = 0, Settings = 1, Fb2Processing = 2, Tags = 3 };

class TUserInterface {
 public:
  virtual ~TUserInterface() = default;

  // A message box with an OK button and the icon of its kind.
  virtual void ShowMessage(TMessageKind kind, const QString& text) = 0;
  // A confirmation with Yes and No; true only for Yes.
  virtual bool AskYesNo(const QString& text) = 0;
  // Whether a first name missing from the reference data (`name`, in its stored form) is
  // to be added; `question` is the text to show. Asked like any yes/no question unless a
  // front end answers it otherwise.
  virtual bool AskAddFirstName(const QString& name, const QString& question) { return AskYesNo(question); }
  // A directory check failed: show the tab page, focus the control, show the message (an
  // error: the run does not start).
  virtual void ShowSettingsError(TMainTab tab, const QString& controlName, const QString& message) = 0;
  // Lets the window system handle pending messages (stop button, repaints).
  virtual void ProcessMessages() = 0;
  // Status bar: panel 1 text, and a repaint of the progress bar in panel 0.
  virtual void SetStatusText(const QString& text) = 0;
  virtual void RepaintProgress() = 0;
  // InProcess changed: buttons follow (SetButtonState) and the cursor shows work.
  virtual void SetBusy(bool busy) = 0;
  // An option was switched off by the program itself (genres file or language models missing).
  virtual void SettingsChangedByProgram() {}

  // Whether the book editor can be shown. Without it, a doubtful book is handled as the
  // processing mode "move to the folder for suspicious books" handles it.
  virtual bool CanShowEditor() const { return false; }
  // Shows the book editor for the current book and answers what to do with it.
  virtual TCorrectResult ShowCorrectDialog(TEditorState&) { return TCorrectResult::MoveToSuspicious; }
};

}  // namespace shelvix
