#pragma once
// The main window's reference menu: each item makes sure the database is connected and
// opens its dialog ("Плохие Id" and "ISBN" open their list files: the window's commands).

class QWidget;
class QString;

namespace shelvix {

class TDataModule1;

enum class TRefMenuItem { rmAuthors, rmSeries, rmGenres, rmNames, rmExclusions, rmScriptVars };

void OpenReferenceItem(TRefMenuItem item, TDataModule1& dm, QWidget* parent);

}  // namespace shelvix
