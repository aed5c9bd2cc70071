/*
 * Keeps each dialog's geometry, grid column widths and splitter sizes in an ini file, in a section
 * named after the dialog's class without its namespace. Restoring reads that section and fits the
 * stored rectangle into the screen room left after the window frame; with no stored rectangle it
 * falls back to FitFirstShowing. Saving writes the widgets' current values back, opening the file,
 * setting its keys and saving it each time.
 */
#include "widgets/DialogPlacement.h"

#include "base/IniFile.h"
#include "widgets/WindowPlacement.h"

#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QWidget>

namespace shelvix {

namespace {

// A missing or non-numeric value reads as 0, which ReadDialogPlacement treats as no stored size.
int Number(const TIniFile& ini, const QString& section, const QString& key) {
  bool ok = false;
  const int v = ini.Value(section, key, QString()).toInt(&ok);
  return ok ? v : 0;
}

QString ColumnsKey(const QString& grid) { return grid + QStringLiteral("Columns"); }
QString SizesKey(const QString& splitter) { return splitter + QStringLiteral("Sizes"); }

// className gives, for example, "shelvix::TFrmSeriesDlg", and its last "::" part, "TFrmSeriesDlg",
// becomes the section.
QString SectionOf(const QWidget* dialog) {
  return QString::fromLatin1(dialog->metaObject()->className()).section(QStringLiteral("::"), -1);
}

// The part of the screen the dialog itself may take: the window manager's title bar and
// borders go around it. Known once the dialog was shown, estimated from the style before.
QRect RoomFor(const QWidget* dialog, const QRect& available) {
  // The frame is the gap between the frame geometry and the client geometry: a frame top of 100
  // and a client top of 130 give a 30-pixel title bar.
  QMargins frame(dialog->geometry().left() - dialog->frameGeometry().left(),
                 dialog->geometry().top() - dialog->frameGeometry().top(),
                 dialog->frameGeometry().right() - dialog->geometry().right(),
                 dialog->frameGeometry().bottom() - dialog->geometry().bottom());
  // Before the window has been shown the two geometries coincide and the top is 0, so the style's
  // title bar height and MDI frame width stand in as an estimate.
  if (frame.top() <= 0) {
    const QStyle* style = dialog->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, dialog);
    frame = QMargins(border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog) + border, border, border);
  }
  return available.marginsRemoved(frame);
}

}  // namespace

TDialogPlacement ReadDialogPlacement(const QString& iniFile, const QString& section) {
  const TIniFile ini(iniFile);
  TDialogPlacement p;
  const int w = Number(ini, section, QStringLiteral("Width"));
  const int h = Number(ini, section, QStringLiteral("Height"));
  // Only a positive width and height make a geometry; left and top are taken as stored, or as 0
  // when missing.
  if (w > 0 && h > 0)
    p.Geometry = QRect(Number(ini, section, QStringLiteral("Left")), Number(ini, section, QStringLiteral("Top")), w, h);
  return p;
}

bool WriteDialogPlacement(const QString& iniFile, const QString& section, const TDialogPlacement& p) {
  TIniFile ini(iniFile);
  ini.SetValue(section, QStringLiteral("Left"), QString::number(p.Geometry.x()));
  ini.SetValue(section, QStringLiteral("Top"), QString::number(p.Geometry.y()));
  ini.SetValue(section, QStringLiteral("Width"), QString::number(p.Geometry.width()));
  ini.SetValue(section, QStringLiteral("Height"), QString::number(p.Geometry.height()));
  // Each grid gets one "<grid>Columns" key, so widths 120, 80 and 200 are written as "120,80,200".
  for (const auto& [grid, widths] : p.ColumnWidths) {
    QStringList parts;
    for (int w : widths) parts << QString::number(w);
    ini.SetValue(section, ColumnsKey(grid), parts.join(QLatin1Char(',')));
  }
  // Returns whether the file could be saved; SaveDialog ignores this result.
  return ini.Save();
}

void RestoreDialog(QWidget* dialog, const QString& iniFile, const QList<QTableView*>& grids) {
  const QString section = QString::fromLatin1(dialog->metaObject()->className()).section(QStringLiteral("::"), -1);
  const TDialogPlacement p = ReadDialogPlacement(iniFile, section);
  const QScreen* screen = dialog->screen();
  // Without a screen, room stays empty and the stored geometry is applied without fitting.
  const QRect room = screen ? RoomFor(dialog, screen->availableGeometry()) : QRect();
  if (!p.Geometry.isEmpty()) dialog->setGeometry(screen ? FitIntoScreen(p.Geometry, room) : p.Geometry);
  else  // its first start: the size of its form, or maximised on a smaller screen
    FitFirstShowing(dialog);
  const TIniFile ini(iniFile);
  for (QTableView* grid : grids) {
    const QStringList parts = ini.Value(section, ColumnsKey(grid->objectName()), QString()).split(QLatin1Char(','));
    // Stored widths beyond the header's current column count are dropped, and zero or unparsable
    // entries leave that column's width as it is.
    for (int c = 0; c < parts.size() && c < grid->horizontalHeader()->count(); ++c) {
      const int w = parts[c].toInt();
      if (w > 0) grid->setColumnWidth(c, w);
    }
  }
}

void SaveDialog(QWidget* dialog, const QString& iniFile, const QList<QTableView*>& grids) {
  TDialogPlacement p;
  // geometry() is the client area without the frame, which is what RestoreDialog sets back with
  // setGeometry.
  p.Geometry = dialog->geometry();
  for (QTableView* grid : grids) {
    QList<int> widths;
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c) widths << grid->columnWidth(c);
    // Grids are told apart by objectName, so two grids with the same name would write to the same
    // key.
    p.ColumnWidths.append({grid->objectName(), widths});
  }
  const QString section = QString::fromLatin1(dialog->metaObject()->className()).section(QStringLiteral("::"), -1);
  WriteDialogPlacement(iniFile, section, p);
}

void RestoreSplitters(QWidget* dialog, const QString& iniFile, const QList<QSplitter*>& splitters) {
  const TIniFile ini(iniFile);
  for (QSplitter* splitter : splitters) {
    QList<int> sizes;
    for (const QString& part : ini.Value(SectionOf(dialog), SizesKey(splitter->objectName()), QString())
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts))
      if (const int size = part.toInt(); size > 0) sizes << size;
    // Zero and unparsable sizes are dropped before the count check, so any such entry makes the
    // list too short and the whole stored list is ignored.
    if (sizes.size() == splitter->count()) splitter->setSizes(sizes);
  }
}

void SaveSplitters(QWidget* dialog, const QString& iniFile, const QList<QSplitter*>& splitters) {
  TIniFile ini(iniFile);
  for (QSplitter* splitter : splitters) {
    QStringList parts;
    // A splitter with parts of 300 and 150 is stored as "300,150".
    for (int size : splitter->sizes()) parts << QString::number(size);
    ini.SetValue(SectionOf(dialog), SizesKey(splitter->objectName()), parts.join(QLatin1Char(',')));
  }
  ini.Save();
}

}  // namespace shelvix
