/*
 * Opens the reference dialog chosen by a menu item, connecting the data module first when it is
 * not connected. A database error thrown while a dialog runs is caught here and shown in a
 * critical message box, so it never leaves the function.
 */
#include "mainwindow/RefMenu.h"

#include "db/DatabaseError.h"
#include "refdb/DataModule.h"
#include "refdialogs/AuthorDlg.h"
#include "refdialogs/GenresDlg.h"
#include "refdialogs/PlainRefDlg.h"
#include "refdialogs/SeriesDlg.h"

#include <QMessageBox>

namespace shelvix {

void OpenReferenceItem(TRefMenuItem item, TDataModule1& dm, QWidget* parent) {
  // When Connect fails the function returns without opening any dialog.
  if (!dm.Connected() && !dm.Connect()) return;
  try {
    switch (item) {
      case TRefMenuItem::rmAuthors: TFrmAuthorDlg(dm, parent).ShowDlg(false); break;
      case TRefMenuItem::rmSeries: TFrmSeriesDlg(dm, parent).ShowDlg(false, true); break;
      case TRefMenuItem::rmGenres: TFrmGenresDlg(dm, parent).ShowDlg(false); break;
      case TRefMenuItem::rmNames: TfrmNamesDlg(dm, parent).ShowDlg(); break;
      case TRefMenuItem::rmExclusions: TfrmExclusions(dm, parent).ShowDlg(); break;
      case TRefMenuItem::rmScriptVars: TFrmScriptVars(dm, parent).ShowDlg(); break;
    }
  } catch (const TDatabaseError& e) {
    QMessageBox::critical(parent, QStringLiteral("Shelvix"), DatabaseErrorText(e));
  }
}

}  // namespace shelvix
