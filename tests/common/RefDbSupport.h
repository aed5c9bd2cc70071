#pragma once
// Helpers of the reference database tests: a program folder in a temporary directory
// (its path holds Cyrillic letters) with the program's own SQL/create_data.sql, and a
// fresh database built from that script.

#include "TestPaths.h"
#include "db/FbConnection.h"
#include "db/FbScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace shelvix::test {

class TTempProgramDir {
 public:
  TTempProgramDir() {
    dir_ = tmp_.path() + QStringLiteral("/Справочник Книг/");
    QDir().mkpath(dir_ + QStringLiteral("SQL"));
    QFile::copy(CreateScript(), dir_ + QStringLiteral("SQL/create_data.sql"));
  }
  QString Dir() const { return dir_; }
  QString SqlDir() const { return dir_ + QStringLiteral("SQL/"); }
  static QString CreateScript() { return ProgramDir() + QStringLiteral("SQL/create_data.sql"); }

 private:
  QTemporaryDir tmp_;
  QString dir_;
};

// Creates `file` with the program's create script and leaves `connection` attached to it.
inline void CreateFreshDatabase(TFbConnection& connection, const QString& file) {
  TFbConnectParams params;
  params.Database = file;
  params.Password = QStringLiteral("quillbank");
  connection.SetParams(params);
  connection.Create(8192, QStringLiteral("UTF8"));
  TFbScript(connection).RunFile(TTempProgramDir::CreateScript());
}

// A second attachment to the same database, to see what others see.
inline void OpenSecond(TFbConnection& second, const TFbConnection& first) {
  second.SetParams(first.Params());
  second.Open();
}

}  // namespace shelvix::test
