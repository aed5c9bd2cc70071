// The reference database on a Firebird server, as several machines share one: set up
// the way the README tells a person, used by two program folders and two imports at once,
// and a server that goes away in the middle of a run.

#include "CliRunner.h"
#include "InputTree.h"
#include "LocalFirebirdServer.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace shelvix::test;

namespace {

const QString kUser = QStringLiteral("SHELVIX");
const QString kUserPassword = QStringLiteral("user-secret");
constexpr int kExitEngineFailed = 5;

// A book of its own author and body text, so every book asks the reference data.
QByteArray NumberedBook(int n) {
  QByteArray book = PlainBook();
  book.replace("Толстой", QStringLiteral("Толстой-%1").arg(n).toUtf8());
  book.replace("<p>Текст.</p>", QStringLiteral("<p>Текст номер %1.</p>").arg(n).toUtf8());
  return book;
}

// Reference data for import: `count` authors whose e-mail carries the version.
QByteArray AuthorsXml(int count, int version) {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<shelvix><authors>\n";
  for (int i = 0; i < count; ++i)
    xml += QStringLiteral(
               "<data><NAMEINDEX>АВТОР%1;ИМЯ;</NAMEINDEX><LANG>ru</LANG><CHANGE>False</CHANGE>"
               "<TARGFNAME>Имя</TARGFNAME><TARGLNAME>Автор%1</TARGLNAME>"
               "<TARGEMAIL>v%2@example.org</TARGEMAIL></data>\n")
               .arg(i)
               .arg(version)
               .toUtf8();
  return xml + "</authors></shelvix>\n";
}

// A program folder of its own whose reference database is the server's.
struct TProgramFolder {
  QString root;
  QString prog;

  TProgramFolder(const QString& dir, const QString& database) : root(dir), prog(dir + QStringLiteral("/prog/")) {
    CopyCliProgram(prog);
    WriteFile(
        prog + QStringLiteral("Shelvix.ini"),
        QStringLiteral("[DATABASE]\nServer=%1\nUser=%2\nPassword=%3\n").arg(database, kUser, kUserPassword).toUtf8());
    for (const char* d : {"in", "out", "invalid", "warn", "trash"}) QDir().mkpath(root + QLatin1Char('/') + d);
  }

  void AddBooks(int first, int count) const {
    for (int i = first; i < first + count; ++i) WriteFile(root + QStringLiteral("/in/b%1.fb2").arg(i), NumberedBook(i));
  }

  void WriteProfile() const {
    WriteFile(root + QStringLiteral("/profile.ini"),
              QStringLiteral("[COMMON]\nInDir=%1/in/\nOutDir=%1/out/\nOutDirNotValid=%1/invalid/\n"
                             "OutDirWarning=%1/warn/\nOutDirTrash=%1/trash/\nDoValidation=0\nDoDelInpFiles=1\n")
                  .arg(root)
                  .toUtf8());
  }

  // Started with its output read by the test as it comes, or (toFiles) written into
  // files of the folder: a full pipe that nobody reads would stop the program in the
  // middle of a transaction, holding its records.
  std::unique_ptr<QProcess> Start(const QStringList& args, bool toFiles = false) const {
    auto p = std::make_unique<QProcess>();
    p->setWorkingDirectory(root);
    if (toFiles) {
      p->setStandardOutputFile(root + QStringLiteral("/stdout.txt"));
      p->setStandardErrorFile(root + QStringLiteral("/stderr.txt"));
    }
    p->start(prog + QStringLiteral("shelvix-cli"), args);
    return p;
  }
  QString OutputFiles() const {
    return QString::fromUtf8(ReadFile(root + QStringLiteral("/stdout.txt")) +
                             ReadFile(root + QStringLiteral("/stderr.txt")));
  }

  // The body texts of every book in the folder's input and output folders.
  QStringList BodyTexts() const {
    QStringList texts;
    for (const char* d : {"in", "out", "invalid", "warn", "trash"}) {
      const QString dir = root + QLatin1Char('/') + d + QLatin1Char('/');
      for (const QString& file : FilesBelow(dir)) texts << BookBodyText(dir + file);
    }
    texts.sort();
    return texts;
  }
  int BooksIn(const char* folder) const { return int(FilesBelow(root + QLatin1Char('/') + folder).size()); }
};

QStringList ExpectedBodyTexts(int first, int count) {
  QStringList texts;
  for (int i = first; i < first + count; ++i) texts << BookBodyText(NumberedBook(i));
  texts.sort();
  return texts;
}

QString Output(QProcess& p) {
  return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

}  // namespace

class TestServerRun : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  std::unique_ptr<TLocalFirebirdServer> server_;
  QString database_;

 private Q_SLOTS:
  // The server and its database, made with the README's commands: SYSDBA creates the
  // program's user and lets it create databases; the user creates the database (so it
  // owns it) from the program's script.
  void initTestCase() {
    if (const QString why = TLocalFirebirdServer::Unavailable(); !why.isEmpty())
      QSKIP(qPrintable(QStringLiteral("no local Firebird server can be started: ") + why));
    server_ = std::make_unique<TLocalFirebirdServer>(root_.path() + QStringLiteral("/server"));
    QString error;
    if (!server_->Start(&error)) QSKIP(qPrintable(QStringLiteral("the local Firebird server did not start: ") + error));
    QDir().mkpath(root_.path() + QStringLiteral("/srv"));
    database_ = server_->Address(root_.path() + QStringLiteral("/srv/shelvix.fdb"));
    const TIsqlResult admin = TLocalFirebirdServer::Isql(
        QStringLiteral("SYSDBA"), TLocalFirebirdServer::kSysdbaPassword,
        QStringLiteral("create database '%1' default character set UTF8;\n"
                       "create user %2 password '%3';\ngrant create database to user %2;\ncommit;\ndrop database;\n")
            .arg(database_, kUser, kUserPassword));
    QVERIFY2(admin.exitCode == 0, qPrintable(admin.output));
    const TIsqlResult made = TLocalFirebirdServer::Isql(
        kUser, kUserPassword,
        QStringLiteral("create database '%1' default character set UTF8;\ninput '%2';\ncommit;\n")
            .arg(database_, ProgramDir() + QStringLiteral("SQL/create_data.sql")));
    QVERIFY2(made.exitCode == 0, qPrintable(made.output));
  }

  // Two program folders run and two imports replace the same records, all at once: every
  // run places every book, and an import that meets the other's records waits for them
  // instead of failing.
  void programFoldersAndImportsShareTheServer() {
    TProgramFolder seed(root_.path() + QStringLiteral("/seed"), database_);
    const int authors = 3000;
    WriteFile(seed.root + QStringLiteral("/v1.xml"), AuthorsXml(authors, 1));
    const TCliResult seeded =
        RunCli(seed.prog + QStringLiteral("shelvix-cli"), seed.root, {QStringLiteral("import"), "v1.xml"}, 300000);
    QVERIFY2(seeded.exitCode == 0, qPrintable(seeded.err));

    std::vector<std::unique_ptr<TProgramFolder>> runs, imports;
    std::vector<std::pair<std::unique_ptr<QProcess>, TProgramFolder*>> processes;
    for (int i = 0; i < 2; ++i) {
      runs.push_back(std::make_unique<TProgramFolder>(root_.path() + QStringLiteral("/run%1").arg(i), database_));
      runs.back()->AddBooks(i * 1000, 150);
      runs.back()->WriteProfile();
      imports.push_back(std::make_unique<TProgramFolder>(root_.path() + QStringLiteral("/import%1").arg(i), database_));
      WriteFile(imports.back()->root + QStringLiteral("/next.xml"), AuthorsXml(authors, 2 + i));
    }
    for (int i = 0; i < 2; ++i) {
      processes.emplace_back(runs[i]->Start({QStringLiteral("run"), QStringLiteral("--settings"), "profile.ini"}, true),
                             runs[i].get());
      processes.emplace_back(
          imports[i]->Start({QStringLiteral("import"), "next.xml", QStringLiteral("--replace")}, true),
          imports[i].get());
    }
    for (auto& [p, folder] : processes) {
      QVERIFY(p->waitForFinished(300000));
      const QString output = folder->OutputFiles();
      QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
               qPrintable(p->arguments().join(' ') + QStringLiteral(": ") + output.right(2000)));
    }
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(runs[i]->BooksIn("in"), 0);
      QCOMPARE(runs[i]->BodyTexts(), ExpectedBodyTexts(i * 1000, 150));
    }
    // Every author carries one of the two imports' versions, none the first.
    const TIsqlResult versions = TLocalFirebirdServer::Isql(
        kUser, kUserPassword,
        QStringLiteral("select count(*) from authors where targemail like 'v1@%';\n"
                       "select count(*) from authors where targemail like 'v2@%' or targemail like 'v3@%';\n"),
        database_);
    QVERIFY2(versions.exitCode == 0, qPrintable(versions.output));
    const QStringList numbers = versions.output.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                                    .filter(QRegularExpression("^\\d+$"));
    QCOMPARE(numbers, QStringList({QStringLiteral("0"), QString::number(authors)}));
  }

  // The server stops in the middle of a moving run: the run stops at the book in hand,
  // says so, and ends with the engine's failure code; every book is either placed or
  // still where it was, none lost and none doubled.
  void serverGoingAwayStopsTheRun() {
    const int books = 600;
    TProgramFolder folder(root_.path() + QStringLiteral("/gone"), database_);
    folder.AddBooks(0, books);
    folder.WriteProfile();
    auto run = folder.Start({QStringLiteral("run"), QStringLiteral("--settings"), "profile.ini"});
    QByteArray shown;
    const QRegularExpression placed(QStringLiteral("b\\d+\\.fb2: .* - "));
    while (!placed.match(QString::fromUtf8(shown)).hasMatch() && run->waitForReadyRead(60000))
      shown += run->readAllStandardOutput();
    server_->Kill();
    QVERIFY(run->waitForFinished(120000));
    const QString output = QString::fromUtf8(shown) + Output(*run);
    QCOMPARE(run->exitCode(), kExitEngineFailed);
    QVERIFY2(output.contains(QStringLiteral("Потеряна связь с базой данных справочника")),
             qPrintable(output.right(3000)));
    QVERIFY2(!output.contains(QStringLiteral("ошибка справочника")), qPrintable(output.right(3000)));
    // Closing says in Russian that the connection is gone, not the engine's bare words.
    QVERIFY2(
        output.contains(QStringLiteral("Связь с базой данных справочника ") + database_ + QStringLiteral(" потеряна")),
        qPrintable(output.right(3000)));
    const int left = folder.BooksIn("in");
    QVERIFY2(left > 0 && left < books, qPrintable(QString::number(left)));
    QCOMPARE(folder.BodyTexts(), ExpectedBodyTexts(0, books));
  }
};

QTEST_MAIN(TestServerRun)
#include "tst_serverrun.moc"
