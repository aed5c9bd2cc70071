/*
 * Builds the statistics lines from the data module: the database version first, then a heading,
 * then one row count per table in the fixed list below, in that order.
 */
#include "refdb/RefStats.h"

#include "refdb/DataModule.h"

namespace shelvix {

QStringList RefDataStatLines(TDataModule1& dm) {
  static const struct {
    const char* label;
    const char* table;
  } kTables[] = {
      {"Авторы ", "AUTHORS"},
      {"Жанры ", "GENRES"},
      {"Серии ", "SERIES"},
      {"Имена ", "FNAMES"},
      {"Переменные скрипта ", "SCRIPTVARS"},
      {"Слова-исключения ", "EXCLUSIONS"},
  };
  QStringList lines{QStringLiteral("Версия базы данных ") + dm.GetBDVersion(),
                    QStringLiteral("Число записей в таблицах")};
  // Each label ends in a blank, so the count follows it directly: "Авторы " and 12 give "Авторы
  // 12".
  for (const auto& t : kTables)
    lines << QString::fromUtf8(t.label) + QString::number(dm.GetTableCount(QString::fromLatin1(t.table)));
  return lines;
}

}  // namespace shelvix
