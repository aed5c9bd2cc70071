// The journal a killed moving run leaves in the program folder, as the next run finds it:
// a whole output has its input deleted, a cut output of ours goes, a file of someone else
// is left alone, and a journal that is cut, of another program folder, not a journal at
// all or pointing outside the run's folders is reported and not followed.
// (Journals left by real kills: tst_killsafety.)

#include "CorpusBooks.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/FileOps.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;
using namespace shelvix::test::corpus;

namespace {

const QString kMoving = "DoDelInpFiles=1\nDoRename=0\nDoValidation=0";
const QString kHeader = "shelvix-journal\t1\t@P@\n";
// out/a.fb2 replaces in/a.fb2; @DEV@, @INO@ and @SIZE@ are those of out/a.fb2 as made,
// @INSIZE@ and @INTIME@ the size and modification time of in/a.fb2.
const QString kRecord = "W\t1\t@R@/out/a.fb2\t@DEV@\t@INO@\t@SIZE@\t@R@/in/a.fb2\t\t@INSIZE@\t@INTIME@\n";
const QString kJournalLine = "!! Журнал прерванного запуска @P@shelvix.journal: ";

}  // namespace

class TestRunJournal : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { program_ = std::make_unique<TSharedProgramFolder>(); }

  void journalOfAKilledRun_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("files");
    const QString book = Book(kValid);
    const QStringList both{"in/a.fb2=" + book, "out/a.fb2=" + book};
    QTest::newRow("whole output: the input goes")
        << both << kHeader + kRecord << QStringList{"Прерванный запуск: удален @R@/in/a.fb2, он уже в @R@/out/a.fb2"}
        << QStringList{"out/a.fb2=" + book};
    QTest::newRow("input changed since: it stays beside the output")
        << both << kHeader + QString(kRecord).replace("@INSIZE@", "@INSIZE@1")
        << QStringList{"! Прерванный запуск: @R@/in/a.fb2 изменился после записи @R@/out/a.fb2, оставлен",
                       "a.fb2 уже есть в @R@/out/a.fb2*", "a.fb2: ok - @R@/out/a.fb2"}
        << QStringList{"out/a.fb2=" + book};
    QTest::newRow("output of ours cut short: it goes, the input is moved")
        << both << kHeader + QString(kRecord).replace("@SIZE@", "@SIZE@1")
        << QStringList{"! Прерванный запуск: удален неполный файл @R@/out/a.fb2", "a.fb2: ok - @R@/out/a.fb2"}
        << QStringList{"out/a.fb2=" + book};
    QTest::newRow("someone else's file at the output's name is left alone")
        << QStringList{"in/a.fb2=" + book, "out/a.fb2=text:not ours"}
        << kHeader + QString(kRecord).replace("@INO@", "@INO@1") << QStringList{"a.fb2: ok - @R@/out/a.1.fb2"}
        << QStringList{"out/a.fb2=text:not ours", "out/a.1.fb2=" + book};
    QTest::newRow("a record cut short is not followed")
        << both << kHeader + kRecord.chopped(1)
        << QStringList{kJournalLine + "последняя запись оборвана", "a.fb2 уже есть в @R@/out/a.fb2*",
                       "a.fb2: ok - @R@/out/a.fb2"}
        << QStringList{"out/a.fb2=" + book};
    QTest::newRow("the journal of another program folder is not followed")
        << both << "shelvix-journal\t1\t/tmp/elsewhere/\n" + kRecord
        << QStringList{kJournalLine + "журнал другой папки программы /tmp/elsewhere/",
                       "a.fb2 уже есть в @R@/out/a.fb2*", "a.fb2: ok - @R@/out/a.fb2"}
        << QStringList{"out/a.fb2=" + book};
    QTest::newRow("not a journal") << both << "PK\x03\x04 something else\n"
                                   << QStringList{kJournalLine + "это не журнал Shelvix",
                                                  "a.fb2 уже есть в @R@/out/a.fb2*", "a.fb2: ok - @R@/out/a.fb2"}
                                   << QStringList{"out/a.fb2=" + book};
    QTest::newRow("a record leading outside the run's folders is not followed")
        << QStringList{"elsewhere/a.fb2=" + book, "out/a.fb2=" + book}
        << kHeader + QString(kRecord).replace("@R@/in/a.fb2", "@R@/elsewhere/a.fb2")
        << QStringList{kJournalLine + "запись о @R@/out/a.fb2 ведет за папки запуска, пропущена"}
        << QStringList{"elsewhere/a.fb2=" + book, "out/a.fb2=" + book};
    QTest::newRow("files that no longer exist")
        << QStringList{"in/a.fb2=" + book} << kHeader + "W\t1\t@R@/out/gone.fb2\t1\t2\t3\t@R@/in/gone.fb2\t\t0\t0\n"
        << QStringList{"a.fb2: ok - @R@/out/a.fb2"} << QStringList{"out/a.fb2=" + book};
  }
  void journalOfAKilledRun() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, journal);
    QFETCH(QStringList, log);
    QFETCH(QStringList, files);
    TRunFixture f(program_->Path());
    f.AddInputs(inputs);
    const QString program = QDir::cleanPath(program_->Path()) + "/";
    struct stat st {};
    ::stat(QFile::encodeName(f.Root() + "out/a.fb2").constData(), &st);
    struct stat in {};
    ::stat(QFile::encodeName(f.Root() + "in/a.fb2").constData(), &in);
    journal.replace("@INSIZE@", QString::number(in.st_size))
        .replace("@INTIME@", QString::number(qint64(in.st_mtim.tv_sec) * 1000000000 + in.st_mtim.tv_nsec))
        .replace("@DEV@", QString::number(st.st_dev))
        .replace("@INO@", QString::number(st.st_ino))
        .replace("@SIZE@", QString::number(st.st_size))
        .replace("@P@", program);
    WriteFile(program + "shelvix.journal", f.Expand(journal).toUtf8());

    QVERIFY(f.Run(kMoving));
    const QString mismatch = f.LogMismatch(QStringList(log).replaceInStrings("@P@", program));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const QString filesMismatch = f.FilesMismatch(files);
    QVERIFY2(filesMismatch.isEmpty(), qPrintable(filesMismatch));
    QVERIFY2(!QFile::exists(program + "shelvix.journal"), "the run left a journal with nothing pending");
  }

  // An input rewritten after the run read it and before it is deleted (a download still
  // being written, a person saving the book) is not deleted with the old content: it
  // stays with its new bytes, the output of what was read stays, the log says so, and
  // no journal record is left pending. The same for an archive of the input.
  void inputChangedBeforeItsDeletion_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("input");  // the changed input, relative to the root
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("output");  // written from what was read
    QTest::newRow("book") << "in/a.fb2" << Book(kUpperUtf8) << kMoving << "out/a.fb2";
    QTest::newRow("book loaded ahead by workers") << "in/a.fb2" << Book(kUpperUtf8) << kMoving + "\nBookThreads=2"
                                                  << "out/a.fb2";
    QTest::newRow("archive") << "in/a.zip"
                             << "zip{a.fb2=" + Book(kValid) + "}" << kMoving << "out/a.fb2";
    QTest::newRow("archive to repack") << "in/a.zip"
                                       << "zip{a.fb2=" + Book(kValid) + "\tnote.txt=text:x}"
                                       << kMoving + "\nDoDelInpFromArc=1"
                                       << "out/a.fb2";
  }
  void inputChangedBeforeItsDeletion() {
    QFETCH(QString, input);
    QFETCH(QString, description);
    QFETCH(QString, settings);
    QFETCH(QString, output);
    TRunFixture f(program_->Path());
    f.AddInputs({input + "=" + description});
    const QByteArray appended = "<!-- saved again -->\n";
    bool changed = false;
    f.UI().onProcessMessages = [&](int) {
      if (changed || !QFile::exists(f.Root() + output)) return;
      QFile file(f.Root() + input);
      changed = file.open(QIODevice::Append) && file.write(appended) == appended.size();
    };
    QVERIFY(f.Run(settings));
    QVERIFY(changed);
    QCOMPARE(ReadFile(f.Root() + input), DescribedBytes(description) + appended);
    QVERIFY(QFile::exists(f.Root() + output));
    const QStringList lines = f.BookLines().filter(
        "! " + f.Root() + input + " изменился во время обработки и оставлен на месте; записано то, что было прочитано");
    QVERIFY2(lines.size() == 1, qPrintable(f.Core().Log().Lines().join('\n')));
    QVERIFY2(!QFile::exists(program_->Path() + "/shelvix.journal"), "a journal record of the kept input is pending");
    // A repacked copy of what stayed is never made of an archive changed meanwhile.
    QCOMPARE(QDir(f.Root() + "in").entryList(QDir::Files), QStringList{FileNameOf(input)});
  }

 private:
  std::unique_ptr<TSharedProgramFolder> program_;
};

QTEST_GUILESS_MAIN(TestRunJournal)
#include "tst_runjournal.moc"
