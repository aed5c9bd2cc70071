#pragma once
// Helpers of the reference data import and export tests: a connected data module over a
// fresh database in a temporary program folder, and the contents of an export file as
// one line per record, which fixtures can state by hand.

#include "RefDbSupport.h"
#include "ScriptedInterface.h"
#include "TestPaths.h"
#include "base/RunLog.h"
#include "db/FbQuery.h"
#include "refdb/DataModule.h"
#include "refdb/RefTables.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

namespace shelvix::test {

// A database file as the program's create script builds it, made once per test program;
// copying it is much faster than running the script again for every case.
inline QString FreshDatabaseTemplate() {
  static TTempProgramDir dir;
  static const QString file = [] {
    TScriptedInterface ui;
    TRunLog log;
    TDataModule1 dm(dir.Dir(), ui, log);
    if (!dm.Connect() || !dm.Disconnect()) return QString();
    return dir.Dir() + TDataModule1::DatabaseFileName();
  }();
  return file;
}

// A data module connected to a fresh database, with a scripted person and its own log.
struct TRefModule {
  TTempProgramDir dir;
  TScriptedInterface ui;
  TRunLog log;
  std::unique_ptr<TDataModule1> dm;

  TRefModule() : dm(std::make_unique<TDataModule1>(dir.Dir(), ui, log)) {
    QFile::copy(FreshDatabaseTemplate(), dir.Dir() + TDataModule1::DatabaseFileName());
  }
  // Call first in a test: QVERIFY(m.Connect()).
  bool Connect() { return dm->Connect(); }
  QString Path(const QString& name) const { return dir.Dir() + name; }

  // Exports the tables into a file of the program folder and returns its bytes.
  QByteArray Export(int tables = kAllRefTables, const QString& name = QStringLiteral("export.xml")) {
    if (!dm->ExportData(Path(name), tables)) return {};
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  qint64 Count(const QString& sql) {
    TFbQuery q(dm->pFIBDatabase1);
    q.SetSql(sql);
    q.ExecQuery();
    const qint64 n = q.Eof() ? -1 : q.Field(0).toLongLong();
    q.Close();
    return n;
  }

  // Log lines from the given one on, with clock times replaced by "<time>".
  QStringList LogFrom(int first) const {
    static const QRegularExpression time(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\b"));
    QStringList lines = log.Lines().mid(first);
    for (QString& line : lines) line.replace(time, QStringLiteral("<time>"));
    return lines;
  }
};

inline QString Escaped(QString text) {
  return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
      .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// The records of an export file, one line each: the table's element name, then
// " | NAME=value" per non-empty field in file order; a series link becomes
// " | AUTHOR_REC(NAME=value, ...)". Control characters are written as \r and \n.
inline QStringList RecordLines(const QByteArray& xml) {
  QStringList lines;
  QXmlStreamReader r(xml);
  QString table;
  QString line;
  QStringList link;
  int depth = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      ++depth;
      const QString name = r.name().toString();
      if (depth == 2) table = name;
      else if (depth == 3) line = table;
      else if (depth == 4 && name == kAuthorRec) link.clear();
      else if ((depth == 4 || depth == 5) && (depth == 5 || name != kAuthorRec)) {
        const QString text = r.readElementText();
        --depth;
        if (text.isEmpty()) continue;
        const QString field = name + QLatin1Char('=') + Escaped(text);
        if (depth == 4) link << field;
        else line += QStringLiteral(" | ") + field;
      }
    } else if (r.isEndElement()) {
      if (depth == 4 && r.name() == kAuthorRec)
        line += QStringLiteral(" | AUTHOR_REC(") + link.join(QStringLiteral(", ")) + QLatin1Char(')');
      else if (depth == 3) lines << line;
      --depth;
    }
  }
  if (r.hasError()) lines << QStringLiteral("XML error: ") + r.errorString();
  return lines;
}

inline QStringList ReadLines(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace shelvix::test
