#pragma once
// The reference data statistics: the database version and the row counts of the main
// tables, as the lines the statistics window and `shelvix-cli stats` show.

#include <QStringList>

namespace shelvix {

class TDataModule1;

// "Версия базы данных <version>", "Число записей в таблицах", then one line per table
// ("Авторы <count>", ...). The database must be connected.
QStringList RefDataStatLines(TDataModule1& dm);

}  // namespace shelvix
