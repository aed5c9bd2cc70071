/*
 * Opens the reference item picked from a menu. Two items open a text file from the data module's
 * current directory in the desktop's viewer. Every other item first needs a database connection
 * and then runs its reference dialog modally. Database errors thrown by a dialog become a warning
 * box.
 */
#include "RefMenu.h"

#include "AuthorDlg.h"
#include "GenresDlg.h"
#include "PlainRefDlg.h"
#include "SeriesDlg.h"
#include "refdb/DataModule.h"
#include "refdb/DatabaseError.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

namespace shelvix {

void OpenReferenceItem(TRefMenuItem item, TDataModule1& dm, QWidget* parent) {
  if (item == TRefMenuItem::rmInvalidId || item == TRefMenuItem::rmISBN) {
    const QString file =
        dm.CurDir() + (item == TRefMenuItem::rmInvalidId ? QStringLiteral("invalidid.txt") : QStringLiteral("validisbn.txt"));
    // A missing file gets the same warning as one the desktop could not open.
    if (!QFile::exists(file) || !QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
      QMessageBox::warning(parent, QStringLiteral("Shelvix"), QStringLiteral("Не могу открыть файл ") + file);
    return;
  }
  // If there is no connection and Connect fails, the function returns without opening any dialog.
  if (!dm.Connected() && !dm.Connect()) return;
  try {
    switch (item) {
      case TRefMenuItem::rmAuthors:
        TFrmAuthorDlg(dm, parent).ShowDlg(false);
        break;
      case TRefMenuItem::rmSeries:
        TFrmSeriesDlg(dm, parent).ShowDlg(false, true);
        break;
      case TRefMenuItem::rmGenres:
        TFrmGenresDlg(dm, parent).ShowDlg(false);
        break;
      case TRefMenuItem::rmNames:
        TfrmNamesDlg(dm, parent).ShowDlg();
        break;
      case TRefMenuItem::rmExclusions:
        TfrmExclusions(dm, parent).ShowDlg();
        break;
      case TRefMenuItem::rmScriptVars:
        TFrmScriptVars(dm, parent).ShowDlg();
        break;
      default:
        break;
    }
  } catch (const TDatabaseError& e) {
    QMessageBox::warning(parent, QStringLiteral("Shelvix"), DatabaseErrorText(e));
  }
}

}  // namespace shelvix
