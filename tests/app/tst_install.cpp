// The installed program: `cmake --install` into a temporary prefix lays out the programs
// in lib/shelvix and their data in share/shelvix, and they run. Whoever runs it, the
// superuser too, it works in that user's XDG data folder, brought in line with the
// install at every start (a new version's files read at once, the person's edits kept);
// the installed folders are never written.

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
    QTest::addColumn<bool>("present");
    for (const char* p :
         {"bin/shelvix", "bin/shelvix-cli", "lib/shelvix/shelvix", "lib/shelvix/shelvix-cli",
          "lib/shelvix/shelvix-perl", "lib/shelvix/installed-layout", "share/shelvix/FictionBook.xsd",
          "share/shelvix/genres.rus.txt", "share/shelvix/SQL/create_data.sql", "share/shelvix/SQL/update.cfg",
          "share/shelvix/LM/LangTable.txt", "share/shelvix/LM/russian-utf8.lm", "share/shelvix/readme.txt",
          "share/shelvix/history.txt", "share/shelvix/invalidid.txt", "share/shelvix/validisbn.txt",
          "share/shelvix/lut_lang.txt", "share/shelvix/Perl/BookName.pl",
          "share/applications/org.shelvix.Shelvix.desktop", "share/metainfo/org.shelvix.Shelvix.metainfo.xml",
          "share/icons/hicolor/scalable/apps/org.shelvix.Shelvix.svg", "share/man/man1/shelvix.1.gz",
          "share/man/man1/shelvix-cli.1.gz", "share/doc/shelvix/copyright", "share/doc/shelvix/changelog.Debian.gz",
          "share/doc/shelvix/changelog.gz"})
      QTest::newRow(p) << QString::fromLatin1(p) << true;
    // Data live apart from the programs; no copy of the system's dictionaries; no state
    // of a program that ran in the build folder.
    for (const char* p : {"lib/shelvix/FictionBook.xsd", "lib/shelvix/SQL", "lib/shelvix/Dic", "share/shelvix/Dic",
                          "share/shelvix/shelvix-cli", "share/shelvix/CurSettings.ini", "share/shelvix/Shelvix.ini",
                          "share/shelvix/shelvixdata.fdb", "share/shelvix/LOGS", "share/shelvix/TEMP",
                          "lib/shelvix/LOGS", "share/man/man1/shelvix.1"})
      QTest::newRow(p) << QString::fromLatin1(p) << false;
  }
  void layout() {
    QFETCH(QString, path);
    QFETCH(bool, present);
    const QFileInfo fi(prefix_ + "/" + path);
    QVERIFY2(present ? fi.isFile() : !fi.exists(), qPrintable(path));
  }

  // A new version installed over the old one reaches the user's folder at the next start:
  // read-only files at once, an editable copy nobody changed replaced, an edited one kept
  // with the new version beside it.
  void upgradeReachesTheUserFolder() {
    QTemporaryDir other;
    const QString home = other.path() + "/home";
    const QString empty = other.path() + "/empty";
    QDir().mkpath(home);
    QDir().mkpath(empty);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    const QString cli = prefix_ + "/bin/shelvix-cli";
    const QString data = home + "/.local/share/shelvix/";
    const QString share = prefix_ + "/share/shelvix/";
    TRun r = Start(cli, {"clean-empty-dirs", empty}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QCOMPARE(QFileInfo(data + "SQL/update.cfg").symLinkTarget(), share + "SQL/update.cfg");
    QVERIFY(!QFileInfo(data + "lut_dottedword.txt").isSymLink());
    QVERIFY(QFileInfo(data + "installed-copies.txt").isFile());
    // The person edits one list; a later version changes two lists.
    const QByteArray edited = ReadFile(data + "validisbn.txt") + "978-5-00000-000-0\n";
    WriteFile(data + "validisbn.txt", edited);
    const QByteArray dotted = ReadFile(share + "lut_dottedword.txt") + "-- a later version\n";
    const QByteArray isbn = ReadFile(share + "validisbn.txt") + "-- a later version\n";
    // The installed files are the superuser's to change, as a package upgrade does.
    for (const QString& f : {share + "lut_dottedword.txt", share + "validisbn.txt"}) {
      QFile::remove(f);
      WriteFile(f, f.endsWith("validisbn.txt") ? isbn : dotted);
    }
    r = Start(cli, {"clean-empty-dirs", empty}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QCOMPARE(ReadFile(data + "lut_dottedword.txt"), dotted);
    QCOMPARE(ReadFile(data + "validisbn.txt"), edited);
    QCOMPARE(ReadFile(data + "validisbn.txt.new"), isbn);
    QVERIFY2(r.out.contains(QStringLiteral("validisbn.txt.new")), qPrintable(r.out));
    QVERIFY(ReadFile(data + "LOGS/LogShelvix_folder.txt").contains("validisbn.txt.new"));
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
    const QStringList installed = FilesBelow(prefix_);
    const TRun r = Start(program, args, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Обработано fb2 файлов - 1")));
    QVERIFY2(QFileInfo::exists(work + "/out/" + corpus::kValid), qPrintable(r.out));
    const QString data = home + "/.local/share/shelvix/";
    for (const char* f : {"CurSettings.ini", "CurSearch.ini", "shelvixdata.fdb", "FictionBook.xsd", "readme.txt",
                          "SQL/create_data.sql", "LM/LangTable.txt"})
      QVERIFY2(QFileInfo::exists(data + f), f);
    QVERIFY(QFileInfo(data + "shelvix-perl").isSymLink());
    QCOMPARE(QFileInfo(data + "FictionBook.xsd").symLinkTarget(), prefix_ + "/share/shelvix/FictionBook.xsd");
    QVERIFY(QFileInfo(data + "Perl/BookName.pl").isFile() && !QFileInfo(data + "Perl/BookName.pl").isSymLink());
    QVERIFY(!QDir(data + "LOGS").entryList(QDir::Files).isEmpty());
    QCOMPARE(FilesBelow(prefix_), installed);
  }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
