// The naming script's interpreter: evaluations, variables, errors, and scripts that try
// to end, replace, fork, hang or flood the interpreter.

#include "TestPaths.h"
#include "editor/PerlBridge.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace shelvix;

// Each test builds its own TPerlBridge over the shelvix-perl host in the program folder, so
// interpreter state never carries from one test to the next.
class TestPerlBridge : public QObject {
  Q_OBJECT

  static QString Host() { return test::ProgramDir() + "shelvix-perl"; }

 private Q_SLOTS:
  void evaluatesAndReadsPackageVariables() {
    TPerlBridge perl(Host());
    QVERIFY(perl.PerlLibLoad());
    QVERIFY(perl.PerlRun());
    // The four backslashes of the C++ literal reach Perl as two, which its single quotes turn into
    // one, so the value read back holds a single backslash.
    perl.PerlEvalCode("our $FileName = 'Толстой Лев\\\\Война и мир'; $main::ShowDlg = 0; my $local = 1;");
    QCOMPARE(perl.PerlLastError(), QString());
    QCOMPARE(perl.PerlEvalVar("FileName"), QString("Толстой Лев\\Война и мир"));
    QCOMPARE(perl.PerlEvalVar("ShowDlg"), QString("0"));
    QCOMPARE(perl.PerlEvalVar("local"), QString());  // lexicals are not package variables
    // A variable never set reads as an empty string rather than an error.
    QCOMPARE(perl.PerlEvalVar("Unset"), QString());
    // What an evaluation defines stays for the next one; the result variables start empty.
    perl.PerlEvalCode("sub twice { return $_[0] x 2 } 1;");
    // twice('ab') gives "abab" and POSIX::floor(2.7) gives 2, so ShowMsg is "abab2"; twice was
    // defined by the previous evaluation.
    perl.PerlEvalCode("use POSIX (); use Encode (); $ShowMsg = twice('ab') . POSIX::floor(2.7);");
    QCOMPARE(perl.PerlLastError(), QString());
    QCOMPARE(perl.PerlEvalVar("ShowMsg"), QString("abab2"));
    QCOMPARE(perl.PerlEvalVar("FileName"), QString());
    // After PerlStop the bridge reports not running and the read below returns an empty string.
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
    // error is a substring expected in PerlLastError, empty meaning no error at all; survives is
    // false for rows that end the interpreter.
    QTest::newRow("die") << "die \"плохо\\n\""
                         << "плохо" << true;
    QTest::newRow("syntax error") << "my $x = ;"
                                  << "syntax error" << true;
    QTest::newRow("exit") << "exit 3"
                          << "exit(3)" << true;
    QTest::newRow("fork") << "fork()"
                          << "fork is not allowed" << true;
    QTest::newRow("exec") << "exec '/bin/true'"
                          << "exec is not allowed" << true;
    // CORE::exit and killing the own process ($$) end the interpreter, unlike plain exit above,
    // which is reported as exit(3) and survived.
    QTest::newRow("CORE::exit") << "CORE::exit(0)"
                                << "завершился" << false;
    QTest::newRow("kills itself") << "kill 'KILL', $$"
                                  << "завершился" << false;
    // Both outlast the limit of 1500 set in hostileScripts, the second also catching ALRM and
    // ignoring TERM; the error then contains дольше.
    QTest::newRow("endless loop") << "1 while 1"
                                  << "дольше" << false;
    QTest::newRow("signal handler and sleep") << "$SIG{ALRM} = sub {}; $SIG{TERM} = 'IGNORE'; sleep 100"
                                              << "дольше" << false;
    QTest::newRow("reads standard input") << "my $line = <STDIN>; $FileName = defined $line ? 'read' : 'nothing';"
                                          << "" << true;
    // 8 << 20 is 8,388,608, so eight megabytes go to each of standard output and standard error;
    // the evaluation must still finish without error.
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
    // Kept shows whether one interpreter served the whole case: it still reads "before" only when
    // the interpreter survived, and is empty after a new PerlRun.
    perl.PerlEvalCode("our $Kept = 'before';");
    QElapsedTimer timer;
    timer.start();
    perl.PerlEvalCode(code);
    // However the script behaves, PerlEvalCode must return within ten seconds by this timer.
    QVERIFY(timer.elapsed() < 10000);
    if (error.isEmpty()) QCOMPARE(perl.PerlLastError(), QString());
    else QVERIFY2(perl.PerlLastError().contains(error), qPrintable(perl.PerlLastError()));
    QCOMPARE(perl.Running(), survives);
    // A lost interpreter must be restartable by PerlRun on the same bridge.
    if (!survives) QVERIFY(perl.PerlRun());
    perl.PerlEvalCode("$FileName = 'after';");
    QCOMPARE(perl.PerlLastError(), QString());
    QCOMPARE(perl.PerlEvalVar("FileName"), QString("after"));
    QCOMPARE(perl.PerlEvalVar("Kept"), survives ? QString("before") : QString());
  }

  void bytesThatAreNotUtf8ComeBackAsText() {
    TPerlBridge perl(Host());
    QVERIFY(perl.PerlRun());
    perl.PerlEvalCode("$FileName = \"a\\xff\\xfeb\";");
    const QString value = perl.PerlEvalVar("FileName");
    // Four characters: "a", one for each of the two bytes that are not valid UTF-8, and "b"; the
    // read does not fail on them.
    QCOMPARE(value.size(), 4);
    QVERIFY(value.startsWith('a') && value.endsWith('b'));
  }

  // With no host program, loading and starting fail, an evaluation leaves a non-empty error text
  // and reads give empty strings.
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
