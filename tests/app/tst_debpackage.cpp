// The Debian package: built with CPack from the build folder, unpacked into a temporary
// root with dpkg-deb, its control data and layout read, checked by lintian and
// hardening-check when they are installed, and the command-line program it installs run
// on a small folder. Skips when the Debian tools are missing.

#include "CorpusBooks.h"
#include "InstalledRun.h"
#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

class TestDebPackage : public QObject {
  Q_OBJECT
  QTemporaryDir tmp_;
  QString package_;
  QString root_;

 private Q_SLOTS:
  void initTestCase() {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "cpack"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) QSKIP(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
    const QString buildDir = QDir::cleanPath(ProgramDir() + "..");
    const QString out = tmp_.path() + "/package";
    const TRun pack = Start("cpack", {"-G", "DEB", "-B", out, "--config", buildDir + "/CPackConfig.cmake"});
    QVERIFY2(pack.exitCode == 0, qPrintable(pack.out));
    const QStringList debs = QDir(out).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    package_ = out + "/" + debs.front();
    root_ = tmp_.path() + "/root";
    const TRun unpack = Start("dpkg-deb", {"-x", package_, root_});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.out));
  }

  void control() {
    const TRun fields = Start("dpkg-deb", {"-f", package_, "Package", "Architecture", "Depends"});
    QVERIFY2(fields.exitCode == 0, qPrintable(fields.out));
    QVERIFY(fields.out.contains(QStringLiteral("Package: shelvix\n")));
    // The libraries the binaries link, found by dpkg-shlibdeps, and the database server.
    QVERIFY2(fields.out.contains(QStringLiteral("libqt6core6")), qPrintable(fields.out));
    QVERIFY2(fields.out.contains(QStringLiteral("firebird3.0-server-core")), qPrintable(fields.out));
    // The system's Russian dictionary; Qt's SQL driver is not used.
    QVERIFY2(fields.out.contains(QStringLiteral("hunspell-ru")), qPrintable(fields.out));
    QVERIFY2(!fields.out.contains(QStringLiteral("libqt6sql")), qPrintable(fields.out));
  }

  void layout_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("present");
    for (const char* p : {"usr/lib/shelvix/shelvix-perl", "usr/lib/shelvix/installed-layout",
                          "usr/share/shelvix/SQL/update.cfg", "usr/share/shelvix/Perl/InitData.pl",
                          "usr/share/doc/shelvix/copyright", "usr/share/doc/shelvix/changelog.Debian.gz",
                          "usr/share/man/man1/shelvix-cli.1.gz"})
      QTest::newRow(p) << QString::fromLatin1(p) << true;
    for (const char* p : {"usr/share/shelvix/Dic", "usr/lib/shelvix/Dic", "usr/lib/shelvix/SQL"})
      QTest::newRow(p) << QString::fromLatin1(p) << false;
  }
  void layout() {
    QFETCH(QString, path);
    QFETCH(bool, present);
    QCOMPARE(QFileInfo::exists(root_ + "/" + path), present);
  }

  // No error nor warning of lintian, the pedantic checks included.
  void lintianIsSilent() {
    if (QStandardPaths::findExecutable("lintian").isEmpty()) QSKIP("lintian is missing: the package is not checked");
    const TRun r = Start("lintian", {"--pedantic", "--info", "--tag-display-limit", "0", package_});
    QStringList complaints;
    for (const QString& line : r.out.split('\n'))
      if (line.startsWith("E: ") || line.startsWith("W: ") || line.startsWith("P: ")) complaints.append(line);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join('\n')));
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
  }

  // Every program of the package is built with Debian's hardening. Control-flow
  // protection is not asked for: Debian 12's C library start files lack its mark, so no
  // program linked there carries it (not even /usr/bin/ls); the code is compiled for it.
  void binariesAreHardened() {
    if (QStandardPaths::findExecutable("hardening-check").isEmpty())
      QSKIP("hardening-check (package devscripts) is missing: the binaries are not checked");
    for (const char* p : {"shelvix", "shelvix-cli", "shelvix-perl"}) {
      const TRun r = Start("hardening-check", {"--nocfprotection", root_ + "/usr/lib/shelvix/" + p});
      QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    }
  }

  void installedProgramRuns() {
    SHELVIX_NEEDS_CORPUS();
    const QString program = root_ + "/usr/bin/shelvix-cli";
    QVERIFY(QFileInfo(program).isSymLink());
    QVERIFY(QFileInfo(root_ + "/usr/share/applications/org.shelvix.Shelvix.desktop").isFile());
    QTemporaryDir other;
    const QString home = other.path() + "/home";
    QDir().mkpath(home);
    const QString work = other.path() + "/work";
    const QString profile = PrepareInstalledRun(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    env.remove("FIREBIRD_LOCK");
    const TRun r = Start(program, {"run", "--settings", profile}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Обработано fb2 файлов - 1")), qPrintable(r.out));
    QVERIFY(QFileInfo::exists(work + "/out/" + corpus::kValid));
    // The unpacked program folder is left as packed; the state went to the user's folder.
    QVERIFY(QFileInfo::exists(home + "/.local/share/shelvix/shelvixdata.fdb"));
    QVERIFY(!QFileInfo::exists(root_ + "/usr/lib/shelvix/shelvixdata.fdb"));
  }
};

QTEST_GUILESS_MAIN(TestDebPackage)
#include "tst_debpackage.moc"
