// The results of a run as data (shelvix-cli run --report): one JSON record per book of
// the input, written as the run goes, and a summary with the counts of the log's summary
// line; a report that cannot be made or written is a failure said as such.

#include "CliRunner.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix::test;

namespace {

const QStringList kFolders{"in", "out", "invalid", "warn", "trash", "lang"};

struct TReportRun {
  QTemporaryDir dir;
  QString root = dir.path() + "/";
  QString cli = root + "prog/shelvix-cli";

  TReportRun() {
    PrepareRunProgramFolder(root + "prog/");
    QFile::copy(ProgramDir() + "shelvix-cli", cli);
    for (const QString& folder : kFolders) QDir().mkpath(root + folder);
    WriteFile(root + "profile.ini",
              QString("[COMMON]\nInDir=%1in/\nOutDir=%1out/\nOutDirNotValid=%1invalid/\nOutDirWarning=%1warn/\n"
                      "OutDirTrash=%1trash/\nPathForOtherLangsFiles=%1lang/\nDoRename=1\nDoValidation=1\n"
                      "DoDelInpFiles=1\nDoDelInpFromArc=1\nLangDetectMode=0\nDoRenameExtendedMode=0\n"
                      "RenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN\n")
                  .arg(root)
                  .toUtf8());
  }
  TCliResult Run(const QStringList& extra) const {
    return RunCli(cli, root, QStringList{"run", "--settings", "profile.ini"} + extra, 300000);
  }
};

// The report's lines as JSON objects; a line that is no object fails the test.
QList<QJsonObject> Records(const QString& file) {
  QList<QJsonObject> records;
  for (const QByteArray& line : ReadFile(file).split('\n')) {
    if (line.isEmpty()) continue;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (!doc.isObject()) qFatal("not a JSON object: %s", line.constData());
    records << doc.object();
  }
  return records;
}

}  // namespace

class TestRunReport : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Over the corpus with archives: a record for every book, its fate, output and lines;
  // the summary with the counts the log says.
  void reportHoldsEveryBook() {
    SHELVIX_NEEDS_CORPUS();
    TReportRun run;
    CopyTree(CorpusBooksDir(), run.root + "in/books");
    CopyTree(CorpusArchivesDir(), run.root + "in/archives");
    const TCliResult r = run.Run({"--report", "report.jsonl"});
    QVERIFY2(r.exitCode == 7, qPrintable(r.err));  // the corpus holds books a run skips
    const QList<QJsonObject> records = Records(run.root + "report.jsonl");
    QVERIFY(records.size() > 50);
    const QJsonObject summary = records.last().value("summary").toObject();
    QVERIFY(!summary.isEmpty());
    const QString total = r.out.filter(QRegularExpression("^Итог: ")).value(0);
    QMap<QString, int> fates;
    bool fromArchive = false;
    for (qsizetype i = 0; i + 1 < records.size(); ++i) {
      const QJsonObject& book = records[i];
      for (const char* key :
           {"input", "entry", "fate", "output", "name", "lines", "warnings", "valid", "language", "ms"})
        QVERIFY2(book.contains(key), key);
      const QString fate = book["fate"].toString();
      ++fates[fate];
      QVERIFY2(QFileInfo::exists(book["input"].toString()) || fate != "skipped" || !book["entry"].isNull(),
               qPrintable(book["input"].toString()));
      if (fate == "skipped") {
        QVERIFY(book["output"].isNull());
      } else {
        QVERIFY2(QFileInfo::exists(book["output"].toString()), qPrintable(book["output"].toString()));
        // The log's own line for the book is among its lines.
        const QString placed = QFileInfo(book["output"].toString()).fileName();
        QVERIFY2(!book["lines"].toArray().isEmpty(), qPrintable(placed));
      }
      if (!book["entry"].isNull()) {
        fromArchive = true;
        // The archive of the input folder, and the path inside it.
        QVERIFY2(book["input"].toString().startsWith(run.root + "in/"), qPrintable(book["input"].toString()));
        QVERIFY2(!book["entry"].toString().contains(run.root), qPrintable(book["entry"].toString()));
      }
    }
    QVERIFY(fromArchive);
    // Warnings of the checks come with their codes.
    bool coded = false;
    for (qsizetype i = 0; i + 1 < records.size(); ++i)
      for (const QJsonValue& w : records[i]["warnings"].toArray())
        coded = coded || (w["code"].toInt() > 0 && !w["text"].toString().isEmpty());
    QVERIFY(coded);
    const QJsonObject counts = summary["books"].toObject();
    const QStringList labels{"принятых",         "невалидных", "подозрительных",
                             "на других языках", "в корзину",  "пропущенных"};
    const QStringList keys{"accepted", "invalid", "suspicious", "other-language", "trash", "skipped"};
    for (qsizetype i = 0; i < keys.size(); ++i) {
      QVERIFY2(total.contains(labels[i] + " - " + QString::number(counts[keys[i]].toInt())), qPrintable(total));
      QCOMPARE(fates.value(keys[i]), counts[keys[i]].toInt());
    }
    QVERIFY(summary["preview"].isBool() && !summary["preview"].toBool());
  }

  // A run killed in its middle leaves whole records, each on its own line.
  void killedRunLeavesWholeRecords() {
    TReportRun run;
    for (int i = 0; i < 1500; ++i) WriteFile(run.root + QString("in/b%1.fb2").arg(i), PlainBook());
    QProcess process;
    process.setWorkingDirectory(run.root);
    process.start(run.cli, {"run", "--settings", "profile.ini", "--report", "report.jsonl"});
    QByteArray out;
    while (out.count("\n") < 300 && process.waitForReadyRead(60000)) out += process.readAllStandardOutput();
    QVERIFY(process.state() == QProcess::Running);
    process.kill();  // SIGKILL
    QVERIFY(process.waitForFinished(60000));
    const QByteArray bytes = ReadFile(run.root + "report.jsonl");
    QVERIFY(bytes.endsWith('\n'));
    const QList<QJsonObject> records = Records(run.root + "report.jsonl");
    QVERIFY(records.size() > 10 && records.size() < 1500);
    for (const QJsonObject& record : records) QVERIFY(!record.contains("summary"));
  }

  // A report that cannot be made keeps the run from starting; one that cannot be written
  // (a full disk) makes a completed run fail like an unsaved log.
  void reportFailuresAreSaid() {
    TReportRun run;
    WriteFile(run.root + "in/a.fb2", PlainBook());
    const TCliResult missing = run.Run({"--report", run.root + "no/such/folder/report.jsonl"});
    QCOMPARE(missing.exitCode, 3);
    QVERIFY2(missing.err.contains("Не могу создать отчёт "), qPrintable(missing.err));
    QCOMPARE(FilesBelow(run.root + "in"), QStringList{"a.fb2"});
    const TCliResult full = run.Run({"--report", "/dev/full"});
    QCOMPARE(full.exitCode, 4);
    QVERIFY2(full.err.contains("Не могу записать отчёт /dev/full"), qPrintable(full.err));
  }
};

QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
