// A run whose books are loaded and checked ahead on worker threads decides, names, writes
// and logs them as a run without workers does: over the shared corpus (books and
// archives) the printed log of both is the same line for line, time stamps aside, and so
// is every file they leave behind.

#include "CliRunner.h"
#include "InputTree.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

namespace {

const QStringList kFolders{"in", "out", "invalid", "warn", "trash", "lang", "backup"};

// Renamed, validated, corrected and re-indented; invalid books and archives among them.
const QString kChecked =
    "OutFileMode=0\nDoRename=1\nDoValidation=1\nDoValidErrLog=1\nDoEmptyNotValid=1\nDoLat2Cyr=1\nDoYo2Ye=1\n"
    "DoCheckDash=1\nDoCheckTrim=1\nDoWorkDot=1\nDoCheckDocDate=1\nDoSuspiciousCover=1\nDoShowCoverInfo=1\n"
    "LangDetectMode=2\nEncode2UTF=1\nDoFormatXML=1\nBadNameMode=1";
// Packed and moved, archives repacked, other languages apart.
const QString kPacked =
    "OutFileMode=1\nDoRename=1\nDoValidation=1\nDoDelInpFiles=1\nDoDelInpFromArc=1\nLangDetectMode=1\n"
    "DoProcessFilesForLangs=1\nProcessFilesLangs=ru,en\nBadNameMode=0";

struct TRunResult {
  QStringList log;
  QMap<QString, QByteArray> files;
};

// One run over a fresh copy of the corpus with threads threads for books.
TRunResult RunOverCorpus(const QString& options, int threads) {
  QTemporaryDir dir;
  const QString root = dir.path() + "/";
  PrepareRunProgramFolder(root + "prog/");
  const QString cli = root + "prog/shelvix-cli";
  QFile::copy(ProgramDir() + "shelvix-cli", cli);
  for (const QString& folder : kFolders) QDir().mkpath(root + folder);
  CopyTree(CorpusBooksDir(), root + "in/books");
  CopyTree(CorpusArchivesDir(), root + "in/archives");
  WriteFile(root + "profile.ini",
            QString("[COMMON]\nInDir=%1in/\nOutDir=%1out/\nOutDirNotValid=%1invalid/\nOutDirWarning=%1warn/\n"
                    "OutDirTrash=%1trash/\nPathForOtherLangsFiles=%1lang/\nBackupDir=%1backup/\nDoSubDir=1\n"
                    "RenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN\nDoRenameExtendedMode=0\nBookThreads=%2\n%3\n")
                .arg(root)
                .arg(threads)
                .arg(options)
                .toUtf8());
  const TCliResult run = RunCli(cli, root, {"run", "--settings", root + "profile.ini"}, 300000);
  TRunResult result;
  // Time stamps and the folder of this run differ; nothing else may.
  static const QRegularExpression stamps(
      R"(\d{2}:\d{2}:\d{2}|\d{1,2} [A-Z][a-z]{2} \d{4}|\d{2}\.\d{2}\.\d{4}|\d{4}-\d{2}-\d{2})");
  for (QString line : run.out) result.log << line.replace(root, "ROOT/").replace(stamps, "TIME");
  result.log << QStringLiteral("exit %1").arg(run.exitCode);
  for (const QString& folder : kFolders) {
    const QMap<QString, QByteArray> below = FilesWithArchives(root + folder);
    for (auto it = below.begin(); it != below.end(); ++it) result.files.insert(folder + "/" + it.key(), it.value());
  }
  return result;
}

}  // namespace

class TestParallelRun : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void sameLogAndFilesWithWorkers_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("options");
    QTest::newRow("checked and renamed, copying") << kChecked;
    QTest::newRow("packed, moving") << kPacked;
  }
  void sameLogAndFilesWithWorkers() {
    QFETCH(QString, options);
    const TRunResult alone = RunOverCorpus(options, 1);
    // More workers than the machine has cores, so that books finish out of order.
    const TRunResult workers = RunOverCorpus(options, 4);
    QVERIFY2(alone.log.size() > 100, qPrintable(alone.log.join(QLatin1Char(0x0a))));
    // The corpus holds books a run skips: the run completes and says so in its status.
    QVERIFY2(alone.log.last() == "exit 7", qPrintable(alone.log.last()));
    for (qsizetype i = 0; i < std::min(alone.log.size(), workers.log.size()); ++i)
      QVERIFY2(alone.log[i] == workers.log[i],
               qPrintable(
                   QStringLiteral("line %1:\n  alone:   %2\n  workers: %3").arg(i).arg(alone.log[i], workers.log[i])));
    QCOMPARE(workers.log.size(), alone.log.size());
    QCOMPARE(workers.files.keys(), alone.files.keys());
    // A ZIP written by the run holds the time of writing: it is compared by its entries.
    for (auto it = alone.files.begin(); it != alone.files.end(); ++it) {
      const auto next = std::next(it);
      const bool archive = next != alone.files.end() && next.key().startsWith(it.key() + "!/");
      QVERIFY2(archive || workers.files.value(it.key()) == it.value(), qPrintable(it.key() + " differs"));
    }
  }
};

QTEST_GUILESS_MAIN(TestParallelRun)
#include "tst_parallelrun.moc"
