// shelvix-cli: the batch processor without a display.

#include "CliInterface.h"
#include "app/ProcessSetup.h"
#include "app/ShelvixCore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace shelvix;

namespace {

enum TExitCode { kExitOk = 0, kExitStartup = 2, kExitNotStarted = 3, kExitClose = 4, kExitUsage = 64 };

const char* const kHelp =
    "Usage: shelvix-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  run      Process the input folder once, as the program does in packet mode (/R):\n"
    "           read the settings, walk the folder, write every book to the folder its\n"
    "           fate decides, save the run log and close. Every log line is printed to\n"
    "           standard output as it is logged. Nobody is asked anything: a book that\n"
    "           would need the editor goes to the folder for suspicious books.\n"
    "\n"
    "Options of run:\n"
    "  --settings FILE   Use this settings file instead of CurSettings.ini beside the\n"
    "                    program (as /I=FILE does). At the end the options are written\n"
    "                    back to FILE and to CurSettings.ini.\n"
    "  --log-dir DIR     Write the log file into DIR instead of LOGS/ beside the program\n"
    "                    (as /L=DIR does). The file is named LogShelvix_<start time>.txt.\n"
    "  -h, --help        Show this help.\n"
    "\n"
    "Ctrl+C stops the run after the book in progress; the summary then says \"Прервано\".\n"
    "\n"
    "Exit status: 0 the run completed (also when stopped); 2 start-up failed (a folder\n"
    "could not be created, the settings file or log folder does not exist, another\n"
    "instance runs from the same program folder); 3 the run did not start (a folder\n"
    "check failed or the schema file is missing); 4 the settings or the log could not be\n"
    "written at the end; 64 wrong command line. Messages go to standard error.\n";

void PrintOut(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

int RunCommand(const QStringList& options) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("settings"), QString(), QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("log-dir"), QString(), QStringLiteral("DIR")});
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options) || !parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), kHelp);
    return kExitUsage;
  }

  QStringList arguments;
  if (parser.isSet(QStringLiteral("settings")))
    arguments << QStringLiteral("/I=") + Absolute(parser.value(QStringLiteral("settings")));
  if (parser.isSet(QStringLiteral("log-dir")))
    arguments << QStringLiteral("/L=") + Absolute(parser.value(QStringLiteral("log-dir")));
  arguments << QStringLiteral("/R");

  const QString folder = ProgramFolder();
  TInstanceLock lock(folder);
  if (!lock.Acquire()) {
    std::fprintf(stderr, "%s\n", qPrintable(lock.Message()));
    return kExitStartup;
  }

  TShelvixCore* corePtr = nullptr;
  cli::TCliInterface ui(&corePtr);
  TShelvixCore core(folder, ui);
  corePtr = &core;
  core.Log().SetObserver(PrintOut);
  cli::TCliInterface::InstallStopSignals();

  int code = kExitOk;
  if (!core.Startup(arguments)) code = kExitStartup;
  else if (core.StartRun() != TRunStart::Completed) code = kExitNotStarted;

  QString error;
  if (!core.Close(&error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    if (code == kExitOk) code = kExitClose;
  }
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Shelvix"));
  EnsureUtf8Locale();

  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
      args.first() == QLatin1String("help")) {
    std::fputs(kHelp, args.isEmpty() ? stderr : stdout);
    return args.isEmpty() ? kExitUsage : kExitOk;
  }
  const QString command = args.takeFirst();
  if (command == QLatin1String("run")) {
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
    return RunCommand(args);
  }
  std::fprintf(stderr, "shelvix-cli: unknown command '%s'\n\n%s", qPrintable(command), kHelp);
  return kExitUsage;
}
