// The installed program: `cmake --install` into a temporary prefix lays out a program
// folder that runs. Whoever runs it, the superuser too, it works in that user's XDG data
// folder, filled at the first start; the installed folder is never written.

#include "CorpusBooks.h"
#include "InstalledRun.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

namespace {

const auto kAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                  QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                  QFileDevice::ExeOther;

}  // namespace

class TestInstall : public QObject {
  Q_OBJECT
  QTemporaryDir root_;
  QString prefix_;

 private Q_SLOTS:
  void initTestCase() {
    prefix_ = root_.path() + "/prefix";
    const QString buildDir = QDir::cleanPath(ProgramDir() + "..");
    const TRun install = Start("cmake", {"--install", buildDir, "--prefix", prefix_});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out));
  }

  void layout_data() {
    QTest::addColumn<QString>("path");
    for (const char* p :
         {"bin/shelvix", "bin/shelvix-cli", "lib/shelvix/shelvix", "lib/shelvix/shelvix-cli",
          "lib/shelvix/shelvix-perl", "lib/shelvix/FictionBook.xsd", "lib/shelvix/genres.rus.txt",
          "lib/shelvix/SQL/create_data.sql", "lib/shelvix/LM/LangTable.txt", "lib/shelvix/readme.txt",
          "lib/shelvix/history.txt", "lib/shelvix/invalidid.txt", "lib/shelvix/validisbn.txt",
          "share/applications/org.shelvix.Shelvix.desktop", "share/metainfo/org.shelvix.Shelvix.metainfo.xml",
          "share/icons/hicolor/scalable/apps/org.shelvix.Shelvix.svg", "share/man/man1/shelvix.1",
          "share/man/man1/shelvix-cli.1"})
      QTest::newRow(p) << QString::fromLatin1(p);
  }
  void layout() {
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(prefix_ + "/" + path).isFile(), qPrintable(path));
    // No state of a program that ran in the build folder is installed.
    for (const char* state : {"CurSettings.ini", "Shelvix.ini", "shelvixdata.fdb", "LOGS", "TEMP"})
      QVERIFY(!QFileInfo::exists(prefix_ + "/lib/shelvix/" + state));
  }

  void desktopFilesValidate() {
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
      const TRun r = Start("desktop-file-validate", {prefix_ + "/share/applications/org.shelvix.Shelvix.desktop"});
      QVERIFY2(r.exitCode == 0 && r.out.trimmed().isEmpty(), qPrintable(r.out));
    }
    if (!QStandardPaths::findExecutable("appstreamcli").isEmpty()) {
      const TRun r =
          Start("appstreamcli", {"validate", "--no-net", prefix_ + "/share/metainfo/org.shelvix.Shelvix.metainfo.xml"});
      QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    }
  }

  void run_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("the owner of the installed folder") << false;
    QTest::newRow("a user who may not write there") << true;
  }
  void run() {
    QFETCH(bool, asNobody);
    QTemporaryDir other;
    const QString home = other.path() + "/home";
    const QString work = other.path() + "/work";
    QDir().mkpath(home);
    const QString profile = PrepareInstalledRun(work);
    QStringList args{"run", "--settings", profile};
    QString program = prefix_ + "/bin/shelvix-cli";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    env.remove("FIREBIRD_LOCK");
    const bool root = ::geteuid() == 0;
    if (asNobody && !root) QSKIP("only the superuser can run the program as another user here");
    if (asNobody) {
      if (QStandardPaths::findExecutable("setpriv").isEmpty()) QSKIP("setpriv is missing");
      // The user "nobody" reaches the prefix and owns its home and work folders.
      for (QString d = prefix_; d.size() > 1; d = QFileInfo(d).path()) {
        QFile::setPermissions(d, QFile::permissions(d) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        if (d == QDir::tempPath()) break;
      }
      QFile::setPermissions(other.path(), kAll);
      for (const QString& d :
           {home, work, work + "/in", work + "/out", work + "/invalid", work + "/warn", work + "/trash"})
        QFile::setPermissions(d, kAll);
      QFile::setPermissions(profile, kAll);
      QFile::setPermissions(work + "/in/" + corpus::kValid, kAll);
      args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
      program = "setpriv";
    }
    const QStringList installed = QDir(prefix_ + "/lib/shelvix").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const TRun r = Start(program, args, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Обработано fb2 файлов - 1")));
    QVERIFY2(QFileInfo::exists(work + "/out/" + corpus::kValid), qPrintable(r.out));
    const QString data = home + "/.local/share/shelvix/";
    for (const char* f : {"CurSettings.ini", "CurSearch.ini", "shelvixdata.fdb", "FictionBook.xsd", "readme.txt",
                          "SQL/create_data.sql", "LM/LangTable.txt"})
      QVERIFY2(QFileInfo::exists(data + f), f);
    QVERIFY(QFileInfo(data + "shelvix-perl").isSymLink());
    QVERIFY(!QDir(data + "LOGS").entryList(QDir::Files).isEmpty());
    QCOMPARE(QDir(prefix_ + "/lib/shelvix").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), installed);
  }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
