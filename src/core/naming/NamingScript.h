#pragma once
// What the file name builder needs of the naming script of the extended rename mode.

#include <QString>

namespace shelvix {

class TEditorState;

class TNamingScript {
 public:
  virtual ~TNamingScript() = default;
  // The loaded script has the line where the book data are inserted.
  virtual bool HasDataMarker() const = 0;
  // Runs the script for the current book with the calculated name; false with the
  // script's error text on failure.
  virtual bool Run(const QString& calculatedName, TEditorState& editor, QString& error) = 0;
  // A package variable of the script after the run ("FileName", "ShowDlg", "ShowMsg").
  virtual QString Variable(const QString& name) const = 0;
  // The name the script gave could not be used (nothing was left of it once cleaned);
  // the mask's name stays. Level is the book's log level.
  virtual void ReportUnusableName(const QString& name, int level) = 0;
};

}  // namespace shelvix
