#pragma once
// The book editor window "Подозрительное имя": the description of a doubtful book
// (authors, title, date, version, series, ISBN, language, genres, the program's note)
// and its new file name, shown from the editor's state and written straight into the
// book's model, and the decision about the book. The areas of authors, series, genres
// and the text aids are classes of their own (EditorAuthors.h, EditorSeries.h,
// EditorGenres.h, EditorTextAids.h); this class fills the window, keeps the warnings and
// the file name, checks before accepting and answers the pipeline.

#include "base/UserInterface.h"
#include "bookeditor/EditorHost.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QWidget;

namespace Ui {
class TForm2;
}

namespace shelvix {

class TEditorAuthors;
class TEditorGenres;
class TEditorPreview;
class TEditorSeries;
class TEditorTextAids;

class TForm2 : public QDialog, public TEditorHost {
  Q_OBJECT
 public:
  // The dialog results of the decision buttons.
  enum TResult { mrCancel = QDialog::Rejected, mrOk = QDialog::Accepted, mrIgnore = 2, mrAbort = 3 };

  // programDir ends with "/": Shelvix.ini (the window's place) and the naming script.
  TForm2(TEditorState& state, TDataModule1& dm, const QString& programDir, QWidget* parent = nullptr);
  ~TForm2() override;

  // Shows the window for the book in hand and answers what to do with it.
  TCorrectResult ShowCorrectDialog();
  // Reloads the naming script (set by the main window; without it the button only
  // rebuilds the name).
  std::function<void()> ReloadNamingScript;

  // The accept checks; true when the window may close with "Применить и продолжить".
  bool FormCloseQuery();
  // The open warnings into "Предупреждения".
  void FillcmbWarning();
  // The last message the window showed (tests read it; the box itself was modal).
  QString LastMessage() const { return lastMessage_; }
  TEditorAuthors& Authors() { return *authors_; }
  TEditorSeries& Series() { return *series_; }
  TEditorGenres& Genres() { return *genres_; }
  // The editor control of a warning.
  QWidget* WarningControl(int control) const;

  // TEditorHost
  TEditorState& State() override { return state_; }
  TDataModule1* Reference() override;
  TDataModule1& DataModule() override { return dm_; }
  TEditorAuthors& AuthorArea() override { return *authors_; }
  Ui::TForm2& Form() override { return *ui; }
  bool InStart() const override { return instart_; }
  void SetInStart(bool on) override { instart_ = on; }
  void DataChanged(bool recalcname) override;
  void RefreshWarnings() override;
  void TitleChanged() override { edtBookTitleChange(); }
  void PrepareDataForDlg() override;
  void ReloadSeries(const QWidget* tree) override;
  void RecheckNodes() override;
  void WriteBackAndValidate() override;
  void LogLine(const QString& text) override;
  void Message(const QString& text) override;
  QString ProgramDir() const override { return programDir_; }
  void SetAuthorStatus(const QString& text) override;

 public slots:
  void done(int result) override;
  // Escape and closing the window stop the whole run: asked first.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectHandlers();
  void ShowStatus();
  void ShowCover();
  void ShowDate();
  void ShowISBNState();
  // Handlers of the fields.
  void cmbWarningChange();
  void btnSetCurWarningClick();
  void edtBookTitleChange();
  void btnSetCurTitleClick();
  void edtVersionChange();
  void edtDocDateChange();
  void edtISBNChange();
  void btnSetISBNClick();
  void edtShelvixInfoChange();
  // The file name area.
  void edtNewFNChange();
  void btnFNSaveClick();
  void btnReloadPerlClick();
  void btnFNEditScriptClick();
  void btnScriptVarsClick();
  void btnExclusionsClick();
  bool IsbnRejected(const QString& isbn) const;
  // A failing accept check: the message, the window stays.
  bool Refuse(const QString& message);
  void RestorePlacement();
  void SavePlacement();

  std::unique_ptr<Ui::TForm2> ui;
  TEditorState& state_;
  TDataModule1& dm_;
  QString programDir_;
  std::unique_ptr<TEditorAuthors> authors_;
  std::unique_ptr<TEditorSeries> series_;
  std::unique_ptr<TEditorGenres> genres_;
  std::unique_ptr<TEditorTextAids> textAids_;
  std::unique_ptr<TEditorPreview> preview_;
  QLabel* statusFile_ = nullptr;
  QLabel* statusAuthor_ = nullptr;
  bool instart_ = false;
  // The file name field holds a name the person typed (since the book opened or since ⟳).
  bool typedName_ = false;
  QString lastMessage_;
};

}  // namespace shelvix
