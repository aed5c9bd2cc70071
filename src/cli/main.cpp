// shelvix-cli: the batch processor without a display.

#include "CliInterface.h"
#include "base/ExitCodes.h"
#include "base/ProcessSetup.h"
#include "base/Settings.h"
#include "db/FbEnvironment.h"
#include "housekeeping/EmptyDirs.h"
#include "refdb/DataModule.h"
#include "refdb/RefDataCommands.h"
#include "refdb/RefStats.h"
#include "refdb/RefTables.h"
#include "run/ShelvixCore.h"
#include "search/ContentSearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace shelvix;

namespace {

const char* const kHelp =
    "Usage: shelvix-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  run      Process the input folder once, as the program does in packet mode (/R):\n"
    "           read the settings, walk the folder, write every book to the folder its\n"
    "           fate decides, save the run log and close. Every log line is printed to\n"
    "           standard output as it is logged. Nobody is asked anything: a book that\n"
    "           would need the editor goes to the folder for suspicious books.\n"
    "  export FILE [--tables N]\n"
    "           Write the reference data into the XML file FILE (replaced when it exists;\n"
    "           a failed or stopped export leaves an earlier file as it was).\n"
    "  import FILE [--tables N] [--keep | --replace]\n"
    "           Merge the reference data of the XML file FILE into the database. A stored\n"
    "           record that differs from the file's is kept with --keep and replaced with\n"
    "           --replace; without either, the setting ImpOverMode decides (0 keep,\n"
    "           1 replace, 2 ask, which here keeps). The import's log lines are printed.\n"
    "  stats    Print the database version and the number of records of its tables.\n"
    "  search --settings FILE [--log-dir DIR]\n"
    "           Search books by content as the window's content search does (F8): FILE\n"
    "           is a search settings file laid out as CurSearch.ini (the folders, the\n"
    "           options and the lines after [EXPRESSION], each TAG=PATTERN: TAG a path of\n"
    "           element or attribute names below the root joined by a backslash, empty\n"
    "           for the whole text, a leading ! negates; PATTERN a Perl-compatible\n"
    "           regular expression, empty when the tag only has to exist). The found\n"
    "           books are copied (moved with DoDelInpFiles=1) into OutDir, as ZIP with\n"
    "           OutFileMode=1; archives are searched too. The log lines are printed;\n"
    "           each found book has a line \"<name>: найден - <output file>\". A pattern\n"
    "           that exceeds the matcher's limits on a book skips that book with a line.\n"
    "           CurSearch.ini beside the program is not changed.\n"
    "  clean-empty-dirs DIR\n"
    "           Remove every folder below DIR that holds no file, at any depth. DIR\n"
    "           itself stays; symbolic links are not followed and count as files; the\n"
    "           program folder is left alone. Prints the removed count.\n"
    "\n"
    "  --tables N  The tables, as the sum of: 1 authors, 2 first names, 4 genres,\n"
    "              8 series with their author links, 16 exception words, 32 script\n"
    "              variables. Default 63, all of them.\n"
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
    "It stops an export or import after the record in progress.\n"
    "\n"
    "Exit status: 0 the command completed (a run also when stopped); 2 start-up failed\n"
    "(a folder could not be created, the settings file or log folder does not exist,\n"
    "the database cannot be opened, another instance runs from the same program\n"
    "folder); 3 the run did not start (a folder check failed, an output folder cannot\n"
    "be written, or the schema file is missing); 4 the settings or the log could not\n"
    "be written at the end; 5 the export or import failed or was stopped, stats could\n"
    "not read the database (a damaged file), any command failed in the database engine\n"
    "after start-up (clean-empty-dirs: a folder could not be read or removed); 6 the\n"
    "run or search failed: the disk became full (it stops, the books not yet processed\n"
    "stay where they are) or no book could be written; 64 wrong command line. Errors\n"
    "and warnings go to standard error.\n";

void PrintOut(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

void PrintUsageError(const QString& error) { std::fprintf(stderr, "%s\n%s", qPrintable(error), kHelp); }

// Starts the core in the program folder (start-up with the given command line, so the
// database is connected), does the work and closes. `printLog` sends every log line to
// standard output.
int WithCore(const QStringList& arguments, bool printLog, const std::function<int(TShelvixCore&)>& work,
             bool database = true) {
  const QString folder = ProgramFolder();
  TInstanceLock lock(folder);
  if (!lock.Acquire()) {
    std::fprintf(stderr, "%s\n", qPrintable(lock.Message()));
    return kExitStartup;
  }
  const TProgramFirebirdLockDir engineFolder(folder);

  TShelvixCore* corePtr = nullptr;
  cli::TCliInterface ui(&corePtr);
  TShelvixCore core(folder, ui);
  corePtr = &core;
  if (printLog) core.Log().SetObserver(PrintOut);
  core.ConnectDatabaseAtStartup = database;

  int code = kExitStartup;
  if (core.Startup(arguments)) {
    // After start-up: the database engine installs its own SIGINT and SIGTERM handlers,
    // which shut its connections down; ours must be the ones that count.
    cli::TCliInterface::InstallStopSignals();
    try {
      code = work(core);
    } catch (const std::exception& e) {
      // A failure of the database engine (a damaged file) or of the system under a
      // command that has no handling of its own ends it with its reason.
      std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Команда не выполнена: ") + QString::fromUtf8(e.what())));
      code = kExitNotDone;
    }
  }
  QString error;
  if (!core.Close(&error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    if (code == kExitOk) return kExitClose;
  }
  return code;
}

int RunCommand(const QStringList& options) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("settings"), QString(), QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("log-dir"), QString(), QStringLiteral("DIR")});
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options) || !parser.positionalArguments().isEmpty()) {
    PrintUsageError(parser.errorText());
    return kExitUsage;
  }

  QStringList arguments;
  if (parser.isSet(QStringLiteral("settings")))
    arguments << QStringLiteral("/I=") + Absolute(parser.value(QStringLiteral("settings")));
  if (parser.isSet(QStringLiteral("log-dir")))
    arguments << QStringLiteral("/L=") + Absolute(parser.value(QStringLiteral("log-dir")));
  arguments << QStringLiteral("/R");

  return WithCore(arguments, true, [](TShelvixCore& core) {
    switch (core.StartRun()) {
      case TRunStart::Completed: return kExitOk;
      case TRunStart::Failed: return kExitRunFailed;
      case TRunStart::NotStarted: break;
    }
    return kExitNotStarted;
  });
}

// The command line of export and import: FILE, --tables and the import's modes.
struct TRefDataOptions {
  QString file;
  int tables = kAllRefTables;
  int overMode = -1;  // -1: the setting ImpOverMode
};

bool ParseRefDataOptions(const QStringList& options, bool isImport, TRefDataOptions& out) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("tables"), QString(), QStringLiteral("N")});
  if (isImport) {
    parser.addOption({QStringLiteral("keep"), QString()});
    parser.addOption({QStringLiteral("replace"), QString()});
  }
  QString error;
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options)) error = parser.errorText();
  else if (parser.positionalArguments().size() != 1) error = QStringLiteral("one FILE is needed");
  else if (isImport && parser.isSet(QStringLiteral("keep")) && parser.isSet(QStringLiteral("replace")))
    error = QStringLiteral("--keep and --replace exclude each other");
  if (error.isEmpty() && parser.isSet(QStringLiteral("tables"))) {
    bool ok = false;
    out.tables = parser.value(QStringLiteral("tables")).toInt(&ok);
    if (!ok || out.tables < 1 || out.tables > kAllRefTables)
      error = QStringLiteral("--tables needs a number from 1 to 63");
  }
  if (!error.isEmpty()) {
    PrintUsageError(error);
    return false;
  }
  out.file = Absolute(parser.positionalArguments().constFirst());
  if (isImport && parser.isSet(QStringLiteral("keep"))) out.overMode = 0;
  if (isImport && parser.isSet(QStringLiteral("replace"))) out.overMode = 1;
  return true;
}

int ExportCommand(const QStringList& options) {
  TRefDataOptions o;
  if (!ParseRefDataOptions(options, false, o)) return kExitUsage;
  return WithCore({}, true, [&](TShelvixCore& core) {
    return RunRefExport(core.DataModule(), core.UI(), o.file, o.tables) ? kExitOk : kExitNotDone;
  });
}

int ImportCommand(const QStringList& options) {
  TRefDataOptions o;
  if (!ParseRefDataOptions(options, true, o)) return kExitUsage;
  return WithCore({}, true, [&](TShelvixCore& core) {
    const int mode = o.overMode >= 0 ? o.overMode : MySettings.ImpOverMode;
    return RunRefImport(core.DataModule(), core.UI(), o.file, o.tables, mode) ? kExitOk : kExitNotDone;
  });
}

int StatsCommand(const QStringList& options) {
  if (!options.isEmpty()) {
    PrintUsageError(QStringLiteral("stats takes no options"));
    return kExitUsage;
  }
  return WithCore({}, false, [](TShelvixCore& core) {
    QStringList lines;
    try {
      lines = RefDataStatLines(core.DataModule());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n",
                   qPrintable(QStringLiteral("Не могу прочитать базу данных: ") + QString::fromUtf8(e.what())));
      return kExitNotDone;
    }
    for (const QString& line : lines) PrintOut(line);
    return kExitOk;
  });
}

int SearchCommand(const QStringList& options) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("settings"), QString(), QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("log-dir"), QString(), QStringLiteral("DIR")});
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options) || !parser.positionalArguments().isEmpty() ||
      !parser.isSet(QStringLiteral("settings"))) {
    PrintUsageError(parser.errorText().isEmpty() ? QStringLiteral("search needs --settings FILE") : parser.errorText());
    return kExitUsage;
  }
  const QString file = Absolute(parser.value(QStringLiteral("settings")));
  if (!QFileInfo(file).isFile()) {
    std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Нет файла настроек поиска ") + file));
    return kExitNotStarted;
  }
  TMySearchSettings search;
  ReadSearchFile(file, search);
  search.InDir = NormalizeDirSetting(search.InDir.trimmed());
  search.OutDir = NormalizeDirSetting(search.OutDir.trimmed());
  QString problem;
  if (!IsDirSet(search.InDir)) problem = QStringLiteral("Не указана или не существует директория для обработки");
  else if (!IsDirSet(search.OutDir))
    problem = QStringLiteral("Не указана или не существует директория для выходных fb2 файлов");
  else if (std::none_of(search.Expressions.cbegin(), search.Expressions.cend(), [](const QString& e) {
             const qsizetype eq = e.indexOf(QLatin1Char('='));
             return eq >= 0 && TContentSearch::IsStoredCondition(e.left(eq), e.mid(eq + 1));
           }))
    problem = QStringLiteral("Не заданы шаблоны поиска");
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    return kExitNotStarted;
  }

  QStringList arguments;
  if (parser.isSet(QStringLiteral("log-dir")))
    arguments << QStringLiteral("/L=") + Absolute(parser.value(QStringLiteral("log-dir")));
  return WithCore(
      arguments, true,
      [&](TShelvixCore& core) {
        ApplyShownCorrections(MySettings);
        if (!core.GoCond(search)) return kExitNotStarted;
        return core.RunFailure().isEmpty() ? kExitOk : kExitRunFailed;
      },
      /*database=*/false);
}

int CleanEmptyDirsCommand(const QStringList& options) {
  if (options.size() != 1 || options.first().startsWith(QLatin1Char('-'))) {
    PrintUsageError(QStringLiteral("clean-empty-dirs needs one DIR"));
    return kExitUsage;
  }
  TEmptyDirCleaner cleaner(ProgramFolder());
  bool problems = false;
  cleaner.onProblem = [&problems](const QString& text) {
    problems = true;
    std::fprintf(stderr, "%s\n", qPrintable(text));
  };
  cli::TCliInterface::InstallStopSignals();
  cleaner.stopRequested = [] { return cli::TCliInterface::StopSignalled(); };
  cleaner.DeleteEmptyDirs(Absolute(options.first()));
  PrintOut(EmptyDirsResultText(cleaner.Stopped(), cleaner.DeletedCount()));
  return problems ? kExitNotDone : kExitOk;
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
  static const std::map<QString, int (*)(const QStringList&)> kCommands = {
      {QStringLiteral("run"), RunCommand},       {QStringLiteral("export"), ExportCommand},
      {QStringLiteral("import"), ImportCommand}, {QStringLiteral("stats"), StatsCommand},
      {QStringLiteral("search"), SearchCommand}, {QStringLiteral("clean-empty-dirs"), CleanEmptyDirsCommand},
  };
  const auto it = kCommands.find(command);
  if (it == kCommands.end()) {
    std::fprintf(stderr, "shelvix-cli: unknown command '%s'\n\n%s", qPrintable(command), kHelp);
    return kExitUsage;
  }
  if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  return it->second(args);
}
