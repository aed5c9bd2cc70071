#pragma once
// "Дубликаты": the books the book index holds more than once, below a folder or in the
// whole index, as a tree of groups (same text, same id, possible duplicates) the person
// opens books from; below it the corrections the index needed on the way (books gone or
// changed since they were indexed).

#include "mainwindow/DuplicatesModel.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmDuplicatesDlg;
}

namespace shelvix {

class TFbConnection;

class TfrmDuplicatesDlg : public QDialog {
  Q_OBJECT

 public:
  // connection: the reference database that holds the index; iniFile: where the dialog
  // keeps its size (Shelvix.ini of the program folder).
  TfrmDuplicatesDlg(TFbConnection& connection, const QString& iniFile, QWidget* parent = nullptr);
  ~TfrmDuplicatesDlg() override;

  // The reader of the settings and its parameters; without a program books open with
  // the desktop's program for them.
  void SetReader(const QString& program, const QString& parameters);
  // The folder whose books are compared; empty: every book of the index.
  void SetFolder(const QString& folder);
  QString Folder() const;

  // Finds the duplicates, shows the dialog and returns when it is closed.
  void ShowDlg();
  // Finds the duplicates of the folder again ("Обновить"). False when they could not be
  // found; the dialog said why.
  bool Refresh();
  const TDuplicatesModel& Model() const { return model_; }

  // The book of the current row opened with the reader, or the folder of its file
  // shown; false when nothing was opened (no book chosen, or the reason was said).
  bool OpenCurrentBook();
  bool ShowCurrentFolder();

 public slots:
  void done(int result) override;

 protected:
  // Enter on a book of the tree opens it; on a group it folds or unfolds the group.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString CurrentBook() const;
  void BrowseFolder();
  void UpdateButtons();
  void ShowCorrections(const QStringList& lines);
  // A message box over the dialog: a warning, or an error when the index failed.
  void Fail(const QString& text, bool error = false);

  std::unique_ptr<Ui::TfrmDuplicatesDlg> ui;
  TFbConnection& connection_;
  QString iniFile_;
  QString reader_;
  QString readerParameters_;
  TDuplicatesModel model_;
};

}  // namespace shelvix
