// Author rules: the name index of the current record, finding a rule by name index and
// language, and the first-names table.

#include "base/Settings.h"
#include "base/UserInterface.h"
#include "model/AuthorName.h"
#include "refdb/DataModule.h"
#include "refdb/LookupSupport.h"
#include "refdb/RuleLookup.h"
#include "text/TextWords.h"

namespace shelvix {

namespace {

// The name index of the seven target columns, read through `field`.
template <typename TField>
QString TargetNameIndex(TField field) {
  return GetNameIndex(field("TARGLNAME"), field("TARGFNAME"), field("TARGMNAME"), field("TARGNNAME"),
                      field("TARGHPAGE"), field("TARGEMAIL"), field("TARGID"));
}

}  // namespace

QString TDataModule1::GetNameIndexCurr() const {
  return TargetNameIndex([this](const char* name) { return tblAuthors.AsString(QString::fromLatin1(name)); });
}

QString TDataModule1::GetNameIndexCurrQuery(const TFbQuery& DS) {
  return TargetNameIndex([&DS](const char* name) { return DS.FieldByNameAsString(QString::fromLatin1(name)); });
}

int TDataModule1::LocateAuthor(const QString& nameindex, const QString& lang) {
  return LocateByNameIndex(pFIBDatabase1, tblAuthors, nameindex, lang,
                           ColumnWidth(QStringLiteral("AUTHORS"), QStringLiteral("NAMEINDEX")));
}

// 0 while not connected (nothing is cached then).
int TDataModule1::ColumnWidth(const QString& table, const QString& column) {
  const QString key = table + QLatin1Char('.') + column;
  const auto it = columnWidths_.constFind(key);
  if (it != columnWidths_.constEnd()) return *it;
  if (!Connected()) return 0;
  return *columnWidths_.insert(key, ColumnCharLength(pFIBDatabase1, table, column));
}

QString TDataModule1::FNamePrepare(const QString& sw) {
  QString prepared = sw.toUpper();
  prepared.replace(QChar(0x0401), QChar(0x0415));  // Ё -> Е
  prepared.remove(QLatin1Char(' '));
  prepared.remove(QLatin1Char('-'));
  return prepared;
}

bool TDataModule1::FNameExists(const QString& sw) { return Rules().FirstName(sw); }

void TDataModule1::FNameAdd(const QString& sw) {
  tblFNames.Append();
  tblFNames.SetValue(QStringLiteral("NAMEINDEX"), sw);
  PostOrCancel(tblFNames);
}

// Offers to add the first name of a posted author to FNAMES. A refused name is not
// offered again until another name has been refused.
void TDataModule1::AskToAddFirstName(const QString& targfname) {
  const QString name = FNamePrepare(targfname);
  if (name.isEmpty() || name.contains(QLatin1Char(';')) || IsInitial(name)) return;
  if (name == lastrefusefname || FNameExists(name)) return;
  const QString question = QStringLiteral("Имя ") + QLatin1Char('"') + name + QLatin1Char('"') +
                           QStringLiteral(" отсутствует в таблице имен! Добавить?");
  if (ui_.AskAddFirstName(name, question)) FNameAdd(name);
  else lastrefusefname = name;
}

}  // namespace shelvix
