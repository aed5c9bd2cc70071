// The window program ends cleanly on SIGTERM and SIGHUP (what a desktop session sends at
// log-out), although the database client library installs handlers of its own: idle, it
// closes as at a normal close; during a run it stops after the book in hand first. Either
// way the settings and the log are written.

#include "CorpusBooks.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace shelvix::test;

namespace {

bool WaitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(50);
  }
  return true;
}

// The text of the newest log file of the program folder (UTF-16, little-endian).
QString LastLog(const QString& prog) {
  const QStringList logs = QDir(prog + "LOGS").entryList({"*.txt"}, QDir::Files, QDir::Time);
  if (logs.isEmpty()) return QString();
  const QByteArray bytes = ReadFile(prog + "LOGS/" + logs.first());
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

}  // namespace

class TestCloseSignal : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void closesOnSignal_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringRun");
    QTest::newRow("SIGTERM, idle") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP, idle") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM during a run") << int(SIGTERM) << true;
  }
  void closesOnSignal() {
    QFETCH(int, signal);
    QFETCH(bool, duringRun);
    QTemporaryDir root;
    const QString prog = root.path() + "/prog/";
    PrepareRunProgramFolder(prog);
    QVERIFY(QFile::copy(ProgramDir() + "shelvix", prog + "shelvix"));
    // A missing language table would stop the start-up at a message box.
    QVERIFY(CopyTree(ProgramDir() + "LM", prog + "LM"));
    const QString r = root.path();
    for (const char* d : {"in", "out", "invalid", "warn", "trash", "backup", "other"}) QDir().mkpath(r + "/" + d);
    const QByteArray book = ReadFile(CorpusBooksDir() + corpus::kValid);
    const int books = duringRun ? 2000 : 1;
    for (int i = 0; i < books; ++i) WriteFile(r + QStringLiteral("/in/b%1.fb2").arg(i), book);
    const QString profile = r + "/profile.ini";
    WriteRunProfile(profile, r + "/", "DoValidation=0\nDoRename=0\nDoDelInpFiles=0\n");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"/I=" + profile};
    if (duringRun) args << "/R";
    p.start(prog + "shelvix", args);
    QVERIFY(p.waitForStarted());
    // Started up: the database exists (idle), or the first book was written (a run).
    const bool ready = WaitFor(
        [&] {
          return duringRun ? !QDir(r + "/out").entryList(QDir::Files).isEmpty()
                           : !QDir(prog).entryList({"*.fdb", "*.FDB"}, QDir::Files).isEmpty();
        },
        30000);
    QVERIFY(ready);
    if (!duringRun) QTest::qWait(500);  // the event loop is running
    ::kill(static_cast<pid_t>(p.processId()), signal);
    QVERIFY2(p.waitForFinished(30000), "the program did not end");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    // Settings and window placement written, the log saved with its closing line.
    QVERIFY(QFileInfo::exists(prog + "CurSettings.ini"));
    QVERIFY(QFileInfo::exists(prog + "CurSearch.ini"));
    QVERIFY(QFileInfo(prog + "Shelvix.ini").size() > 0);
    const QString log = LastLog(prog);
    QVERIFY2(log.contains(QStringLiteral("Завершение программы")), qPrintable(log.right(500)));
    if (duringRun) {
      QVERIFY2(log.contains(QStringLiteral("Прервано ")), qPrintable(log.right(500)));
      QVERIFY(QDir(r + "/out").entryList(QDir::Files).size() < books);
    }
  }
};

QTEST_GUILESS_MAIN(TestCloseSignal)
#include "tst_closesignal.moc"
