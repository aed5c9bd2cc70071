// The naming script's interpreter: evaluations, variables, errors, scripts that try to
// end, replace, fork, hang or flood the interpreter, and the system's box around it.

#include "ProcessTree.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "naming/PerlBridge.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// What an evaluation ended with: its error (none when empty), whether the interpreter
// lived through it, and the next evaluation served as ever (by a new interpreter when
// the old one ended).
void VerifyOutcomeAndNext(TPerlBridge& perl, const QString& error, bool survives) {
  if (error.isEmpty()) QCOMPARE(perl.PerlLastError(), QString());
  else QVERIFY2(perl.PerlLastError().contains(error), qPrintable(perl.PerlLastError()));
  QCOMPARE(perl.Running(), survives);
  if (!survives) QVERIFY(perl.PerlRun());
  perl.PerlEvalCode("$FileName = 'after';");
  QCOMPARE(perl.PerlLastError(), QString());
  QCOMPARE(perl.PerlEvalVar("FileName"), QString("after"));
  QCOMPARE(perl.PerlEvalVar("Kept"), survives ? QString("before") : QString());
}

}  // namespace

class TestPerlBridge : public QObject {
  Q_OBJECT

  static QString Host() { return ProgramDir() + "shelvix-perl"; }

 private Q_SLOTS:
  // Whatever a host starts, and the host itself, ends with it: processes whose parent
  // ends come to this test, and the checks look for them below it.
  void initTestCase() { QVERIFY(AdoptOrphans()); }

  void evaluatesAndReadsPackageVariables() {
    TPerlBridge perl(Host());
    QVERIFY(perl.PerlLibLoad());
    QVERIFY(perl.PerlRun());
    perl.PerlEvalCode("our $FileName = 'Толстой Лев\\\\Война и мир'; $main::ShowDlg = 0; my $local = 1;");
    QCOMPARE(perl.PerlLastError(), QString());
    QCOMPARE(perl.PerlEvalVar("FileName"), QString("Толстой Лев\\Война и мир"));
    QCOMPARE(perl.PerlEvalVar("ShowDlg"), QString("0"));
    QCOMPARE(perl.PerlEvalVar("local"), QString());  // lexicals are not package variables
    QCOMPARE(perl.PerlEvalVar("Unset"), QString());
    // What an evaluation defines stays for the next one; the result variables start empty.
    perl.PerlEvalCode("sub twice { return $_[0] x 2 } 1;");
    perl.PerlEvalCode("use POSIX (); use Encode (); $ShowMsg = twice('ab') . POSIX::floor(2.7);");
    QCOMPARE(perl.PerlLastError(), QString());
    QCOMPARE(perl.PerlEvalVar("ShowMsg"), QString("abab2"));
    QCOMPARE(perl.PerlEvalVar("FileName"), QString());
    perl.PerlStop();
    QVERIFY(!perl.Running());
    QCOMPARE(perl.PerlEvalVar("ShowMsg"), QString());
  }

  // Whatever the script does, the program gets an error text and the bridge goes on
  // (after a new PerlRun where the interpreter had to go).
  void hostileScripts_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("survives");  // the same interpreter serves the next evaluation
    QTest::newRow("die") << "die \"плохо\\n\""
                         << "плохо" << true;
    QTest::newRow("syntax error") << "my $x = ;"
                                  << "syntax error" << true;
    QTest::newRow("exit") << "exit 3"
                          << "exit(3)" << true;
    QTest::newRow("fork") << "fork()"
                          << "fork запрещен" << true;
    QTest::newRow("exec") << "exec '/bin/true'"
                          << "exec запрещен" << true;
    QTest::newRow("system") << "system('/bin/true')"
                            << "system запрещен" << true;
    QTest::newRow("backticks") << "my $out = `/bin/true`"
                               << "запуск программ" << true;
    QTest::newRow("CORE::exit") << "CORE::exit(0)"
                                << "завершился" << false;
    QTest::newRow("kills itself") << "kill 'KILL', $$"
                                  << "завершился" << false;
    QTest::newRow("endless loop") << "1 while 1"
                                  << "дольше" << false;
    QTest::newRow("signal handler and sleep") << "$SIG{ALRM} = sub {}; $SIG{TERM} = 'IGNORE'; sleep 100"
                                              << "дольше" << false;
    QTest::newRow("reads standard input") << "my $line = <STDIN>; $FileName = defined $line ? 'read' : 'nothing';"
                                          << "" << true;
    QTest::newRow("prints megabytes") << "print 'x' x (8 << 20); print STDERR 'y' x (8 << 20); $FileName = 'printed';"
                                      << "" << true;
  }
  void hostileScripts() {
    QFETCH(QString, code);
    QFETCH(QString, error);
    QFETCH(bool, survives);
    TPerlBridge perl(Host());
    perl.SetTimeLimit(1500);
    QVERIFY(perl.PerlRun());
    perl.PerlEvalCode("our $Kept = 'before';");
    QElapsedTimer timer;
    timer.start();
    perl.PerlEvalCode(code);
    QVERIFY(timer.elapsed() < 10000);
    VerifyOutcomeAndNext(perl, error, survives);
  }

  void bytesThatAreNotUtf8ComeBackAsText() {
    TPerlBridge perl(Host());
    QVERIFY(perl.PerlRun());
    perl.PerlEvalCode("$FileName = \"a\\xff\\xfeb\";");
    const QString value = perl.PerlEvalVar("FileName");
    QCOMPARE(value.size(), 4);
    QVERIFY(value.startsWith('a') && value.endsWith('b'));
  }

  // What Perl's own guards cannot stop (CORE:: calls, its file functions, syscall()),
  // the system refuses: the script gets the error, nothing is started or changed, and no
  // process is left once the interpreter is gone. "@T@" is a scratch folder holding the
  // file "existing".
  void boxRefuses_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("survives");
    const QString fails = " or die 'errno ' . ($! + 0) . \"\\n\"";
    const QString eperm = "errno " + QString::number(EPERM);
    const QString eacces = "errno " + QString::number(EACCES);
    QTest::newRow("CORE::fork") << "defined(CORE::fork())" + fails << eperm << true;
    QTest::newRow("unbounded fork loop") << "CORE::fork() while 1;"
                                         << "дольше" << false;
    QTest::newRow("CORE::system") << "CORE::system('touch', '@T@/created') == 0" + fails << eperm << true;
    QTest::newRow("CORE::readpipe") << "defined(CORE::readpipe('touch @T@/created'))" + fails << eperm << true;
    QTest::newRow("CORE::exec") << "CORE::exec('touch', '@T@/created')" + fails << eperm << true;
    QTest::newRow("pipe from a program") << "open(my $p, '-|', 'touch', '@T@/created')" + fails << eperm << true;
    QTest::newRow("writes a new file") << "open(my $f, '>', '@T@/created')" + fails << eacces << true;
    QTest::newRow("appends to a file") << "open(my $f, '>>', '@T@/existing')" + fails << eacces << true;
    QTest::newRow("opens a file to change it") << "open(my $f, '+<', '@T@/existing')" + fails << eacces << true;
    QTest::newRow("creates with sysopen")
        << "use Fcntl; sysopen(my $f, '@T@/created', O_RDONLY | O_CREAT)" + fails << eacces << true;
    QTest::newRow("removes a file") << "unlink('@T@/existing')" + fails << eacces << true;
    QTest::newRow("renames a file") << "rename('@T@/existing', '@T@/created')" + fails << eacces << true;
    QTest::newRow("links a file") << "link('@T@/existing', '@T@/created')" + fails << eacces << true;
    QTest::newRow("makes a symbolic link") << "symlink('@T@/existing', '@T@/created')" + fails << eacces << true;
    QTest::newRow("makes a folder") << "mkdir('@T@/created')" + fails << eacces << true;
    QTest::newRow("changes a mode") << "chmod(0777, '@T@/existing')" + fails << eacces << true;
    QTest::newRow("empties a file") << "truncate('@T@/existing', 0)" + fails << eacces << true;
    QTest::newRow("changes a time") << "utime(1, 1, '@T@/existing')" + fails << eacces << true;
    QTest::newRow("signals the program") << "kill(0, getppid())" + fails << eperm << true;
    QTest::newRow("opens a socket") << "socket(my $s, 2, 1, 0)" + fails << eacces << true;
    QTest::newRow("takes 2 GB") << "my $x = 'x' x (2 * 1024**3); $FileName = length $x;"
                                << "скрипту не хватило памяти (предел 512 МБ)" << false;
    QTest::newRow("grows without end") << "my @a; push @a, 'y' x 1e6 while 1;"
                                       << "скрипту не хватило памяти (предел 512 МБ)" << false;
    QTest::newRow("takes 100 MB") << "my $x = 'x' x (100 * 1024**2); $FileName = length $x;"
                                  << "" << true;
    QTest::newRow("reads files and loads modules") << "require Time::Local; require Text::Wrap; "
                                                      "open(my $f, '<', '@T@/existing')" +
                                                          fails + "; $FileName = <$f>;"
                                                   << "" << true;
  }
  void boxRefuses() {
    QFETCH(QString, code);
    QFETCH(QString, error);
    QFETCH(bool, survives);
    QTemporaryDir scratch;
    const QString existing = scratch.filePath("existing"), created = scratch.filePath("created");
    WriteFile(existing, "kept");
    const QFileDevice::Permissions permissions = QFile::permissions(existing);
    {
      TPerlBridge perl(Host());
      perl.SetTimeLimit(1500);
      QVERIFY2(perl.PerlRun(), qPrintable(perl.PerlLastError()));
      perl.PerlEvalCode("our $Kept = 'before';");
      perl.PerlEvalCode(code.replace("@T@", scratch.path()));
      VerifyOutcomeAndNext(perl, error, survives);
      perl.PerlStop();
    }
    QVERIFY(!QFileInfo::exists(created) && !QFileInfo(created).isSymLink());
    QCOMPARE(ReadFile(existing), QByteArray("kept"));
    QCOMPARE(QFile::permissions(existing), permissions);
    const QStringList left = LeftoverProcesses();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
  }

  // The kernel counts processor time over the host's whole life; the limit is one
  // evaluation's, so evaluations that together use more than it are all served.
  void processorTimeLimitIsPerEvaluation() {
    TPerlBridge perl(Host());
    perl.SetTimeLimit(3000);
    QVERIFY(perl.PerlRun());
    perl.PerlEvalCode("our $Kept = 'before';");
    for (int i = 0; i < 7; ++i) {
      perl.PerlEvalCode("my $t = (times)[0]; while ((times)[0] - $t < 0.7) { my $n = 0; $n++ for 1 .. 10000 }");
      QVERIFY2(perl.PerlLastError().isEmpty(), qPrintable(QString::number(i) + ": " + perl.PerlLastError()));
    }
    QCOMPARE(perl.PerlEvalVar("Kept"), QString("before"));
  }

  // A host that nobody stops ends on its own at its processor time limit, and a script
  // can neither catch the signal nor lift the limit.
  void hostEndsAtItsProcessorTimeLimit_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("signal");
    QTest::newRow("endless loop") << "1 while 1;" << SIGXCPU;
    QTest::newRow("catches the signal") << "$SIG{XCPU} = sub {}; 1 while 1;" << SIGXCPU;
    // With the signal blocked the whole-life limit ends it.
    QTest::newRow("blocks the signal")
        << "use POSIX (); POSIX::sigprocmask(POSIX::SIG_BLOCK(), POSIX::SigSet->new(POSIX::SIGXCPU())); 1 while 1;"
        << SIGKILL;
  }
  void hostEndsAtItsProcessorTimeLimit() {
    QFETCH(QString, code);
    QFETCH(int, signal);
    QProcess host;
    host.start(Host(), {"--cpu-limit=1", "--cpu-budget=3"});
    QVERIFY(host.waitForStarted());
    // The ready reply: an empty message.
    while (host.bytesAvailable() < 4) QVERIFY(host.waitForReadyRead(10000));
    QCOMPARE(host.read(4), QByteArray(4, '\0'));
    const QByteArray payload = code.toUtf8();
    QByteArray request(1, 'E');
    for (int shift = 0; shift < 32; shift += 8) request.append(static_cast<char>((payload.size() >> shift) & 0xFF));
    host.write(request + payload);
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::CrashExit);
    QCOMPARE(host.exitCode(), signal);
  }

  void missingHostIsNoInterpreter() {
    TPerlBridge perl("/nonexistent/shelvix-perl");
    QVERIFY(!perl.PerlLibLoad());
    QVERIFY(!perl.PerlRun());
    perl.PerlEvalCode("1;");
    QVERIFY(!perl.PerlLastError().isEmpty());
    QCOMPARE(perl.PerlEvalVar("FileName"), QString());
  }
};

QTEST_GUILESS_MAIN(TestPerlBridge)
#include "tst_perlbridge.moc"
