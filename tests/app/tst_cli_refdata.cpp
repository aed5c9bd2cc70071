// The command-line front end's reference data commands as a user runs them: export,
// import and stats in a copy of the program in its own folder.

#include "CliRunner.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "db/FbConnection.h"
#include "db/FbEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <algorithm>

using namespace shelvix::test;

namespace {

using TResult = TCliResult;

QString ImportFixture(const QString& name) {
  return SourceDir() + QStringLiteral("tests/refdb/fixtures/refimport/") + name;
}

// The exception words a new database holds: those the upgrade scripts add.
int NewDatabaseExceptionWords() {
  int words = 0;
  for (const QFileInfo& script : QDir(SourceDir() + "data/SQL").entryInfoList({"update_*.sql"}, QDir::Files))
    for (const QByteArray& line : ReadFile(script.filePath()).split('\n'))
      if (line.startsWith("INSERT INTO EXCLUSIONS")) ++words;
  return words;
}

// The statistics lines; counts are the records a test added to a new database.
QStringList ExpectedStats(const QString& version, const QList<int>& counts) {
  const QStringList labels{"Авторы", "Жанры", "Серии", "Имена", "Переменные скрипта", "Слова-исключения"};
  QStringList lines{QStringLiteral("Версия базы данных ") + version, QStringLiteral("Число записей в таблицах")};
  for (int i = 0; i < labels.size(); ++i) {
    const int count = counts[i] + (labels[i] == "Слова-исключения" ? NewDatabaseExceptionWords() : 0);
    lines << labels[i] + QLatin1Char(' ') + QString::number(count);
  }
  return lines;
}

// A program folder of its own: the command-line program and its SQL scripts.
struct TProgram {
  QTemporaryDir root;
  QString prog;

  TProgram() {
    prog = root.path() + QStringLiteral("/prog/");
    CopyCliProgram(prog);
  }

  QString Path(const QString& name) const { return root.path() + QLatin1Char('/') + name; }

  TResult Run(const QStringList& args) {
    return RunCli(prog + QStringLiteral("shelvix-cli"), root.path(), args, 120000);
  }

  // The stats lines, with the version the database reports.
  QStringList Stats() {
    const TResult r = Run({QStringLiteral("stats")});
    return r.exitCode == 0 ? r.out : QStringList{r.err};
  }
};

QString VersionOf(const QStringList& stats) {
  return stats.isEmpty() ? QString() : stats.first().section(QLatin1Char(' '), 3);
}

}  // namespace

class TestCliRefData : public QObject {
  Q_OBJECT
 private slots:
  void statsOfEmptyDatabase();
  void importPrintsLogAndFillsTables();
  void exportImportRoundTrip();
  void conflictModes_data();
  void conflictModes();
  void tablesOption();
  void wrongCommandLine_data();
  void wrongCommandLine();
  void failuresExitFive_data();
  void failuresExitFive();
  void terminateStopsImport();
  void fullDiskStopsImport();
  void fullDiskFailsExport();
  void damagedDatabase_data();
  void damagedDatabase();
  void databaseHeldByAnotherProgram();
  void databaseOfAnotherUser();
  void newDatabaseIsLogged();
};

void TestCliRefData::statsOfEmptyDatabase() {
  TProgram p;
  const QStringList stats = p.Stats();
  QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(VersionOf(stats)).hasMatch(),
           qPrintable(stats.join('\n')));
  QCOMPARE(stats, ExpectedStats(VersionOf(stats), {0, 0, 0, 0, 0, 0}));
}

void TestCliRefData::importPrintsLogAndFillsTables() {
  TProgram p;
  const TResult r = p.Run({QStringLiteral("import"), ImportFixture(QStringLiteral("all_tables/import.xml"))});
  QCOMPARE(r.exitCode, 0);
  QVERIFY2(!r.err.contains(QStringLiteral("Ошибка")), qPrintable(r.err));
  for (const char* table : {"authors", "names", "genres", "series", "exclusions", "scriptvars"})
    QVERIFY2(r.out.contains(QStringLiteral("import ") + QLatin1String(table)), table);
  QCOMPARE(r.out.count(QStringLiteral("Добавлено записей : 2")), 6);
  // The log file beside the program holds the same lines.
  const QStringList log = ReadLogLines(p.prog + QStringLiteral("LOGS/LogShelvix_last.txt"));
  QCOMPARE(log, r.out);
  const QStringList stats = p.Stats();
  QCOMPARE(stats, ExpectedStats(VersionOf(stats), {2, 2, 2, 2, 2, 2}));
}

void TestCliRefData::exportImportRoundTrip() {
  TProgram first;
  QCOMPARE(first.Run({QStringLiteral("import"), ImportFixture(QStringLiteral("all_tables/import.xml"))}).exitCode, 0);
  const TResult exported =
      first.Run({QStringLiteral("export"), QStringLiteral("out.xml")});  // relative to the working folder
  QCOMPARE(exported.exitCode, 0);
  const QByteArray file = ReadFile(first.Path(QStringLiteral("out.xml")));
  QVERIFY(file.startsWith("<?xml"));

  // "-": the same XML on standard output, the log lines on standard error, no file "-".
  const TResult printed = first.Run({QStringLiteral("export"), QStringLiteral("-")});
  QCOMPARE(printed.exitCode, 0);
  QCOMPARE(printed.out.join(QLatin1Char('\n')).toUtf8() + '\n', file);
  QVERIFY(printed.err.contains(QStringLiteral("Старт программы")));
  QVERIFY(!QFileInfo::exists(first.Path(QStringLiteral("-"))));

  TProgram second;
  QCOMPARE(second.Run({QStringLiteral("import"), first.Path(QStringLiteral("out.xml"))}).exitCode, 0);
  QCOMPARE(second.Run({QStringLiteral("export"), second.Path(QStringLiteral("again.xml"))}).exitCode, 0);
  QCOMPARE(ReadFile(second.Path(QStringLiteral("again.xml"))), file);
}

void TestCliRefData::conflictModes_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QString>("settingMode");  // ImpOverMode in CurSettings.ini, empty: none
  QTest::addColumn<QString>("email");        // the e-mail the author has afterwards
  QTest::newRow("default keeps") << QStringList() << ""
                                 << "old@example.org";
  QTest::newRow("--keep") << QStringList{"--keep"} << "1"
                          << "old@example.org";
  QTest::newRow("--replace") << QStringList{"--replace"} << "0"
                             << "new@example.org";
  QTest::newRow("setting replaces") << QStringList() << "1"
                                    << "new@example.org";
  QTest::newRow("setting asks, nobody answers yes") << QStringList() << "2"
                                                    << "old@example.org";
}

void TestCliRefData::conflictModes() {
  QFETCH(QStringList, options);
  QFETCH(QString, settingMode);
  QFETCH(QString, email);
  TProgram p;
  QCOMPARE(p.Run({QStringLiteral("import"), ImportFixture(QStringLiteral("conflict_keep/seed.xml"))}).exitCode, 0);
  if (!settingMode.isEmpty())
    WriteFile(p.prog + QStringLiteral("CurSettings.ini"), ("[COMMON]\nImpOverMode=" + settingMode + "\n").toUtf8());
  const TResult r =
      p.Run(QStringList{QStringLiteral("import"), ImportFixture(QStringLiteral("conflict_keep/import.xml"))} + options);
  QCOMPARE(r.exitCode, 0);
  QCOMPARE(r.err.contains(QStringLiteral("Заменить? -> Нет")), settingMode == QLatin1String("2") && options.isEmpty());
  QCOMPARE(p.Run({QStringLiteral("export"), p.Path(QStringLiteral("after.xml"))}).exitCode, 0);
  QVERIFY(ReadFile(p.Path(QStringLiteral("after.xml"))).contains("<TARGEMAIL>" + email.toUtf8() + "</TARGEMAIL>"));
}

// Only the selected tables are imported and exported.
void TestCliRefData::tablesOption() {
  TProgram p;
  QCOMPARE(p.Run({QStringLiteral("import"), ImportFixture(QStringLiteral("all_tables/import.xml")),
                  QStringLiteral("--tables"), QStringLiteral("10")})
               .exitCode,
           0);
  const QStringList stats = p.Stats();
  QCOMPARE(stats, ExpectedStats(VersionOf(stats), {0, 0, 2, 2, 0, 0}));
  QCOMPARE(p.Run({QStringLiteral("export"), p.Path(QStringLiteral("series.xml")), QStringLiteral("--tables"),
                  QStringLiteral("8")})
               .exitCode,
           0);
  const QByteArray file = ReadFile(p.Path(QStringLiteral("series.xml")));
  QVERIFY(file.contains("<series>"));
  QVERIFY(!file.contains("<names"));
}

void TestCliRefData::wrongCommandLine_data() {
  QTest::addColumn<QStringList>("args");
  QTest::newRow("export without a file") << QStringList{"export"};
  QTest::newRow("two files") << QStringList{"import", "a.xml", "b.xml"};
  QTest::newRow("keep and replace") << QStringList{"import", "a.xml", "--keep", "--replace"};
  QTest::newRow("no tables") << QStringList{"export", "a.xml", "--tables", "0"};
  QTest::newRow("too many tables") << QStringList{"export", "a.xml", "--tables", "64"};
  QTest::newRow("tables not a number") << QStringList{"import", "a.xml", "--tables", "all"};
  QTest::newRow("replace on export") << QStringList{"export", "a.xml", "--replace"};
  QTest::newRow("stats with an option") << QStringList{"stats", "--tables", "1"};
}

void TestCliRefData::wrongCommandLine() {
  QFETCH(QStringList, args);
  TProgram p;
  const TResult r = p.Run(args);
  QCOMPARE(r.exitCode, 64);
  // One line that says what is wrong and where the help is.
  QVERIFY2(r.err.startsWith(QStringLiteral("shelvix-cli: ")) &&
               r.err.endsWith(QStringLiteral("; см. shelvix-cli --help\n")) && r.err.count(QLatin1Char('\n')) == 1,
           qPrintable(r.err));
  QVERIFY(!QFileInfo::exists(p.prog + QStringLiteral("shelvixdata.fdb")));
}

void TestCliRefData::failuresExitFive_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("message");
  QTest::newRow("import of a missing file") << QStringList{"import", "missing.xml"} << "Ошибка импорта! ";
  QTest::newRow("import of a broken file") << QStringList{"import", "broken.xml"} << "Ошибка импорта! ";
  QTest::newRow("export into a missing folder") << QStringList{"export", "nowhere/out.xml"} << "Ошибка экспорта! ";
  // A pipe would never end: anything but a regular file is refused at once.
  QTest::newRow("import of a pipe")
      << QStringList{"import", "pipe.xml"}
      << "Ошибка импорта! не могу открыть файл @ROOT@/pipe.xml: именованный канал, а не файл";
  QTest::newRow("export into a pipe")
      << QStringList{"export", "pipe.xml"}
      << "Ошибка экспорта! не могу создать файл @ROOT@/pipe.xml: именованный канал, а не файл";
  QTest::newRow("import of a file that is not reference data")
      << QStringList{"import", "books.xml"}
      << "Ошибка импорта! не файл справочников (корневой элемент \"FictionBook\" вместо \"shelvix\"): @ROOT@/books.xml";
}

void TestCliRefData::failuresExitFive() {
  QFETCH(QStringList, args);
  QFETCH(QString, message);
  TProgram p;
  WriteFile(p.Path(QStringLiteral("broken.xml")), "<shelvix><names><data>");
  WriteFile(p.Path(QStringLiteral("books.xml")),
            "<FictionBook><names><data><NAMEINDEX>A</NAMEINDEX></data></names></FictionBook>");
  QCOMPARE(::mkfifo(QFile::encodeName(p.Path(QStringLiteral("pipe.xml"))).constData(), 0644), 0);
  message.replace(QStringLiteral("@ROOT@"), p.root.path());
  const TResult r = p.Run(args);
  QCOMPARE(r.exitCode, 5);
  QVERIFY(QFileInfo(p.Path(QStringLiteral("pipe.xml"))).exists() &&
          !QFileInfo(p.Path(QStringLiteral("pipe.xml"))).isFile());
  // Start-up may have said before that the genre list and the language models are missing.
  const QStringList lines = r.err.split(QLatin1Char('\n'));
  QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(message); }),
           qPrintable(r.err));
}

// The database's disk fills during an import: that is a failure of the engine, not a
// record it refused. The import stops with its error, exits 5, and the counts it logs
// are what the database holds.
void TestCliRefData::fullDiskStopsImport() {
  TProgram p;
  QCOMPARE(p.Run({QStringLiteral("stats")}).exitCode, 0);  // creates the database
  const QString database = p.prog + QStringLiteral("shelvixdata.fdb");
  const qint64 size = QFileInfo(database).size();
  TSmallFileSystem disk(size + 512 * 1024);
  if (!disk.IsMounted()) QSKIP("a file system cannot be mounted here");
  QVERIFY(QFile::copy(database, disk.Path() + QStringLiteral("shelvixdata.fdb")));
  QVERIFY(QFile::remove(database));
  QVERIFY(QFile::link(disk.Path() + QStringLiteral("shelvixdata.fdb"), database));

  QByteArray xml = "<shelvix><names>";
  for (int i = 0; i < 100000; ++i) xml += "<data><NAMEINDEX>NAME" + QByteArray::number(i) + "</NAMEINDEX></data>";
  WriteFile(p.Path(QStringLiteral("many.xml")), xml + "</names></shelvix>");
  const TResult r = p.Run({QStringLiteral("import"), QStringLiteral("many.xml")});
  QCOMPARE(r.exitCode, 5);
  QVERIFY2(r.err.contains(QStringLiteral("Ошибка импорта! ")), qPrintable(r.err));
  QVERIFY2(r.out.filter(QStringLiteral("Пропущена запись")).isEmpty(), qPrintable(r.out.mid(0, 5).join('\n')));
  // The engine's message, which may take several lines, names the cause.
  const QString log = r.out.join(QLatin1Char('\n'));
  QVERIFY2(
      QRegularExpression(QStringLiteral("\n!! Ошибка импорта! [^!]*No space left on device")).match(log).hasMatch(),
      qPrintable(log.right(600)));
  const QStringList added = r.out.filter(QStringLiteral("Добавлено записей : "));
  QCOMPARE(added.size(), 1);
  const int stored = added.first().section(QLatin1Char(':'), 1).toInt();
  QVERIFY2(stored < 100000, qPrintable(added.first()));
  const QStringList stats = p.Stats();
  QCOMPARE(stats, ExpectedStats(VersionOf(stats), {0, 0, 0, stored, 0, 0}));
}

// An export onto a full disk names the system's reason and leaves no file.
void TestCliRefData::fullDiskFailsExport() {
  TProgram p;
  TSmallFileSystem disk(256 * 1024);
  if (!disk.IsMounted()) QSKIP("a file system cannot be mounted here");
  QVERIFY(disk.Fill());
  const TResult r = p.Run({QStringLiteral("export"), disk.Path() + QStringLiteral("export.xml")});
  QCOMPARE(r.exitCode, 5);
  const QStringList lines = r.err.split(QLatin1Char('\n')).filter(QStringLiteral("Ошибка экспорта! "));
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines.first().endsWith(QStringLiteral("нет места на диске")), qPrintable(lines.first()));
  QVERIFY(!QFileInfo::exists(disk.Path() + QStringLiteral("export.xml")));
}

// SIGTERM (like Ctrl+C) stops the import after the record in progress; what was imported
// stays and the log says so.
void TestCliRefData::terminateStopsImport() {
  TProgram p;
  QByteArray xml = "<shelvix><names>";
  for (int i = 0; i < 200000; ++i) xml += "<data><NAMEINDEX>N" + QByteArray::number(i) + "</NAMEINDEX></data>";
  WriteFile(p.Path(QStringLiteral("many.xml")), xml + "</names></shelvix>");
  QProcess process;
  process.setWorkingDirectory(p.root.path());
  process.start(p.prog + QStringLiteral("shelvix-cli"), {QStringLiteral("import"), QStringLiteral("many.xml")});
  QByteArray out;
  while (!out.contains("start ") && process.waitForReadyRead(60000)) out += process.readAllStandardOutput();
  process.terminate();
  QVERIFY(process.waitForFinished(60000));
  out += process.readAllStandardOutput();
  QCOMPARE(process.exitCode(), 5);
  const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
  QVERIFY2(lines.contains(QStringLiteral("Импорт прерван!")), out.constData());
  const int added =
      lines.filter(QStringLiteral("Добавлено записей : ")).constLast().section(QLatin1Char(':'), 1).toInt();
  QVERIFY2(added < 200000, out.constData());
  const QStringList stats = p.Stats();
  QCOMPARE(stats, ExpectedStats(VersionOf(stats), {0, 0, 0, added, 0, 0}));
}

// A damaged database: every command ends with its exit code and a Russian line on
// standard error, never with a crash. A file that cannot be opened at all fails start-up
// (2); one that opens but whose records cannot be read fails the command (5).
void TestCliRefData::damagedDatabase_data() {
  QTest::addColumn<QString>("damage");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");
  const QString opened = QStringLiteral("Файл базы данных справочников @DB@ повреждён или не является базой данных. ");
  for (const QString& damage : {QStringLiteral("garbage"), QStringLiteral("truncated")}) {
    QTest::newRow(qPrintable(damage + ": stats")) << damage << QStringList{"stats"} << 2 << opened;
    QTest::newRow(qPrintable(damage + ": export")) << damage << QStringList{"export", "out.xml"} << 2 << opened;
  }
  QTest::newRow("records lost: stats") << "records" << QStringList{"stats"} << 5
                                       << QStringLiteral("Не могу прочитать базу данных: ");
  QTest::newRow("records lost: export") << "records" << QStringList{"export", "out.xml"} << 5
                                        << QStringLiteral("Ошибка экспорта! ");
}

void TestCliRefData::damagedDatabase() {
  QFETCH(QString, damage);
  QFETCH(QStringList, args);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  TProgram p;
  QCOMPARE(p.Run({QStringLiteral("stats")}).exitCode, 0);  // creates the database
  const QString database = p.prog + QStringLiteral("shelvixdata.fdb");
  const qint64 emptySize = QFileInfo(database).size();
  QByteArray xml = "<shelvix><names>";
  for (int i = 0; i < 20000; ++i) xml += "<data><NAMEINDEX>NAME" + QByteArray::number(i) + "</NAMEINDEX></data>";
  WriteFile(p.Path(QStringLiteral("names.xml")), xml + "</names></shelvix>");
  QCOMPARE(p.Run({QStringLiteral("import"), QStringLiteral("names.xml")}).exitCode, 0);

  QByteArray bytes = ReadFile(database);
  if (damage == QLatin1String("garbage")) {
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
  } else if (damage == QLatin1String("truncated")) {
    bytes.truncate(emptySize / 2);
  } else {
    // The data pages (type 5) written by the import: the last fifth of them, which hold
    // names far behind the first rows the program reads when it opens the database, are
    // zeroed. Page size from the header page.
    const qsizetype pageSize = qFromLittleEndian<quint16>(bytes.constData() + 16);
    QVERIFY(pageSize >= 1024);
    QList<qsizetype> dataPages;
    for (qsizetype page = emptySize / pageSize; (page + 1) * pageSize <= bytes.size(); ++page)
      if (bytes[page * pageSize] == 5) dataPages << page;
    QVERIFY2(dataPages.size() >= 20, qPrintable(QString::number(dataPages.size())));
    for (const qsizetype page : dataPages.mid(dataPages.size() * 4 / 5))
      bytes.replace(page * pageSize, pageSize, QByteArray(pageSize, '\0'));
  }
  WriteFile(database, bytes);

  const TResult r = p.Run(args);
  QCOMPARE(r.exitCode, exitCode);
  message.replace(QStringLiteral("@DB@"), database);
  const QStringList lines = r.err.split(QLatin1Char('\n'));
  QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(message); }),
           qPrintable(r.err));
  if (args.first() == QLatin1String("stats"))
    QVERIFY2(r.out.filter(QStringLiteral("Авторы")).isEmpty(), qPrintable(r.out.join('\n')));
  if (exitCode == 2) {
    // What to do is said, the engine's words below it, and the log keeps it all.
    QVERIFY2(r.err.contains(QStringLiteral("\n\nСообщение Firebird: ")), qPrintable(r.err));
    const QStringList log = ReadLogLines(p.prog + QStringLiteral("LOGS/LogShelvix_last.txt"));
    QVERIFY2(std::any_of(log.cbegin(), log.cend(), [&](const QString& l) { return l.startsWith("!! " + message); }),
             qPrintable(log.join('\n')));
  }
}

// Another program (another engine instance) holds the database: start-up fails (2) and
// says so; once it lets go, the command works.
void TestCliRefData::databaseHeldByAnotherProgram() {
  TProgram p;
  QCOMPARE(p.Run({QStringLiteral("stats")}).exitCode, 0);
  const QString database = p.prog + QStringLiteral("shelvixdata.fdb");
  // This test's own engine, with a lock folder other than the program's.
  shelvix::PrepareFirebirdEnvironment();
  shelvix::TFbConnection holder;
  shelvix::TFbConnectParams params;
  params.Database = database;
  holder.SetParams(params);
  holder.Open();
  const TResult held = p.Run({QStringLiteral("stats")});
  holder.Close();
  QCOMPARE(held.exitCode, 2);
  QVERIFY2(held.err.contains(QStringLiteral("База данных справочников ") + database +
                             QStringLiteral(" занята другой программой")),
           qPrintable(held.err));
  QVERIFY2(held.err.contains(QStringLiteral("Сообщение Firebird: ")), qPrintable(held.err));
  QVERIFY(held.out.isEmpty());
  QCOMPARE(p.Run({QStringLiteral("stats")}).exitCode, 0);
}

// The database file belongs to another user and only that user may read it: start-up
// fails (2), saying whose file it is and what to do, and the log keeps the message.
void TestCliRefData::databaseOfAnotherUser() {
  if (::geteuid() != 0) QSKIP("running the program as another user needs root");
  constexpr unsigned kOther = 65534;  // nobody
  TProgram p;
  QCOMPARE(p.Run({QStringLiteral("stats")}).exitCode, 0);
  const QString database = p.prog + QStringLiteral("shelvixdata.fdb");
  // The program folder becomes the other user's; the database stays ours, for us alone.
  QCOMPARE(::chmod(QFile::encodeName(p.root.path()).constData(), 0755), 0);
  QDirIterator it(p.prog, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  QStringList entries{p.prog};
  while (it.hasNext()) entries << it.next();
  for (const QString& entry : entries)
    if (entry != database) QCOMPARE(::lchown(QFile::encodeName(entry).constData(), kOther, kOther), 0);
  QCOMPARE(::chmod(QFile::encodeName(database).constData(), 0600), 0);

  const TResult r = RunCliAs(kOther, p.prog + QStringLiteral("shelvix-cli"), p.root.path(), {QStringLiteral("stats")});
  if (r.exitCode == -1) QSKIP("the program cannot be run as another user here");
  QCOMPARE(r.exitCode, 2);
  const QString said = QStringLiteral("Нет доступа к файлу базы данных справочников ") + database +
                       QStringLiteral(": он принадлежит другому пользователю");
  QVERIFY2(r.err.contains(said), qPrintable(r.err));
  QVERIFY2(r.err.contains(QStringLiteral("Сообщение Firebird: ")), qPrintable(r.err));
  const QStringList log = ReadLogLines(p.prog + QStringLiteral("LOGS/LogShelvix_last.txt"));
  QVERIFY2(!log.filter(QStringLiteral("!! ") + said).isEmpty(), qPrintable(log.join('\n')));
}

// A database made anew is logged once, when it is made.
void TestCliRefData::newDatabaseIsLogged() {
  TProgram p;
  const QString line =
      QStringLiteral("Создана новая база данных справочников: ") + p.prog + QStringLiteral("shelvixdata.fdb");
  const QString file = ImportFixture(QStringLiteral("all_tables/import.xml"));
  const TResult first = p.Run({QStringLiteral("import"), file});
  QCOMPARE(first.exitCode, 0);
  QCOMPARE(first.out.filter(line).size(), 1);
  const TResult second = p.Run({QStringLiteral("import"), file});
  QCOMPARE(second.exitCode, 0);
  QVERIFY(second.out.filter(QStringLiteral("Создана новая база данных")).isEmpty());
}

QTEST_GUILESS_MAIN(TestCliRefData)
#include "tst_cli_refdata.moc"
