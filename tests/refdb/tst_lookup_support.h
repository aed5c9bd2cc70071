#pragma once
// Helpers of the lookup and sound-code tests: a connected data module on a fresh
// database, a person who answers the first-name question from a script, adding author
// and series rules, reading columns, and the engine's text order.

#include "RefDbSupport.h"
#include "ScriptedInterface.h"
#include "base/RunLog.h"
#include "db/FbQuery.h"
#include "refdb/DataModule.h"

#include <QtTest>
#include <algorithm>
#include <memory>

namespace shelvix::test {

// Answers the first-name question from `firstNameAnswers` (then "no") and records it.
class TFirstNameInterface : public TScriptedInterface {
 public:
  QList<bool> firstNameAnswers;
  QStringList firstNamesAsked;
  QStringList firstNameQuestions;
  bool AskAddFirstName(const QString& name, const QString& question) override {
    firstNamesAsked << name;
    firstNameQuestions << question;
    return firstNameAnswers.isEmpty() ? false : firstNameAnswers.takeFirst();
  }
};

// A database file as the first connect builds it from the program's create script,
// made once per test program; every case works on a copy of its own.
inline QString EmptyDatabaseFile() {
  static TTempProgramDir dir;
  static const bool built = [] {
    TScriptedInterface ui;
    TRunLog log;
    TDataModule1 dm(dir.Dir(), ui, log);
    return dm.Connect() && dm.Disconnect();
  }();
  return built ? dir.Dir() + TDataModule1::DatabaseFileName() : QString();
}

// A data module over a program folder of its own with a fresh database.
struct TLookupDb {
  TTempProgramDir dir;
  TFirstNameInterface ui;
  TRunLog log;
  std::unique_ptr<TDataModule1> dm = std::make_unique<TDataModule1>(dir.Dir(), ui, log);
  bool Connect() {
    const QString empty = EmptyDatabaseFile();
    return !empty.isEmpty() && QFile::copy(empty, dir.Dir() + TDataModule1::DatabaseFileName()) && dm->Connect();
  }
};

struct TAuthorRule {
  QString NameIndex;
  QString Lang = QStringLiteral("0");
  QString LName, FName, MName, NName, Email, HPage, Id;
};

// Posts an author rule through the dataset (so its events run); returns its ID.
inline int AddAuthor(TDataModule1& dm, const TAuthorRule& a) {
  TFbDataSet& t = dm.tblAuthors;
  t.Append();
  t.SetValue(QStringLiteral("NAMEINDEX"), a.NameIndex);
  t.SetValue(QStringLiteral("LANG"), a.Lang);
  const QList<QPair<const char*, QString>> targets{
      {"TARGLNAME", a.LName}, {"TARGFNAME", a.FName}, {"TARGMNAME", a.MName}, {"TARGNNAME", a.NName},
      {"TARGEMAIL", a.Email}, {"TARGHPAGE", a.HPage}, {"TARGID", a.Id}};
  for (const auto& [column, value] : targets)
    if (!value.isEmpty()) t.SetValue(QString::fromLatin1(column), value);
  t.Post();
  return static_cast<int>(t.AsInteger(QStringLiteral("ID")));
}

// An author rule whose name index is built from its target names, upper-cased.
inline TAuthorRule Person(const QString& last, const QString& first, const QString& middle = QString(),
                          const QString& nick = QString()) {
  TAuthorRule a;
  a.LName = last;
  a.FName = first;
  a.MName = middle;
  a.NName = nick;
  a.NameIndex = (last + QLatin1Char(';') + first + QLatin1Char(';') + middle).toUpper();
  return a;
}

inline int AddSeries(TDataModule1& dm, const QString& name, const QString& lang = QStringLiteral("0")) {
  TFbDataSet& t = dm.tblSeries;
  t.Append();
  t.SetValue(QStringLiteral("NAMEINDEX"), name);
  t.SetValue(QStringLiteral("LANG"), lang);
  t.Post();
  return static_cast<int>(t.AsInteger(QStringLiteral("ID")));
}

// The first column of every row of a select with bound parameters.
inline QStringList Column(TFbConnection& connection, const QString& sql, const QVariantMap& params = {}) {
  TFbQuery q(connection);
  q.SetSql(sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it) q.SetParam(it.key(), it.value());
  QStringList values;
  for (q.ExecQuery(); !q.Eof(); q.Next()) values << q.Field(0).toString();
  q.Close();
  return values;
}

inline qint64 Count(TFbConnection& connection, const QString& table) {
  return Column(connection, QStringLiteral("select count(*) from ") + table).value(0).toLongLong();
}

// The engine orders UTF8 text by code point (which the bytes of UTF-8 follow) after
// padding the shorter text with blanks.
inline int EngineCompare(const QString& a, const QString& b) {
  QByteArray x = a.toUtf8();
  QByteArray y = b.toUtf8();
  const qsizetype n = std::max(x.size(), y.size());
  x = x.leftJustified(n, ' ');
  y = y.leftJustified(n, ' ');
  return x < y ? -1 : (y < x ? 1 : 0);
}

// Texts nobody should be able to smuggle into a statement.
inline QStringList HostileTexts() {
  return {QStringLiteral("'; drop table AUTHORS; --"), QStringLiteral("O'Brien \"quoted\" ''"), QStringLiteral("%_%"),
          QString(10000, QChar(0x042F))};
}

}  // namespace shelvix::test
