// Book documents: load + validate + description model (load and write-back) + formatted
// save of the corpus's schema-valid books in this process, against "xmllint --noout
// --schema" validating the same files. The save is measured twice: synced to disk before
// the rename (as XMLSaveToFile does), and without the sync (as for copies whose input
// stays). Rounds of the three alternate, so that load on the machine hits all alike.
//
//   bench_document [--rounds N] [--program DIR] [--corpus DIR]
//
// Prints per-round times, the ratios of the medians and the peak memory of both sides.

#include "SilentInterface.h"
#include "base/Settings.h"
#include "base/UserInterface.h"
#include "model/FB2FileData.h"
#include "run/BookAnalizer.h"
#include "run/ShelvixCore.h"
#include "xml/XmlSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>

#include <sys/resource.h>

using namespace shelvix;

namespace {

struct TOptions {
  int rounds = 10;
  QString program = QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/');
  QString corpus = QStringLiteral(SHELVIX_CORPUS_DIR) + QStringLiteral("/");
};

TOptions ParseOptions(const QStringList& args) {
  TOptions o;
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--rounds")) o.rounds = std::max(1, args[i + 1].toInt());
    if (args[i] == QLatin1String("--program")) o.program = QDir(args[i + 1]).absolutePath() + QLatin1Char('/');
    if (args[i] == QLatin1String("--corpus")) o.corpus = QDir(args[i + 1]).absolutePath() + QLatin1Char('/');
  }
  return o;
}

// The loose books whose recorded verdict under the FictionBook 2.0 schema is "valid".
QStringList ValidBooks(const QString& corpus) {
  QFile manifest(corpus + QStringLiteral("manifest.json"));
  if (!manifest.open(QIODevice::ReadOnly)) return {};
  QStringList files;
  for (const QJsonValue& v : QJsonDocument::fromJson(manifest.readAll()).array()) {
    const QJsonObject b = v.toObject();
    if (b[QStringLiteral("xsd_fb20")].toString() == QLatin1String("valid") && !b[QStringLiteral("zipped")].toBool())
      files << corpus + QStringLiteral("books/") + b[QStringLiteral("file")].toString();
  }
  return files;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

long OwnPeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A child's own peak cannot be read from here (Linux counts what it inherited at the
// fork), so xmllint is run once more under /usr/bin/time, which reports it. -1: unknown.
long XmllintPeakMb(const QStringList& lintArgs) {
  if (!QFileInfo::exists(QStringLiteral("/usr/bin/time"))) return -1;
  QProcess timed;
  timed.start(QStringLiteral("/usr/bin/time"),
              QStringList{QStringLiteral("-f"), QStringLiteral("PEAK %M"), QStringLiteral("xmllint")} + lintArgs);
  if (!timed.waitForFinished(600'000)) return -1;
  const QStringList lines =
      QString::fromLocal8Bit(timed.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& line : lines)
    if (line.startsWith(QLatin1String("PEAK "))) return line.mid(5).toLong() / 1024;
  return -1;
}

// One book through the document steps of the pipeline. Each step returns false when
// the book should not go further.
using TStep = std::function<bool(TBookAnalizer&, const QString& book, const QString& out)>;
using TSteps = std::vector<std::pair<QString, TStep>>;

// The steps, ending with a formatted save with or without sync; data is the description
// model that the book is loaded into and written back from.
TSteps DocumentSteps(TFB2FileData& data, TSaveSync sync) {
  return {
      {QStringLiteral("load"),
       [](TBookAnalizer& ba, const QString& book, const QString&) { return ba.LoadFB2File(book) == 0; }},
      {QStringLiteral("validate"),
       [](TBookAnalizer& ba, const QString&, const QString&) { return ba.CheckXML(true) == 0; }},
      {QStringLiteral("description load (LoadData)"),
       [&data](TBookAnalizer& ba, const QString&, const QString&) {
         data.LoadData(&ba.XML());
         return true;
       }},
      {QStringLiteral("description write-back (SaveXML)"),
       [&data](TBookAnalizer&, const QString&, const QString&) {
         data.SaveXML();
         return true;
       }},
      {sync == TSaveSync::Durable ? QStringLiteral("save formatted, synced")
                                  : QStringLiteral("save formatted, no sync"),
       [sync](TBookAnalizer& ba, const QString&, const QString& out) {
         if (sync == TSaveSync::Durable) ba.XMLSaveToFile(out, true);
         else SaveBookDocument(ba.XML(), out, true, MySettings.NodeIndentStr, sync);
         return true;
       }},
  };
}

// Times of one kind of round: per round, and per step summed over all rounds.
struct TTimes {
  std::vector<double> rounds;
  std::vector<double> steps;
  int failures = 0;
};

// Every book through the steps once; the files go to dir.
void RunRound(TBookAnalizer& ba, const QStringList& books, const TSteps& steps, const QString& dir, TTimes& times) {
  times.steps.resize(steps.size(), 0);
  QElapsedTimer timer;
  timer.start();
  for (const QString& book : books) {
    const QString target = dir + QLatin1Char('/') + QFileInfo(book).fileName();
    for (size_t s = 0; s < steps.size(); ++s) {
      QElapsedTimer stepTimer;
      stepTimer.start();
      const bool ok = steps[s].second(ba, book, target);
      times.steps[s] += stepTimer.nsecsElapsed() / 1e6;
      if (!ok) {
        ++times.failures;
        break;
      }
    }
  }
  times.rounds.push_back(timer.nsecsElapsed() / 1e6);
}

// One xmllint process over the books; its time, or a negative value when it did not run.
double RunXmllint(const QStringList& lintArgs, QTextStream& out) {
  QProcess xmllint;
  QElapsedTimer timer;
  timer.start();
  xmllint.start(QStringLiteral("xmllint"), lintArgs);
  if (!xmllint.waitForFinished(600'000) || xmllint.exitStatus() != QProcess::NormalExit) {
    out << "xmllint did not run: " << xmllint.errorString() << "\n";
    return -1;
  }
  const double ms = timer.nsecsElapsed() / 1e6;
  if (xmllint.exitCode() != 0) out << "xmllint found errors (exit code " << xmllint.exitCode() << ")\n";
  return ms;
}

void Report(QTextStream& out, const TSteps& steps, const TTimes& times, double lintMedian, int rounds) {
  out.setRealNumberPrecision(1);
  for (size_t s = 0; s < steps.size(); ++s)
    out << "  " << steps[s].first << ": " << times.steps[s] / rounds << " ms per round\n";
  const double median = Median(times.rounds);
  out << "  all steps: median " << median << " ms per round"
      << (times.failures ? QStringLiteral(" (%1 book steps failed)").arg(times.failures) : QString()) << "\n";
  out.setRealNumberPrecision(2);
  out << "  ratio to xmllint: " << (lintMedian > 0 ? median / lintMedian : 0) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const TOptions options = ParseOptions(app.arguments());
  const QStringList books = ValidBooks(options.corpus);
  const QString schema = options.program + QStringLiteral("FictionBook.xsd");
  if (books.isEmpty() || !QFileInfo::exists(schema)) {
    out << "no schema-valid books in " << options.corpus << " or no schema " << schema << "\n";
    return 1;
  }
  qint64 bytes = 0;
  qint64 largestKb = 0;
  for (const QString& b : books) {
    bytes += QFileInfo(b).size();
    largestKb = std::max(largestKb, QFileInfo(b).size() / 1024);
  }
  out << "books: " << books.size() << ", " << bytes / 1024 << " KB; rounds: " << options.rounds << "\n";

  // This program: the schema compiled once, as a run does; then every book, every round.
  QTemporaryDir scratch;
  TSilentInterface ui;
  MySettings.DoValidation = true;
  MySettings.DoValidErrLog = true;
  MySettings.NodeIndentStr = QStringLiteral("\t");
  TShelvixCore core(scratch.filePath(QStringLiteral("prog")), ui);
  TBookAnalizer ba(core);
  ba.XML().SetPreserveWhiteSpace(false);
  ba.XML().SetIndentStr(QStringLiteral("\t"));
  QElapsedTimer timer;
  timer.start();
  ba.SetSchemaCache(std::make_unique<TXmlSchemaCache>(schema, QString::fromLatin1(kFb2NamespaceUri)));
  const double compileMs = timer.nsecsElapsed() / 1e6;

  TFB2FileData data;
  const TSteps synced = DocumentSteps(data, TSaveSync::Durable);
  const TSteps unsynced = DocumentSteps(data, TSaveSync::NoSync);
  TTimes syncedTimes;
  TTimes unsyncedTimes;
  std::vector<double> lint;
  QStringList lintArgs{QStringLiteral("--noout"), QStringLiteral("--schema"), schema};
  lintArgs += books;
  const long peakBeforeMb = OwnPeakMb();
  for (int round = 0; round < options.rounds; ++round) {
    RunRound(ba, books, synced, scratch.path(), syncedTimes);
    RunRound(ba, books, unsynced, scratch.path(), unsyncedTimes);
    // The baseline: one xmllint process per round over the same files.
    const double ms = RunXmllint(lintArgs, out);
    if (ms < 0) return 1;
    lint.push_back(ms);
  }
  data.ClearData();

  const double lintMedian = Median(lint);
  out << Qt::fixed;
  out.setRealNumberPrecision(1);
  out << "schema compile (once per run): " << compileMs << " ms\n";
  out << "shelvix, formatted save synced (XMLSaveToFile):\n";
  Report(out, synced, syncedTimes, lintMedian, options.rounds);
  out << "shelvix, formatted save without sync:\n";
  Report(out, unsynced, unsyncedTimes, lintMedian, options.rounds);
  out.setRealNumberPrecision(1);
  out << "xmllint --noout --schema: median " << lintMedian << " ms per round\n";
  out << "peak memory: shelvix " << OwnPeakMb() << " MB (" << peakBeforeMb << " MB before the first book; largest book "
      << largestKb / 1024.0 << " MB), xmllint " << XmllintPeakMb(lintArgs) << " MB\n";
  const int failures = syncedTimes.failures + unsyncedTimes.failures;
  return failures == 0 ? 0 : 2;
}
