// Runs in the extended rename mode: the naming script decides the names, and a script
// that dies, loops, ends its interpreter or tries to get out of its box costs one book
// its name, never the run; nothing it tried to start or write is there after the run.

#include "CorpusBooks.h"
#include "ProcessTree.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/RunState.h"

#include <QRegularExpression>
#include <QtTest>
#include <cerrno>

using namespace shelvix;
using namespace shelvix::test;
using namespace shelvix::test::corpus;

namespace {

const QString kSettings = QStringLiteral(
    "DoRename=1\nDoRenameExtendedMode=1\nRenameMask=#BN\nDoValidation=0\nPerlScriptTimeLimit=1\nBadNameMode=1");

}  // namespace

class TestPipelineNaming : public QObject {
  Q_OBJECT
  std::unique_ptr<TSharedProgramFolder> program_;

  void WriteScript(const QString& body) {
    WriteFile(program_->Path() + "Perl/BookName.pl",
              ("our ($FileName, $ShowDlg, $ShowMsg);\n# ##BookData##\n" + body).toUtf8());
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(AdoptOrphans());
    program_ = std::make_unique<TSharedProgramFolder>();
    QVERIFY(QFile::copy(ProgramDir() + "shelvix-perl", program_->Path() + "shelvix-perl"));
    WriteFile(program_->Path() + "Perl/InitData.pl", "our $Prefix = 'named ';");
  }

  // One book's script fails; the other book, before or after it in the walk, is named by
  // the script in the same run.
  void failingScriptCostsOneBook_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("lines");  // of the failing book (the reason's line has no prefix)
    QTest::newRow("dies") << "die \"не могу\\n\";" << QStringList{"! Ошибка скрипта", "не могу"};
    QTest::newRow("loops") << "1 while 1;"
                           << QStringList{"! Ошибка скрипта", "скрипт выполнялся дольше 1 с и был остановлен"};
    QTest::newRow("exits") << "exit 1;" << QStringList{"! Ошибка скрипта", "exit(1)"};
    QTest::newRow("ends its interpreter")
        << "CORE::exit 1;" << QStringList{"! Ошибка скрипта", "интерпретатор Perl завершился во время работы скрипта"};
    // "@R@/created" must not be there after the run.
    const QString fails = " or die 'errno ' . ($! + 0) . \"\\n\";";
    const QString eperm = "errno " + QString::number(EPERM), eacces = "errno " + QString::number(EACCES);
    QTest::newRow("unbounded fork loop") << "CORE::fork() while 1;"
                                         << QStringList{"! Ошибка скрипта",
                                                        "скрипт выполнялся дольше 1 с и был остановлен"};
    QTest::newRow("CORE::fork") << "defined(CORE::fork())" + fails << QStringList{"! Ошибка скрипта", eperm};
    QTest::newRow("system") << "system('touch @R@/created');"
                            << QStringList{"! Ошибка скрипта", "system запрещен в скрипте именования"};
    QTest::newRow("backticks") << "my $out = `touch @R@/created`;"
                               << QStringList{"! Ошибка скрипта",
                                              "запуск программ (`...`, qx) запрещен в скрипте именования"};
    QTest::newRow("CORE::system") << "CORE::system('touch', '@R@/created') == 0" + fails
                                  << QStringList{"! Ошибка скрипта", eperm};
    QTest::newRow("writes a file") << "open(my $f, '>', '@R@/created')" + fails
                                   << QStringList{"! Ошибка скрипта", eacces};
    // Not a constant, which Perl would fold when it compiles the script of every book.
    QTest::newRow("takes 2 GB") << "my $size = 2 * 1024**3; my $x = 'x' x $size;"
                                << QStringList{"! Ошибка скрипта",
                                               "интерпретатор Perl завершился во время работы скрипта: скрипту не "
                                               "хватило памяти (предел 512 МБ)"};
  }
  void failingScriptCostsOneBook() {
    QFETCH(QString, failure);
    QFETCH(QStringList, lines);
    TRunFixture f(program_->Path());
    WriteScript("if ($booktitle =~ /Validate/) { " + f.Expand(failure) +
                " }\n$FileName = $Prefix . $booktitle; $ShowDlg = 0;\n");
    f.AddInputs({"in/a.fb2=" + Book(kValid), "in/b.fb2=" + Book(kValid2)});
    QVERIFY(f.Run(kSettings));
    QStringList expected = lines;
    expected << "! a.fb2: подозрительный - @R@/warn/FBV Validate Smoke Test.fb2"
             << "b.fb2: ok - @R@/out/named Cover Smoke Test.fb2";
    const QString mismatch = f.LogMismatch(expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(f.FilesMismatch({"warn/FBV Validate Smoke Test.fb2", "out/named Cover Smoke Test.fb2"}).isEmpty());
    QCOMPARE(RunState.ProcessedCount, 2);
    QVERIFY(!QFileInfo::exists(f.Expand("@R@/created")));
    const QStringList left = LeftoverProcesses();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
  }

  // The program's own scripts name the books of a run as the default mask does, also a
  // book without authors, and the run's log says nothing more; the book's data come
  // after the script's own "use strict".
  void defaultScriptNamesBooks_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<bool>("authors");
    QTest::addColumn<QString>("expected");  // empty: whatever the mask gives
    QTest::newRow("with authors") << true
                                  << "out/С/Смирнов Иван/Validate Smoke Series/Смирнов Иван Петрович - "
                                     "(Validate Smoke Series # 1) FBV Validate Smoke Test.fb2";
    QTest::newRow("without authors") << false << QString();
  }
  void defaultScriptNamesBooks() {
    QFETCH(bool, authors);
    QFETCH(QString, expected);
    for (const char* name : {"BookName.pl", "InitData.pl"}) {
      QFile::remove(program_->Path() + "Perl/" + name);
      QVERIFY(QFile::copy(SourceDir() + "data/Perl/" + name, program_->Path() + "Perl/" + name));
    }
    QString book = QString::fromUtf8(DescribedBytes(Book(kValid)));
    if (!authors)
      book.remove(QRegularExpression("<author>.*?</author>", QRegularExpression::DotMatchesEverythingOption));
    QStringList names;
    for (const char* extended : {"0", "1"}) {
      TRunFixture f(program_->Path());
      f.AddInputs({"in/valid.fb2=text:" + book});
      QVERIFY(f.Run(QString("DoRename=1\nDoRenameExtendedMode=%1\nRenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN\n"
                            "DoValidation=0\nBadNameMode=1\nSaveLastPerlScript=1")
                        .arg(extended)));
      QCOMPARE(f.Files().size(), 1);
      names << f.Files().firstKey();
      QCOMPARE(f.BookLines(), QStringList{"valid.fb2: ok - " + f.Root() + names.last()});
    }
    if (!expected.isEmpty()) QCOMPARE(names.first(), expected);
    QCOMPARE(names.last(), names.first());
    const QString script = QString::fromUtf8(ReadFile(program_->Path() + "last_script.pl.dat"));
    QVERIFY2(script.indexOf("use strict;") >= 0 && script.indexOf("use strict;") < script.indexOf("my $booktitle"),
             qPrintable(script.left(2000)));
  }
};

QTEST_GUILESS_MAIN(TestPipelineNaming)
#include "tst_pipeline_naming.moc"
