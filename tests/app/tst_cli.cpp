// The command-line front end as a user runs it: a copy of the program in its own folder.

#include "CliRunner.h"
#include "ImmutableFolder.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/RunFolders.h"
#include "db/FbEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <csignal>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

namespace {

using TResult = TCliResult;

struct TCliFixture {
  QTemporaryDir root;
  QString prog;

  TCliFixture() {
    prog = root.path() + "/prog/";
    CopyCliProgram(prog);
    for (const char* d : {"in/sub", "out", "invalid", "warn", "trash", "logs"}) QDir().mkpath(root.path() + "/" + d);
    WriteFile(root.path() + "/in/notes.txt", "x");
    WriteFile(root.path() + "/in/sub/book.fb2", PlainBook());
  }

  QString Profile(const QString& extra = QString()) {
    const QString r = root.path();
    const QString file = r + "/profile.ini";
    WriteFile(file,
              QString("[COMMON]\nInDir=%1/in/\nOutDir=%1/out/\nOutDirNotValid=%1/invalid/\nOutDirWarning=%1/warn/\n"
                      "OutDirTrash=%1/trash/\nDoValidation=0\n%2\n")
                  .arg(r, extra)
                  .toUtf8());
    return file;
  }

  TResult Run(const QStringList& args) { return RunCli(prog + "shelvix-cli", root.path(), args); }
};

}  // namespace

class TestCli : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The help, a command's own help and the version on standard output; a wrong command
  // line as one line on standard error.
  void usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // a text standard output holds
    QTest::addColumn<QString>("err");  // standard error, whole
    QTest::newRow("help") << QStringList{"--help"} << 0 << "shelvix-cli КОМАНДА --help" << "";
    QTest::newRow("run help") << QStringList{"run", "--help"} << 0 << "--settings ФАЙЛ" << "";
    QTest::newRow("import help") << QStringList{"import", "-h"} << 0 << "--replace" << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "shelvix-cli " SHELVIX_VERSION_TEXT << "";
    QTest::newRow("no command") << QStringList{} << 64 << ""
                                << "shelvix-cli: не указана команда; см. shelvix-cli --help\n";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 64 << ""
                                     << "shelvix-cli: неизвестная команда frobnicate; см. shelvix-cli --help\n";
    QTest::newRow("unknown option") << QStringList{"run", "--bogus"} << 64 << ""
                                    << "shelvix-cli: неизвестный параметр --bogus; см. shelvix-cli --help\n";
    QTest::newRow("option without value") << QStringList{"run", "--settings"} << 64 << ""
                                          << "shelvix-cli: у параметра нет значения; см. shelvix-cli --help\n";
    QTest::newRow("library-export help") << QStringList{"library-export", "--help"} << 0 << "--books-per-archive N"
                                         << "";
    QTest::newRow("library-export without --to")
        << QStringList{"library-export", "--from", "books"} << 64 << ""
        << "shelvix-cli: library-export: нужны --from ПАПКА и --to БИБЛИОТЕКА; см. shelvix-cli --help\n";
    QTest::newRow("library-export, books per archive 0")
        << QStringList{"library-export", "--from", "a", "--to", "b", "--books-per-archive", "0"} << 64 << ""
        << "shelvix-cli: --books-per-archive: нужно число от 1 до 100000; см. shelvix-cli --help\n";
  }
  void usage() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TCliFixture f;
    const TResult r = f.Run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.out.join('\n').contains(out), qPrintable(r.out.join('\n')));
    QCOMPARE(r.err, err);
  }

  void runPrintsLogAndSavesPacketLog() {
    TCliFixture f;
    const QString profile = f.Profile();
    const QByteArray profileBytes = ReadFile(profile);
    const TResult r = f.Run({"run", "--settings", "profile.ini", "--log-dir", "logs"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("Использован файл настроек " + profile));
    QVERIFY(r.out.contains("Перемещение fb2 из " + f.root.path() + "/in/ в " + f.root.path() + "/out/"));
    // The summary and the books per fate after it.
    const qsizetype summary = r.out.indexOf("Обработано fb2 файлов - 1");
    QVERIFY(summary > 0);
    QVERIFY(r.out.value(summary + 1).startsWith("Итог: принятых - 1, "));
    const QStringList logs = QDir(f.root.path() + "/logs").entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    QVERIFY(QRegularExpression("^LogShelvix_\\d{8}_\\d{6}\\.txt$").match(logs.first()).hasMatch());
    QCOMPARE(ReadLogLines(f.root.path() + "/logs/" + logs.first()), r.out);
    // The profile is input: left as it was; the options went to the default settings file.
    QCOMPARE(ReadFile(f.root.path() + "/profile.ini"), profileBytes);
    QVERIFY(QFileInfo::exists(f.prog + "CurSettings.ini"));
    QVERIFY(QFileInfo::exists(f.prog + "Shelvix.ini"));
    QCOMPARE(FilesBelow(f.root.path() + "/in"), QStringList({"notes.txt"}));
    QCOMPARE(FilesBelow(f.root.path() + "/out"), QStringList({"book.fb2"}));
  }

  // What a script learns from a run: 7 when it skipped books (left where they were), 128 +
  // the signal when a signal stopped it; a progress line only on a terminal.
  void runStatusForScripts() {
    TCliFixture f;
    f.Profile("DoDelInpFiles=0\n");
    QVERIFY(QFile::link(f.root.path() + "/in/nowhere", f.root.path() + "/in/dangling.fb2"));
    const TResult skipped = f.Run({"run", "--settings", "profile.ini"});
    QCOMPARE(skipped.exitCode, 7);
    QVERIFY(skipped.out.join('\n').contains(", пропущенных - 1, "));
    QVERIFY2(!skipped.err.contains('\r'), qPrintable(skipped.err));  // no progress into a pipe
    QFile::remove(f.root.path() + "/in/dangling.fb2");

    // On a terminal (script(1) gives the run one): the counter, rewritten in place.
    QProcess terminal;
    terminal.setWorkingDirectory(f.root.path());
    terminal.start("script", {"-qefc", f.prog + "shelvix-cli run --settings profile.ini", "/dev/null"});
    QVERIFY(terminal.waitForFinished(60000));
    const QByteArray shown = terminal.readAllStandardOutput();
    QCOMPARE(terminal.exitCode(), 0);
    QVERIFY2(shown.contains("\r2 из 2 книг, 100 %"), shown.constData());  // the counting pass counts files

    // Many books, stopped by SIGTERM while the run is under way.
    for (int i = 0; i < 1500; ++i) WriteFile(f.root.path() + QString("/in/many/b%1.fb2").arg(i), PlainBook());
    QProcess process;
    process.setWorkingDirectory(f.root.path());
    process.start(f.prog + "shelvix-cli", {"run", "--settings", "profile.ini"});
    QByteArray out;
    while (!out.contains("b1") && process.waitForReadyRead(60000)) out += process.readAllStandardOutput();
    process.terminate();
    QVERIFY(process.waitForFinished(60000));
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    QVERIFY2(out.contains("Прервано "), out.right(500).constData());
  }

  // The command line repairs a book's usual markup faults as the settings say: on, the
  // repair is printed and the book placed; off, the book is left where it was.
  void markupRepairFollowsTheSetting_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("repaired");
    QTest::newRow("on by default") << QString() << true;
    QTest::newRow("off") << "DoRepairMarkup=0" << false;
  }
  void markupRepairFollowsTheSetting() {
    QFETCH(QString, settings);
    QFETCH(bool, repaired);
    TCliFixture f;
    QByteArray book = PlainBook();
    book.replace("<p>Текст.</p>", "<p>Рога & копыта</p>");
    QVERIFY(book != PlainBook());
    WriteFile(f.root.path() + "/in/sub/book.fb2", book);
    f.Profile(settings);
    const TResult r = f.Run({"run", "--settings", "profile.ini", "--log-dir", "logs"});
    QCOMPARE(r.exitCode, repaired ? 0 : 7);  // 7: the book was skipped
    const QStringList said = r.out.filter("book.fb2: исправлена разметка: & заменён на &amp;");
    QCOMPARE(said.size(), repaired ? 1 : 0);
    QCOMPARE(r.out.filter("book.fb2 ошибка открытия : ").size(), repaired ? 0 : 1);
    const QStringList placed = repaired ? QStringList{"book.fb2"} : QStringList{};
    const QStringList kept = repaired ? QStringList{"notes.txt"} : QStringList{"notes.txt", "sub/book.fb2"};
    QCOMPARE(FilesBelow(f.root.path() + "/out"), placed);
    QCOMPARE(FilesBelow(f.root.path() + "/in"), kept);
  }

  // The database engine's lock files live in a folder of this program folder alone, which
  // the program empties at start (what a killed run left there cannot stop the next one)
  // and removes when it ends, with the editor's scratch folder: nothing is left in /tmp.
  void engineLockFolderOfItsOwn() {
    TCliFixture f;
    const QString lockDir = shelvix::DefaultFirebirdLockDir() + "-" + shelvix::ProgramFolderKey(f.prog);
    QDir(lockDir).removeRecursively();
    QVERIFY(QDir().mkpath(lockDir));
    QFile::setPermissions(lockDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    WriteFile(lockDir + "/fb_lock_left_by_a_killed_run", QByteArray(4096, '\xff'));
    const TResult r = f.Run({"stats"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFileInfo::exists(lockDir + "/fb_lock_left_by_a_killed_run"));
    QVERIFY(lockDir != shelvix::DefaultFirebirdLockDir());
    QVERIFY(!QFileInfo::exists(lockDir));
    const QString scratch =
        QDir::tempPath() + QStringLiteral("/Shelvix_TMP-%1-%2").arg(::geteuid()).arg(shelvix::ProgramFolderKey(f.prog));
    QVERIFY(!QFileInfo::exists(scratch));
  }

  void foldersWithoutTrailingSlash() {
    TCliFixture f;
    const QString r = f.root.path();
    WriteFile(r + "/profile.ini", QString("[COMMON]\nInDir=  %1/in  \nOutDir=%1/out\nOutDirNotValid=%1/invalid\n"
                                          "OutDirWarning=%1/warn\nOutDirTrash=%1/trash\nDoValidation=0\n")
                                      .arg(r)
                                      .toUtf8());
    const TResult r1 = f.Run({"run", "--settings", "profile.ini"});
    QCOMPARE(r1.exitCode, 0);
    QVERIFY2(r1.out.contains("Перемещение fb2 из " + r + "/in/ в " + r + "/out/"), qPrintable(r1.out.join('\n')));
    QVERIFY(r1.out.contains("Обработано fb2 файлов - 1"));
    QCOMPARE(FilesBelow(r + "/out"), QStringList({"book.fb2"}));
    QCOMPARE(FilesBelow(r + "/in"), QStringList({"notes.txt"}));
    QVERIFY(!QFileInfo::exists(r + "/outbook.fb2"));
  }

  void failuresExitNonZeroWithMessage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing settings") << QStringList{"run", "--settings", "none.ini"} << "" << 2
                                      << "ini-файл \"@ROOT@/none.ini\" не найден!";
    QTest::newRow("missing log folder") << QStringList{"run", "--settings", "profile.ini", "--log-dir", "nologs"} << ""
                                        << 2 << "Путь к журналам \"@ROOT@/nologs/\" не найден!";
    QTest::newRow("missing input") << QStringList{"run", "--settings", "profile.ini"} << "InDir=/nonexistent/" << 3
                                   << "Не указана или не существует директория для обработки";
    QTest::newRow("missing schema") << QStringList{"run", "--settings", "profile.ini"} << "DoValidation=1" << 3 << "";
  }
  void failuresExitNonZeroWithMessage() {
    QFETCH(QStringList, args);
    QFETCH(QString, extra);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    TCliFixture f;
    f.Profile(extra);
    const TResult r = f.Run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message.replace("@ROOT@", f.root.path())), qPrintable(r.err));
    if (extra == "DoValidation=1") QVERIFY(r.out.contains("!! Не могу найти файл " + f.prog + "FictionBook.xsd"));
  }

  // A settings file that is a pipe would block the program for ever: it is not read, the
  // person is told, and it is not replaced at the end either.
  void settingsFilesThatArePipes_data() {
    QTest::addColumn<QString>("pipe");  // @ROOT@ the fixture's folder, @PROG@ the program's
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("the profile given") << "@ROOT@/pipe.ini" << 2
                                       << QStringList{
                                              "ini-файл \"@ROOT@/pipe.ini\" не прочитан: именованный канал, а не файл"};
    QTest::newRow("CurSettings.ini")
        << "@PROG@CurSettings.ini" << 4
        << QStringList{"Файл настроек @PROG@CurSettings.ini не прочитан: именованный канал, а не файл",
                       "Не могу записать файл @PROG@CurSettings.ini: именованный канал, а не файл"};
  }
  void settingsFilesThatArePipes() {
    QFETCH(QString, pipe);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    TCliFixture f;
    f.Profile();
    auto expand = [&](QString text) { return text.replace("@ROOT@", f.root.path()).replace("@PROG@", f.prog); };
    const QString path = expand(pipe);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    const TResult r = f.Run({"run", "--settings", pipe.contains("@ROOT@") ? "pipe.ini" : "profile.ini"});
    QCOMPARE(r.exitCode, exitCode);
    for (const QString& message : messages) QVERIFY2(r.err.contains(expand(message)), qPrintable(r.err));
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
  }

  // An output folder that cannot be written: one message naming it, on standard error
  // and in the log, the run does not start (3) and no book is tried.
  void unwritableOutputFolderStopsTheRun() {
    TCliFixture f;
    WriteFile(f.root.path() + "/in/second.fb2", PlainBook());
    f.Profile();
    const QString out = f.root.path() + "/out/";
    TImmutableFolder frozen(out);
    if (!frozen.IsSet()) QSKIP("the immutable attribute cannot be set here");
    const TResult r = f.Run({"run", "--settings", "profile.ini", "--log-dir", "logs"});
    QCOMPARE(r.exitCode, 3);
    const QString message = "Нет прав на запись в директорию " + out;
    // Said once, after start-up's warnings (this folder has no language models).
    const QStringList errors = r.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(errors.filter(out).size(), 1);
    QCOMPARE(errors.last(), message);
    QVERIFY2(r.out.contains("!! " + message), qPrintable(r.out.join('\n')));
    QVERIFY(r.out.filter("не могу записать").isEmpty());
    QCOMPARE(FilesBelow(f.root.path() + "/in"), QStringList({"notes.txt", "second.fb2", "sub/book.fb2"}));
    const QStringList logs = QDir(f.root.path() + "/logs").entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    QVERIFY(ReadLogLines(f.root.path() + "/logs/" + logs.first()).contains("!! " + message));
  }

  // With no locale set (a service, a build machine), the log's dates are written as a
  // run with a Russian locale writes them, never with English month names.
  void logDatesWithoutLocale_data() {
    QTest::addColumn<QString>("locale");  // empty: no locale variable at all
    QTest::newRow("none set") << QString();
    QTest::newRow("C") << "C";
    QTest::newRow("POSIX") << "POSIX";
  }
  void logDatesWithoutLocale() {
    QFETCH(QString, locale);
    TCliFixture f;
    f.Profile();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_TIME", "LC_MESSAGES", "LC_CTYPE"}) env.remove(name);
    if (!locale.isEmpty()) env.insert("LC_ALL", locale);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(f.root.path());
    p.start(f.prog + "shelvix-cli", {"run", "--settings", "profile.ini", "--log-dir", "logs"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList logs = QDir(f.root.path() + "/logs").entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QStringList lines = ReadLogLines(f.root.path() + "/logs/" + logs.first());
    const QRegularExpression russianDate("^\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}");
    QVERIFY2(russianDate.match(lines.value(0)).hasMatch() && lines.value(0).endsWith(" Старт программы"),
             qPrintable(lines.value(0)));
    const QStringList finished = lines.filter(QRegularExpression("^закончено "));
    QCOMPARE(finished.size(), 1);
    QVERIFY2(russianDate.match(finished.first().mid(QString("закончено ").size())).hasMatch(),
             qPrintable(finished.first()));
    QVERIFY2(!lines.join('\n').contains(QRegularExpression("\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\b")),
             qPrintable(lines.join('\n')));
  }

  void secondInstanceEnds() {
    TCliFixture f;
    f.Profile();
    QLockFile held(f.prog + "shelvix.lock");
    QVERIFY(held.tryLock(0));
    const TResult r = f.Run({"run", "--settings", "profile.ini"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("уже запущен"));
    QVERIFY(r.out.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
