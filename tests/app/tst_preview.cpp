// A preview (shelvix-cli run --dry-run) over the shared corpus, books and archives: it
// leaves every byte of the input, the output folders and the reference database as they
// were, and its log is the log of the real run that follows, line for line, but for the
// lines that say it was a preview.

#include "CliRunner.h"
#include "InputTree.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

namespace {

const QStringList kFolders{"in", "out", "invalid", "warn", "trash", "lang", "backup"};

// The input tree and the output folders: every file (archives with their items) and
// every folder.
QMap<QString, QByteArray> Tree(const QString& root) { return RunTree(root, kFolders); }

struct TCorpusRun {
  QTemporaryDir dir;
  QString root = dir.path() + "/";
  QString cli = root + "prog/shelvix-cli";

  explicit TCorpusRun(const QString& options) {
    PrepareRunProgramFolder(root + "prog/");
    QFile::copy(ProgramDir() + "shelvix-cli", cli);
    for (const QString& folder : kFolders) QDir().mkpath(root + folder);
    CopyTree(CorpusBooksDir(), root + "in/books");
    CopyTree(CorpusArchivesDir(), root + "in/archives");
    // Books placed by an earlier run, some of them since changed: the preview must find
    // the equal ones and number new books around the others, as the run does.
    CopyTree(CorpusBooksDir(), root + "out");
    const QStringList placed = FilesBelow(root + "out");
    for (qsizetype i = 0; i < placed.size(); i += 7) WriteFile(root + "out/" + placed[i], "changed by hand");
    WriteFile(root + "profile.ini",
              QString("[COMMON]\nInDir=%1in/\nOutDir=%1out/\nOutDirNotValid=%1invalid/\nOutDirWarning=%1warn/\n"
                      "OutDirTrash=%1trash/\nPathForOtherLangsFiles=%1lang/\nBackupDir=%1backup/\nDoSubDir=1\n"
                      "RenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN\nDoRenameExtendedMode=0\n%2\n")
                  .arg(root, options)
                  .toUtf8());
  }

  // The printed log with time stamps and this run's folder replaced, and the exit status.
  QStringList Run(const QStringList& extra) const {
    const TCliResult run = RunCli(cli, root, QStringList{"run", "--settings", root + "profile.ini"} + extra, 300000);
    static const QRegularExpression stamps(
        R"(\d{2}:\d{2}:\d{2}|\d{1,2} [A-Z][a-z]{2} \d{4}|\d{2}\.\d{2}\.\d{4}|\d{4}-\d{2}-\d{2})");
    QStringList log;
    for (QString line : run.out) log << line.replace(root, "ROOT/").replace(stamps, "TIME");
    log << QStringLiteral("exit %1").arg(run.exitCode);
    return log;
  }

  QByteArray ReferenceData() const {
    const TCliResult r = RunCli(cli, root, {"export", "-"});
    return r.exitCode == 0 ? r.out.join('\n').toUtf8() : QByteArray("export failed: ") + r.err.toUtf8();
  }
};

}  // namespace

class TestPreview : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void previewChangesNothingAndPredictsTheRun_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("options");
    QTest::newRow("checked, renamed, moving") << "OutFileMode=0\nDoRename=1\nDoValidation=1\nDoDelInpFiles=1\n"
                                                 "DoLat2Cyr=1\nDoCheckTrim=1\nDoWorkDot=1\nDoCheckDocDate=1\n"
                                                 "LangDetectMode=2\nEncode2UTF=1\nDoFormatXML=1\nDoBackUp=1\n"
                                                 "BadNameMode=1";
    QTest::newRow("packed, moving, archives repacked")
        << "OutFileMode=1\nDoRename=1\nDoValidation=1\nDoDelInpFiles=1\nDoDelInpFromArc=1\nLangDetectMode=1\n"
           "DoProcessFilesForLangs=1\nProcessFilesLangs=ru,en\nBadNameMode=0";
    QTest::newRow("as found, copying") << "DoRename=0\nDoValidation=0\nDoDelInpFiles=0\nDoCheckName=0";
  }
  void previewChangesNothingAndPredictsTheRun() {
    QFETCH(QString, options);
    TCorpusRun run(options);
    const QMap<QString, QByteArray> before = Tree(run.root);
    const QByteArray referenceBefore = run.ReferenceData();

    const QStringList preview = run.Run({"--dry-run"});
    QVERIFY2(preview.size() > 100, qPrintable(preview.join('\n')));
    const QMap<QString, QByteArray> after = Tree(run.root);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
      QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + " changed by the preview"));
    QCOMPARE(run.ReferenceData(), referenceBefore);

    // The preview says so at its start and its end; otherwise it is the run's log.
    const QStringList said = preview.filter(QRegularExpression("^(Предпросмотр|Это был предпросмотр)"));
    QCOMPARE(said.size(), 2);
    QStringList predicted = preview;
    for (const QString& line : said) predicted.removeOne(line);
    // The real run's line about what it keeps for undo is no prediction.
    QStringList real = run.Run({});
    real.removeIf([](const QString& line) { return line.startsWith("Для отмены обработки сохранено"); });
    for (qsizetype i = 0; i < std::min(predicted.size(), real.size()); ++i)
      QVERIFY2(predicted[i] == real[i],
               qPrintable(QStringLiteral("line %1:\n  preview: %2\n  run:     %3").arg(i).arg(predicted[i], real[i])));
    QCOMPARE(predicted.size(), real.size());
    QVERIFY(Tree(run.root) != before);
  }
};

QTEST_GUILESS_MAIN(TestPreview)
#include "tst_preview.moc"
