#pragma once
// Size, position and grid column widths of a dialog, kept in Shelvix.ini in a section
// named after the dialog's class: Left, Top, Width, Height as plain numbers and, per
// grid, "<grid>Columns" as widths separated by ",".

#include <QList>
#include <QRect>
#include <QString>

class QSplitter;
class QTableView;
class QWidget;

namespace shelvix {

struct TDialogPlacement {
  QRect Geometry;                                  // empty when unknown
  QList<QPair<QString, QList<int>>> ColumnWidths;  // grid name, widths
};

TDialogPlacement ReadDialogPlacement(const QString& iniFile, const QString& section);
bool WriteDialogPlacement(const QString& iniFile, const QString& section, const TDialogPlacement& placement);

// Applies a stored placement to a dialog (fitted into its screen; without one, the form's
// own size, or maximised on a smaller screen), leaving room for the window's title bar and
// borders, and to its grids, and reads them back from the widgets.
void RestoreDialog(QWidget* dialog, const QString& iniFile, const QList<QTableView*>& grids);
void SaveDialog(QWidget* dialog, const QString& iniFile, const QList<QTableView*>& grids);

// The positions of splitters, "<splitter>Sizes" in the same section; a stored list that
// does not fit the splitter's parts is ignored.
void RestoreSplitters(QWidget* dialog, const QString& iniFile, const QList<QSplitter*>& splitters);
void SaveSplitters(QWidget* dialog, const QString& iniFile, const QList<QSplitter*>& splitters);

}  // namespace shelvix
