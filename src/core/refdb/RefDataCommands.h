#pragma once
// The housekeeping commands around reference data import and export as the main window
// runs them (and the start-up import on its first activation): the stop flag is cleared,
// InProcess set with the busy state, the status text names the work, and afterwards the
// status tells how it ended. The database must be connected.

#include <QString>

namespace shelvix {

class TDataModule1;
class TUserInterface;

// Status texts: "Импорт справочников" during the import, then nothing or "Импорт прерван"
// when it was stopped. True when the file was imported to its end.
bool RunRefImport(TDataModule1& dm, TUserInterface& ui, const QString& file, int tables, int overMode);
// Status texts: "Экспорт справочников" during the export, then "Экспорт завершен" when the
// file was completed, else "Экспорт прерван".
bool RunRefExport(TDataModule1& dm, TUserInterface& ui, const QString& file, int tables);
// The start-up import of "startimport.xml", framed like an import.
void RunImportOnStart(TDataModule1& dm, TUserInterface& ui);

}  // namespace shelvix
