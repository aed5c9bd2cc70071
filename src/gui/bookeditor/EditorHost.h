#pragma once
// What the areas of the book editor window (authors, series, genres, text aids) need from
// the window that holds them: the book's state, the reference data, the form's controls,
// and the refreshes that every change of the book ends with.

#include <QString>

class QWidget;

namespace Ui {
class TForm2;
}

namespace shelvix {

class TDataModule1;
class TEditorAuthors;
class TEditorState;

class TEditorHost {
 public:
  virtual ~TEditorHost() = default;

  virtual TEditorState& State() = 0;
  // The reference database; null while it is not connected.
  virtual TDataModule1* Reference() = 0;
  // The reference database; null after telling the user that it is not connected.
  TDataModule1* RequireReference() {
    TDataModule1* dm = Reference();
    if (!dm) Message(QStringLiteral("Справочник не подключен"));
    return dm;
  }
  // The data module itself, connected or not.
  virtual TDataModule1& DataModule() = 0;
  // The author area (the series and genre decisions work on the book's authors).
  virtual TEditorAuthors& AuthorArea() = 0;
  virtual Ui::TForm2& Form() = 0;
  // True while the window is being filled: change handlers skip their work.
  virtual bool InStart() const = 0;
  virtual void SetInStart(bool on) = 0;

  // Refreshes the file name area; recalcname builds the name anew.
  virtual void DataChanged(bool recalcname) = 0;
  // Rebuilds the open warnings from the shown title and shows them.
  virtual void RefreshWarnings() = 0;
  // Runs the title's change handler (colours, hints, warnings, name).
  virtual void TitleChanged() = 0;
  // Fills every control of the window from the book again.
  virtual void PrepareDataForDlg() = 0;
  // Refills both series trees, keeping the series selected in tree (the book's series
  // tree when null) selected.
  virtual void ReloadSeries(const QWidget* tree) = 0;
  // Runs the node checks of the book again (codes and warnings).
  virtual void RecheckNodes() = 0;
  // Writes the book's model into its document and validates it again silently.
  virtual void WriteBackAndValidate() = 0;
  // A line of the run log, indented to the book's level.
  virtual void LogLine(const QString& text) = 0;
  // A message box of the window; the text is kept for LastMessage.
  virtual void Message(const QString& text) = 0;
  virtual QString ProgramDir() const = 0;
  // The second panel of the status bar (the author's check code).
  virtual void SetAuthorStatus(const QString& text) = 0;
};

}  // namespace shelvix
