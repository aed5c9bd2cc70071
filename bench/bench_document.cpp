// Book documents: load + validate + formatted save of the corpus's schema-valid books in
// this process, against "xmllint --noout --schema" validating the same files.
//
//   bench_document [--rounds N] [--program DIR] [--corpus DIR]
//
// Prints per-round times, the ratio of the medians and the peak memory of both sides.

#include "app/BookAnalizer.h"
#include "app/Settings.h"
#include "app/ShelvixCore.h"
#include "app/UserInterface.h"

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

// Answers nothing and shows nothing: the benchmark never asks a person.
class TSilentInterface : public TUserInterface {
 public:
  void ShowMessage(const QString&) override {}
  bool AskYesNo(const QString&) override { return false; }
  void ShowSettingsError(TMainTab, const QString&, const QString&) override {}
  void ProcessMessages() override {}
  void SetStatusText(const QString&) override {}
  void RepaintProgress() override {}
  void SetBusy(bool) override {}
};

struct TOptions {
  int rounds = 10;
  QString program = QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/');
  QString corpus = QStringLiteral(SHELVIX_SHARED_DIR) + QStringLiteral("/corpus/");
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
  timed.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("PEAK %M"), QStringLiteral("xmllint")} + lintArgs);
  if (!timed.waitForFinished(600'000)) return -1;
  const QStringList lines = QString::fromLocal8Bit(timed.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& line : lines)
    if (line.startsWith(QLatin1String("PEAK "))) return line.mid(5).toLong() / 1024;
  return -1;
}

// One book through the document steps of the pipeline. Each step returns false when
// the book should not go further.
using TStep = std::function<bool(TBookAnalizer&, const QString& book, const QString& out)>;

std::vector<std::pair<QString, TStep>> DocumentSteps() {
  return {
      {QStringLiteral("load"), [](TBookAnalizer& ba, const QString& book, const QString&) { return ba.LoadFB2File(book) == 0; }},
      {QStringLiteral("validate"), [](TBookAnalizer& ba, const QString&, const QString&) { return ba.CheckXML(true) == 0; }},
      // Hook for the description model: once it exists, its load from the document and
      // its write-back (LoadData, SaveXML) go here, between validation and save.
      {QStringLiteral("save formatted"),
       [](TBookAnalizer& ba, const QString&, const QString& out) {
         ba.XMLSaveToFile(out, true);
         return true;
       }},
  };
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
  for (const QString& b : books) bytes += QFileInfo(b).size();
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

  const auto steps = DocumentSteps();
  std::vector<double> ours;
  std::vector<double> stepMs(steps.size(), 0);
  int failures = 0;
  for (int round = 0; round < options.rounds; ++round) {
    timer.restart();
    for (const QString& book : books) {
      const QString target = scratch.filePath(QFileInfo(book).fileName());
      for (size_t s = 0; s < steps.size(); ++s) {
        QElapsedTimer stepTimer;
        stepTimer.start();
        const bool ok = steps[s].second(ba, book, target);
        stepMs[s] += stepTimer.nsecsElapsed() / 1e6;
        if (!ok) {
          ++failures;
          break;
        }
      }
    }
    ours.push_back(timer.nsecsElapsed() / 1e6);
  }

  // The baseline: one xmllint process per round over the same files.
  std::vector<double> lint;
  QStringList lintArgs{QStringLiteral("--noout"), QStringLiteral("--schema"), schema};
  lintArgs += books;
  for (int round = 0; round < options.rounds; ++round) {
    QProcess xmllint;
    timer.restart();
    xmllint.start(QStringLiteral("xmllint"), lintArgs);
    if (!xmllint.waitForFinished(600'000) || xmllint.exitStatus() != QProcess::NormalExit) {
      out << "xmllint did not run: " << xmllint.errorString() << "\n";
      return 1;
    }
    lint.push_back(timer.nsecsElapsed() / 1e6);
    if (xmllint.exitCode() != 0) out << "xmllint found errors (exit code " << xmllint.exitCode() << ")\n";
  }

  const double oursMedian = Median(ours);
  const double lintMedian = Median(lint);
  out << Qt::fixed;
  out.setRealNumberPrecision(1);
  out << "schema compile (once per run): " << compileMs << " ms\n";
  for (size_t s = 0; s < steps.size(); ++s)
    out << "  " << steps[s].first << ": " << stepMs[s] / options.rounds << " ms per round\n";
  out << "shelvix load+validate+save formatted: median " << oursMedian << " ms per round"
      << (failures ? QStringLiteral(" (%1 book steps failed)").arg(failures) : QString()) << "\n";
  out << "xmllint --noout --schema:            median " << lintMedian << " ms per round\n";
  out.setRealNumberPrecision(2);
  out << "ratio shelvix / xmllint: " << (lintMedian > 0 ? oursMedian / lintMedian : 0) << "\n";
  out << "peak memory: shelvix " << OwnPeakMb() << " MB, xmllint " << XmllintPeakMb(lintArgs) << " MB\n";
  return failures == 0 ? 0 : 2;
}
