// shelvix-cli: the batch processor without a display.

#include "CliInterface.h"
#include "TerminalProgress.h"
#include "base/ExitCodes.h"
#include "base/ProcessSetup.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "bookindex/CollectionIndexer.h"
#include "bookindex/DuplicateReport.h"
#include "db/FbEnvironment.h"
#include "housekeeping/EmptyDirs.h"
#include "library/LibraryExport.h"
#include "refdb/DataModule.h"
#include "refdb/RefDataCommands.h"
#include "refdb/RefStats.h"
#include "refdb/RefTables.h"
#include "run/ShelvixCore.h"
#include "search/ContentSearch.h"
#include "text/Util.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>

using namespace shelvix;

namespace {

// The help: the commands, then each command's own text (shelvix-cli COMMAND --help).
const char* const kHelp =
    "Использование: shelvix-cli КОМАНДА [ПАРАМЕТРЫ]\n"
    "\n"
    "Команды:\n"
    "  run                     обработать входную папку один раз, как пакетный режим (/R)\n"
    "  search --settings ФАЙЛ  найти книги по содержимому\n"
    "  export ФАЙЛ             выгрузить справочники в XML (\"-\": в стандартный вывод)\n"
    "  import ФАЙЛ             загрузить справочники из XML\n"
    "  stats                   версия базы данных и число записей в её таблицах\n"
    "  clean-empty-dirs ПАПКА  удалить пустые папки\n"
    "  undo [ОБРАБОТКА]        отменить последнюю обработку\n"
    "  index ПАПКА             внести книги папки в индекс книг (для поиска дубликатов)\n"
    "  duplicates [ПАПКА]      дубликаты по индексу книг\n"
    "  library-export --from ПАПКА --to ПАПКА\n"
    "                          выгрузить библиотеку: архивы книг и каталог INPX\n"
    "\n"
    "  shelvix-cli КОМАНДА --help  параметры команды\n"
    "  shelvix-cli --version       версия программы\n"
    "\n"
    "Ctrl+C останавливает обработку после книги, которая обрабатывается (в итоге\n"
    "\"Прервано\"), выгрузку и загрузку - после текущей записи.\n"
    "\n"
    "Коды завершения: 0 команда выполнена; 2 не удался\n"
    "запуск (не создаётся папка, нет файла настроек или папки журнала, не открывается\n"
    "база данных, из той же папки программы уже работает другой экземпляр); 3 обработка\n"
    "не началась (не прошла проверка папок, в выходную папку нельзя писать, нет файла\n"
    "схемы); 4 в конце не записались настройки или журнал; 5 не удались выгрузка или\n"
    "загрузка (или были остановлены), stats не прочла базу данных, любая команда\n"
    "наткнулась на ошибку базы данных после запуска (clean-empty-dirs: папку не удалось\n"
    "прочесть или удалить); 6 обработка, поиск или выгрузка библиотеки не удались: диск переполнен (обработка\n"
    "останавливается, необработанные книги остаются на месте) или ни одна книга не\n"
    "записана; 7 обработка прошла, но пропустила книги (они остались на месте: не\n"
    "читаются или не загружаются); 128 + номер сигнала - обработку остановил сигнал\n"
    "(Ctrl+C: 130); 64 неверная командная строка. Ошибки и предупреждения выводятся в\n"
    "стандартный поток ошибок. На терминале обработка показывает строку \"N из M книг,\n"
    "X %, осталось ~T\" в стандартном потоке ошибок.\n";

// Shared by the help of export and import. The six bits 1 through 32 add up to 63, which is both
// the default and the upper bound checked in ParseRefDataOptions.
const char* const kTablesHelp =
    "  --tables N   таблицы как сумма: 1 авторы, 2 имена, 4 жанры, 8 серии со связями\n"
    "               с авторами, 16 слова-исключения, 32 переменные скрипта. По умолчанию\n"
    "               63, все.\n";

// Each command's own help.
const std::map<QString, QString>& CommandHelp() {
  // Built once on first call. main looks a command up here with at(), which throws for a missing
  // key, so every name in kCommands needs an entry in this map.
  static const std::map<QString, QString> help = {
      {QStringLiteral("run"),
       QStringLiteral("Использование: shelvix-cli run [--settings ФАЙЛ] [--log-dir ПАПКА] [--dry-run]\n"
                      "                               [--report ОТЧЁТ]\n"
                      "\n"
                      "Обрабатывает входную папку один раз, как пакетный режим программы (/R): читает\n"
                      "настройки, обходит папку, записывает каждую книгу в папку её судьбы, сохраняет\n"
                      "журнал и завершается. Каждая строка журнала выводится в стандартный вывод.\n"
                      "Никто ни о чём не спрашивается: книга, которой нужен редактор, уходит в папку\n"
                      "подозрительных.\n"
                      "\n"
                      "  --settings ФАЙЛ   файл настроек вместо CurSettings.ini рядом с программой\n"
                      "                    (как /I=ФАЙЛ). ФАЙЛ только читается; настройки запуска\n"
                      "                    записываются в CurSettings.ini.\n"
                      "  --log-dir ПАПКА   журнал в ПАПКУ вместо LOGS/ рядом с программой (как /L=ПАПКА),\n"
                      "                    файл LogShelvix_<время запуска>.txt.\n"
                      "  --dry-run         предпросмотр: судьба и выходной файл каждой книги выводятся,\n"
                      "                    как их дала бы обработка, но ничего не записывается, не\n"
                      "                    перемещается, не удаляется и не сохраняется в справочнике.\n"
                      "  --report ОТЧЁТ    результаты в файл ОТЧЁТ (JSON Lines: по записи на книгу по\n"
                      "                    ходу обработки, в конце итог) вместо настройки ReportFile.\n")},
      {QStringLiteral("search"),
       QStringLiteral("Использование: shelvix-cli search --settings ФАЙЛ [--log-dir ПАПКА]\n"
                      "\n"
                      "Ищет книги по содержимому, как поиск по содержимому в окне программы (F8).\n"
                      "ФАЙЛ - файл настроек поиска в виде CurSearch.ini: папки, параметры и строки после\n"
                      "[EXPRESSION], каждая ТЕГ=ШАБЛОН (ТЕГ - путь из имён элементов или атрибутов от\n"
                      "корня через обратную косую черту, пусто - весь текст, ведущий ! - отрицание;\n"
                      "ШАБЛОН - регулярное выражение Perl, пусто - тегу достаточно быть). Найденные\n"
                      "книги копируются (с DoDelInpFiles=1 переносятся) в OutDir, с OutFileMode=1 в ZIP;\n"
                      "архивы просматриваются тоже. Строки журнала выводятся; у каждой найденной книги\n"
                      "строка \"<имя>: найден - <выходной файл>\". CurSearch.ini рядом с программой не\n"
                      "меняется.\n"
                      "\n"
                      "  --settings ФАЙЛ   файл настроек поиска (обязателен)\n"
                      "  --log-dir ПАПКА   журнал в ПАПКУ вместо LOGS/ рядом с программой\n")},
      {QStringLiteral("export"),
       QStringLiteral("Использование: shelvix-cli export ФАЙЛ [--tables N]\n"
                      "\n"
                      "Выгружает справочники в XML-файл ФАЙЛ (существующий заменяется; неудачная или\n"
                      "остановленная выгрузка оставляет прежний файл как был). ФАЙЛ \"-\": XML в\n"
                      "стандартный вывод, строки журнала - в стандартный поток ошибок.\n"
                      "\n") +
           QString::fromUtf8(kTablesHelp)},
      {QStringLiteral("import"),
       QStringLiteral("Использование: shelvix-cli import ФАЙЛ [--tables N] [--keep | --replace]\n"
                      "\n"
                      "Добавляет справочники из XML-файла ФАЙЛ в базу данных. Строки журнала\n"
                      "выводятся.\n"
                      "\n") +
           QString::fromUtf8(kTablesHelp) +
           QStringLiteral("  --keep       запись базы, отличная от записи файла, остаётся\n"
                          "  --replace    запись базы, отличная от записи файла, заменяется\n"
                          "               (без обоих решает настройка ImpOverMode: 0 оставлять,\n"
                          "               1 заменять, 2 спрашивать - здесь оставлять)\n")},
      {QStringLiteral("stats"), QStringLiteral("Использование: shelvix-cli stats\n"
                                               "\n"
                                               "Выводит версию базы данных и число записей её таблиц.\n")},
      {QStringLiteral("undo"),
       QStringLiteral("Использование: shelvix-cli undo [ОБРАБОТКА]\n"
                      "\n"
                      "Отменяет последнюю обработку (или названную, если она последняя из\n"
                      "сохранённых - папки в UNDO/ рядом с программой): записанные ею файлы\n"
                      "удаляются, если они не менялись после неё, перемещённые и удалённые\n"
                      "входные файлы и архивы возвращаются на свои места. Файл, изменённый после\n"
                      "обработки, и место, занятое другим файлом, остаются и называются в журнале.\n"
                      "Изменения справочника не отменяются. Сколько обработок хранится для отмены,\n"
                      "задаёт настройка KeepRuns (по умолчанию 1; 0 - входные файлы удаляются\n"
                      "насовсем, отменить нельзя).\n")},
      {QStringLiteral("index"),
       QStringLiteral("Использование: shelvix-cli index ПАПКА\n"
                      "\n"
                      "Вносит в индекс книг (таблица BOOKINDEX базы данных справочника) каждую книгу\n"
                      "FB2 в ПАПКЕ и её подпапках, в том числе в архивах ZIP, RAR и 7z: где она лежит,\n"
                      "id, отпечаток текста и автор, название и серия. Книги не меняются. Файл, размер\n"
                      "и время которого не изменились с прошлого раза, заново не читается; книги, которых\n"
                      "больше нет, из индекса убираются. Книги, которые не читаются, называются в\n"
                      "стандартном потоке ошибок (код 5).\n")},
      {QStringLiteral("duplicates"),
       QStringLiteral("Использование: shelvix-cli duplicates [ПАПКА] [--json]\n"
                      "\n"
                      "Выводит группы дубликатов среди книг индекса (только в ПАПКЕ, если она указана):\n"
                      "книги с одинаковым текстом, затем с одинаковым id, затем с одинаковыми\n"
                      "автором, названием и серией (возможные дубликаты: другое издание или перевод).\n"
                      "Книга, которой больше нет, убирается из индекса, изменившаяся читается снова.\n"
                      "\n"
                      "  --json   массив групп JSON: {\"kind\": \"text\" | \"id\" | \"key\",\n"
                      "           \"files\": [пути книг]}\n")},
      {QStringLiteral("library-export"),
       QStringLiteral("Использование: shelvix-cli library-export --from ПАПКА --to БИБЛИОТЕКА [--name ИМЯ]\n"
                      "                                          [--books-per-archive N]\n"
                      "\n"
                      "Выгружает библиотеку для программ, которые читают коллекции FB2 по каталогу INPX:\n"
                      "каждая книга из ПАПКИ (отдельным файлом или в архиве ZIP, RAR, 7z), которая\n"
                      "проходит проверку по схеме FictionBook, упаковывается без изменений в архивы\n"
                      "fb2-<первый номер>-<последний номер>.zip в папке БИБЛИОТЕКА, рядом пишется\n"
                      "каталог <ИМЯ>.inpx и файл состояния shelvix-library.state. Повторная выгрузка\n"
                      "добавляет только новые книги в новые архивы; книги, которых больше нет в ПАПКЕ,\n"
                      "отмечаются в каталоге удалёнными. Книги, не прошедшие проверку, пропускаются и\n"
                      "называются. В ПАПКЕ ничего не меняется.\n"
                      "\n"
                      "  --from ПАПКА              папка с книгами (обязательно)\n"
                      "  --to БИБЛИОТЕКА           папка библиотеки (обязательно; создаётся, если её нет;\n"
                      "                            не внутри ПАПКИ и не содержит её)\n"
                      "  --name ИМЯ                название коллекции (по умолчанию - прежнее, при первой\n"
                      "                            выгрузке - имя папки библиотеки)\n"
                      "  --books-per-archive N     книг в одном архиве, от 1 до 100000 (по умолчанию 1000)\n"
                      "\n"
                      "Коды завершения: 0 каталог записан или не изменился; 3 выгрузка не началась\n"
                      "(нет папки, папки лежат одна в другой, нет схемы, в папке библиотеки чужой\n"
                      "каталог); 6 запись не удалась (прежний каталог остался как был); 7 каталог\n"
                      "записан, но книги пропущены; 128 + номер сигнала - выгрузку остановил сигнал\n"
                      "(прежний каталог остался как был).\n")},
      {QStringLiteral("clean-empty-dirs"),
       QStringLiteral("Использование: shelvix-cli clean-empty-dirs ПАПКА\n"
                      "\n"
                      "Удаляет все папки внутри ПАПКИ, в которых нет ни одного файла, на любой\n"
                      "глубине. Сама ПАПКА остаётся; символические ссылки не проходятся и считаются\n"
                      "файлами; папка программы не трогается. Выводит число удалённых папок.\n")},
  };
  return help;
}

// Encodes the line as UTF-8, adds a newline and flushes at once, so lines written to stdout and
// stderr keep their order when both reach the same terminal.
void PrintTo(FILE* stream, const QString& line) {
  std::fputs(line.toUtf8().constData(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}
void PrintOut(const QString& line) { PrintTo(stdout, line); }
void PrintErr(const QString& line) { PrintTo(stderr, line); }

// Resolves a relative path against the working directory at parse time, so every path handed to
// the core or exporter is absolute.
QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// A wrong command line: one line on standard error.
void PrintUsageError(const QString& error) {
  // Every usage error is printed this way, and its caller then returns kExitUsage (64).
  std::fprintf(stderr, "shelvix-cli: %s; см. shelvix-cli --help\n", qPrintable(error));
}

// What the parser refused, in Russian: an unknown option, or an option without its value
// (the parser's own texts are English).
QString ParseErrorText(const QCommandLineParser& parser) {
  // The parser reports unknown names without dashes. A one-letter name gets one dash back and a
  // longer name gets two, so "x" becomes "-x" and "foo" becomes "--foo".
  if (!parser.unknownOptionNames().isEmpty())
    return QStringLiteral("неизвестный параметр ") +
           (parser.unknownOptionNames().constFirst().size() > 1 ? QStringLiteral("--") : QStringLiteral("-")) +
           parser.unknownOptionNames().constFirst();
  // Any other parse failure is reported as an option given without its value.
  return QStringLiteral("у параметра нет значения");
}

// Where a command's log lines go.
enum class TLogOutput { None, StandardOutput, StandardError };

// Commands override single fields with designated initializers, such as {.database = false} for
// search. Fields they leave alone keep these defaults.
struct TCoreOptions {
  TLogOutput log = TLogOutput::StandardOutput;
  bool database = true;      // connect the reference database at start-up
  bool keepProfile = false;  // the settings file of --settings is input: never rewritten
};

// Starts the core in the program folder (start-up with the given command line, so the
// database is connected), does the work and closes.
int WithCore(const QStringList& arguments, const TCoreOptions& options, const std::function<int(TShelvixCore&)>& work) {
  // Fails with kExitStartup before the core is built or the database is touched when another
  // instance holds this program folder.
  const QString folder = ProgramFolder();
  TInstanceLock lock(folder);
  if (!lock.Acquire()) {
    std::fprintf(stderr, "%s\n", qPrintable(lock.Message()));
    return kExitStartup;
  }
  // Declared before the core, so it outlives it: locals are destroyed in reverse order, and the
  // core goes first.
  const TProgramFirebirdLockDir engineFolder(folder);

  // The interface gets the address of corePtr, not the core, because the core needs the interface
  // in its constructor. corePtr is null until then, and ProcessMessages checks for that before
  // forwarding a stop.
  TShelvixCore* corePtr = nullptr;
  cli::TCliInterface ui(&corePtr);
  TShelvixCore core(folder, ui);
  corePtr = &core;
  if (options.log != TLogOutput::None) {
    std::FILE* stream = options.log == TLogOutput::StandardOutput ? stdout : stderr;
    // Log lines pass through ui.PrintLine, so they erase and redraw the progress line instead of
    // breaking into it.
    core.Log().SetObserver([&ui, stream](const QString& line) { ui.PrintLine(stream, line); });
  }
  // Set before Startup so that start-up already follows them.
  core.ConnectDatabaseAtStartup = options.database;
  core.KeepSettingsProfile = options.keepProfile;

  // A failed Startup keeps this value, yet Close below still runs.
  int code = kExitStartup;
  if (core.Startup(arguments)) {
    // After start-up: the database engine installs its own SIGINT and SIGTERM handlers,
    // which shut its connections down; ours must be the ones that count.
    cli::TCliInterface::InstallStopSignals();
    try {
      // Any exception the work lets through ends here. ui.FinishProgress is then skipped, so no
      // newline closes a progress line left open.
      code = work(core);
      ui.FinishProgress();
    } catch (const std::exception& e) {
      // A failure of the database engine (a damaged file) or of the system under a
      // command that has no handling of its own ends it with its reason.
      std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Команда не выполнена: ") + QString::fromUtf8(e.what())));
      code = kExitNotDone;
    }
  }
  QString error;
  // Close runs on every path. Its failure changes only a successful code into kExitClose (4); any
  // earlier failure keeps its own code.
  if (!core.Close(&error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    if (code == kExitOk) return kExitClose;
  }
  return code;
}

// The exit status of a run: how it started and ended, as scripts tell runs apart.
int RunExitCode(TRunStart start) {
  // Only Completed goes on to the signal and skipped-book checks; every other start outcome maps
  // straight to its code.
  switch (start) {
    case TRunStart::Completed: break;
    case TRunStart::Failed: return kExitRunFailed;
    case TRunStart::EngineFailed: return kExitNotDone;
    case TRunStart::NotStarted: return kExitNotStarted;
  }
  // Stopped by a signal: the shell's convention. Books the run skipped (left where they
  // were, unread or unloadable): a code of its own, so that a script can tell.
  if (const int signo = cli::TCliInterface::LastStopSignal(); signo != 0) return 128 + signo;
  // Checked after the signal, so a run stopped by SIGINT (2) returns 130 even when it also skipped
  // books.
  if (RunState.BookCounts[size_t(TBookFate::Skipped)] > 0) return kExitLeftBooks;
  return kExitOk;
}

// Turns the options into the window program's switches /I=, /L= and /R. The run then starts
// through Startup like that program's batch mode.
int RunCommand(const QStringList& options) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("settings"), QString(), QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("log-dir"), QString(), QStringLiteral("DIR")});
  parser.addOption({QStringLiteral("dry-run"), QString()});
  parser.addOption({QStringLiteral("report"), QString(), QStringLiteral("FILE")});
  // QCommandLineParser treats the first element as the program name, so one is prepended. run
  // takes no positional arguments.
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options) || !parser.positionalArguments().isEmpty()) {
    // Names the first extra argument when there is one; otherwise gives the parser's own error.
    PrintUsageError(parser.positionalArguments().isEmpty()
                        ? ParseErrorText(parser)
                        : QStringLiteral("лишний аргумент ") + parser.positionalArguments().constFirst());
    return kExitUsage;
  }

  QStringList arguments;
  if (parser.isSet(QStringLiteral("settings")))
    arguments << QStringLiteral("/I=") + Absolute(parser.value(QStringLiteral("settings")));
  if (parser.isSet(QStringLiteral("log-dir")))
    arguments << QStringLiteral("/L=") + Absolute(parser.value(QStringLiteral("log-dir")));
  arguments << QStringLiteral("/R");

  const TRunKind kind = parser.isSet(QStringLiteral("dry-run")) ? TRunKind::Preview : TRunKind::Real;
  const QString report =
      parser.isSet(QStringLiteral("report")) ? Absolute(parser.value(QStringLiteral("report"))) : QString();
  // keepProfile stays true, so a file given with --settings is never rewritten. The log goes to
  // stdout and the database connects, as in the defaults.
  return WithCore(arguments, {.keepProfile = true}, [kind, report](TShelvixCore& core) -> int {
    // When --report is absent, the path is an empty string.
    core.SetReportFile(report);
    const int code = RunExitCode(core.StartRun(kind));
    // A report asked for and not written whole fails like a log that could not be saved.
    const bool completed = code == kExitOk || code == kExitLeftBooks;
    // A report failure turns only a finished run (0 or 7) into kExitClose. A failed or stopped run
    // keeps its own code.
    return completed && !core.ReportFailure().isEmpty() ? kExitClose : code;
  });
}

// The command line of export and import: FILE, --tables and the import's modes.
struct TRefDataOptions {
  QString file;
  bool toStandardOutput = false;  // export's FILE "-"
  int tables = kAllRefTables;
  int overMode = -1;  // -1: the setting ImpOverMode
};

// Checks run in order: parsing, then exactly one FILE, then --keep with --replace, then --tables.
// Only the first error found is printed, and false is returned.
bool ParseRefDataOptions(const QStringList& options, bool isImport, TRefDataOptions& out) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("tables"), QString(), QStringLiteral("N")});
  if (isImport) {
    parser.addOption({QStringLiteral("keep"), QString()});
    parser.addOption({QStringLiteral("replace"), QString()});
  }
  QString error;
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options)) error = ParseErrorText(parser);
  else if (parser.positionalArguments().size() != 1) error = QStringLiteral("нужен один ФАЙЛ");
  else if (isImport && parser.isSet(QStringLiteral("keep")) && parser.isSet(QStringLiteral("replace")))
    error = QStringLiteral("--keep и --replace исключают друг друга");
  if (error.isEmpty() && parser.isSet(QStringLiteral("tables"))) {
    bool ok = false;
    out.tables = parser.value(QStringLiteral("tables")).toInt(&ok);
    // toInt sets ok to false for text that is not a number. "abc", "0" and "64" are all refused.
    if (!ok || out.tables < 1 || out.tables > kAllRefTables) error = QStringLiteral("--tables: нужно число от 1 до 63");
  }
  if (!error.isEmpty()) {
    PrintUsageError(error);
    return false;
  }
  // "-" means standard output only for export. For import, "-" is resolved like any other name, as
  // a file called "-" in the working directory.
  out.toStandardOutput = !isImport && parser.positionalArguments().constFirst() == QLatin1String("-");
  // Set even for export to "-", whose standard-output path does not read it.
  out.file = Absolute(parser.positionalArguments().constFirst());
  // Without --keep or --replace, overMode stays -1, and ImportCommand falls back to the
  // ImpOverMode setting.
  if (isImport && parser.isSet(QStringLiteral("keep"))) out.overMode = 0;
  if (isImport && parser.isSet(QStringLiteral("replace"))) out.overMode = 1;
  return true;
}

// Copies a file to standard output; false (and a line on standard error) when it cannot be
// read or the output refuses it (a closed pipe, a full disk).
bool CopyToStandardOutput(const QString& path) {
  QFile in(path);
  errno = 0;  // the system's reason of a failure, said in Russian
  if (!in.open(QIODevice::ReadOnly)) {
    PrintErr(QStringLiteral("Не могу прочитать ") + path + QStringLiteral(": ") + FileErrorText(in));
    return false;
  }
  while (!in.atEnd()) {
    errno = 0;
    // Copies in blocks of 1 << 16 = 65536 bytes. An empty block together with a file error counts
    // as a read failure.
    const QByteArray block = in.read(1 << 16);
    if (block.isEmpty() && in.error() != QFileDevice::NoError) {
      PrintErr(QStringLiteral("Не могу прочитать ") + path + QStringLiteral(": ") + FileErrorText(in));
      return false;
    }
    // A short write, such as a closed pipe or a full disk, stops the copy and returns false.
    if (std::fwrite(block.constData(), 1, size_t(block.size()), stdout) != size_t(block.size())) {
      PrintErr(QStringLiteral("Не могу записать в стандартный вывод"));
      return false;
    }
  }
  // Buffered output can fail only when flushed, so the flush result is checked separately.
  if (std::fflush(stdout) != 0) {
    PrintErr(QStringLiteral("Не могу записать в стандартный вывод"));
    return false;
  }
  return true;
}

// A usage error returns 64 before any core starts.
int ExportCommand(const QStringList& options) {
  TRefDataOptions o;
  if (!ParseRefDataOptions(options, false, o)) return kExitUsage;
  if (!o.toStandardOutput)
    return WithCore({}, {}, [&](TShelvixCore& core) {
      return RunRefExport(core.DataModule(), core.UI(), o.file, o.tables) ? kExitOk : kExitNotDone;
    });
  // "-": the XML on standard output, the log lines on standard error. The export is
  // written into the program's scratch folder first, so that a failed one prints nothing.
  return WithCore({}, {.log = TLogOutput::StandardError}, [&](TShelvixCore& core) {
    // Creates the scratch folder if it is missing, before the export writes into it.
    QDir().mkpath(core.TempDir());
    const QString file = core.TempDir() + QStringLiteral("export-to-standard-output.xml");
    const bool exported = RunRefExport(core.DataModule(), core.UI(), file, o.tables);
    const bool printed = exported && CopyToStandardOutput(file);
    // Removed whatever happened, so no temporary file is left behind after a failed export or
    // copy.
    QFile::remove(file);
    return printed ? kExitOk : kExitNotDone;
  });
}

int ImportCommand(const QStringList& options) {
  TRefDataOptions o;
  if (!ParseRefDataOptions(options, true, o)) return kExitUsage;
  return WithCore({}, {}, [&](TShelvixCore& core) {
    // An explicit --keep (0) or --replace (1) wins over the ImpOverMode setting.
    const int mode = o.overMode >= 0 ? o.overMode : MySettings.ImpOverMode;
    return RunRefImport(core.DataModule(), core.UI(), o.file, o.tables, mode) ? kExitOk : kExitNotDone;
  });
}

// Takes at most one name, which must not start with '-'. --help and -h never get here, because
// main answers them first.
int UndoCommand(const QStringList& options) {
  if (options.size() > 1 || (!options.isEmpty() && options.first().startsWith(QLatin1Char('-')))) {
    PrintUsageError(options.size() > 1 ? QStringLiteral("лишний аргумент ") + options[1]
                                       : QStringLiteral("неизвестный параметр ") + options.first());
    return kExitUsage;
  }
  const QString run = options.isEmpty() ? QString() : options.first();
  // When no name is given, UndoRun receives an empty string.
  return WithCore({}, {}, [&run](TShelvixCore& core) { return core.UndoRun(run) ? kExitOk : kExitNotDone; });
}

int StatsCommand(const QStringList& options) {
  if (!options.isEmpty()) {
    PrintUsageError(QStringLiteral("у stats нет параметров"));
    return kExitUsage;
  }
  // Logging is off, so stdout holds only the statistics lines.
  return WithCore({}, {.log = TLogOutput::None}, [](TShelvixCore& core) {
    QStringList lines;
    // Caught here to give a message of its own. Without this catch, WithCore's handler would print
    // the generic "Команда не выполнена"; both paths return kExitNotDone.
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

// Everything is checked before the core starts, so a bad settings file ends with kExitNotStarted
// without taking the instance lock or touching the database.
int SearchCommand(const QStringList& options) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("settings"), QString(), QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("log-dir"), QString(), QStringLiteral("DIR")});
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options) || !parser.positionalArguments().isEmpty() ||
      !parser.isSet(QStringLiteral("settings"))) {
    // The message follows this order: a parser error, then an extra argument, then a missing
    // --settings.
    PrintUsageError(!parser.errorText().isEmpty() ? ParseErrorText(parser)
                    : !parser.positionalArguments().isEmpty()
                        ? QStringLiteral("лишний аргумент ") + parser.positionalArguments().constFirst()
                        : QStringLiteral("search: нужен --settings ФАЙЛ"));
    return kExitUsage;
  }
  const QString file = Absolute(parser.value(QStringLiteral("settings")));
  if (!QFileInfo(file).isFile()) {
    std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Нет файла настроек поиска ") + file));
    return kExitNotStarted;
  }
  TMySearchSettings search;
  // Read into a local object, which GoCond receives below.
  ReadSearchFile(file, search);
  // Trimmed and normalised before IsDirSet checks them.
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
  // The reference database is not connected for a search. Log lines go to stdout.
  return WithCore(arguments, {.database = false}, [&](TShelvixCore& core) {
    ApplyShownCorrections(MySettings);
    // A search that does not start returns 3. One that starts but reports a failure returns 6.
    if (!core.GoCond(search)) return kExitNotStarted;
    return core.RunFailure().isEmpty() ? kExitOk : kExitRunFailed;
  });
}

int IndexCommand(const QStringList& options) {
  // Takes exactly one folder. A leading '-' marks an option, and index has no options.
  if (options.size() != 1 || options.first().startsWith(QLatin1Char('-'))) {
    // More than one argument names the second one, none asks for the folder, and otherwise the
    // option is named.
    PrintUsageError(options.size() > 1 ? QStringLiteral("лишний аргумент ") + options[1]
                    : options.isEmpty() ? QStringLiteral("index: нужна ПАПКА")
                                        : QStringLiteral("неизвестный параметр ") + options.first());
    return kExitUsage;
  }
  const QString folder = Absolute(options.first());
  if (!QFileInfo(folder).isDir()) {
    std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Нет папки ") + folder));
    return kExitNotStarted;
  }
  // Log lines go to stderr, so stdout gets only the summary line.
  return WithCore({}, {.log = TLogOutput::StandardError}, [&folder](TShelvixCore& core) -> int {
    // Works on the core's database connection, which start-up opens because database defaults to
    // true.
    TBookIndex index(core.DataModule().pFIBDatabase1);
    TCollectionIndexer indexer(index, core.TempDir());
    cli::TTerminalProgress progress;
    // Total 0 makes the line read "N книг", since the file count is not known ahead. Each progress
    // call also polls the stop flag, so Ctrl+C takes effect at the next call.
    indexer.SetProgress([&progress, &indexer](const QString&, int files) {
      progress.Show(files, 0);
      if (cli::TCliInterface::StopSignalled()) indexer.RequestStop();
    });
    // Problem lines go through the same progress object, so they do not break into its line.
    indexer.SetProblem([&progress](const QString& line) { progress.PrintLine(stderr, line); });
    const TIndexSummary done = indexer.Index(folder);
    progress.Finish();
    PrintOut(IndexSummaryText(done));
    // Checked before the failure count, so a stopped index returns 128 + signal number even when
    // some books failed.
    if (cli::TCliInterface::StopSignalled()) return 128 + cli::TCliInterface::LastStopSignal();
    return done.Failed > 0 ? kExitNotDone : kExitOk;
  });
}

int DuplicatesCommand(const QStringList& options) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("json"), QString()});
  // Accepts at most one folder and the --json flag.
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options) || parser.positionalArguments().size() > 1) {
    PrintUsageError(!parser.errorText().isEmpty()
                        ? ParseErrorText(parser)
                        : QStringLiteral("лишний аргумент ") + parser.positionalArguments().at(1));
    return kExitUsage;
  }
  // With no folder, the report covers the whole index.
  const QString folder = parser.positionalArguments().isEmpty() ? QString() : Absolute(parser.positionalArguments()[0]);
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Нет папки ") + folder));
    return kExitNotStarted;
  }
  const bool json = parser.isSet(QStringLiteral("json"));
  return WithCore({}, {.log = TLogOutput::StandardError}, [&](TShelvixCore& core) {
    TBookIndex index(core.DataModule().pFIBDatabase1);
    const TDuplicateReport report = FindDuplicates(index, folder);
    if (json) {
      // In JSON mode, index corrections go to stderr, so stdout carries the JSON alone.
      for (const QString& line : report.Corrections) PrintErr(QStringLiteral("Индекс: ") + line);
      // DuplicateReportJson is written out as bytes, while the text report is a QString encoded to
      // UTF-8 here.
      std::fputs(DuplicateReportJson(report).constData(), stdout);
    } else {
      std::fputs(DuplicateReportText(report).toUtf8().constData(), stdout);
    }
    std::fflush(stdout);
    return kExitOk;
  });
}

// Runs without the core, so there is no instance lock, no database and no start-up; the signal
// handlers are installed here instead.
int CleanEmptyDirsCommand(const QStringList& options) {
  if (options.size() != 1 || options.first().startsWith(QLatin1Char('-'))) {
    PrintUsageError(QStringLiteral("clean-empty-dirs: нужна одна ПАПКА"));
    return kExitUsage;
  }
  TEmptyDirCleaner cleaner(ProgramFolder());
  bool problems = false;
  // A problem does not stop the cleaning. It only makes the exit code 5, and the count is still
  // printed.
  cleaner.onProblem = [&problems](const QString& text) {
    problems = true;
    std::fprintf(stderr, "%s\n", qPrintable(text));
  };
  cli::TCliInterface::InstallStopSignals();
  // The cleaner polls this callback, so Ctrl+C is noticed between its steps.
  cleaner.stopRequested = [] { return cli::TCliInterface::StopSignalled(); };
  cleaner.DeleteEmptyDirs(Absolute(options.first()));
  PrintOut(EmptyDirsResultText(cleaner.Stopped(), cleaner.DeletedCount()));
  // A stop by signal gets no code of its own here: the result is 0 or 5, by problems alone.
  return problems ? kExitNotDone : kExitOk;
}

// Runs without the core: no instance lock and no database.
int LibraryExportCommand(const QStringList& options) {
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("from"), QString(), QStringLiteral("DIR")});
  parser.addOption({QStringLiteral("to"), QString(), QStringLiteral("DIR")});
  parser.addOption({QStringLiteral("name"), QString(), QStringLiteral("NAME")});
  parser.addOption({QStringLiteral("books-per-archive"), QString(), QStringLiteral("N")});
  QString error;
  // Checks run in order: parsing, then an extra argument, then a missing --from or --to, then
  // --books-per-archive. Only the first error is printed.
  if (!parser.parse(QStringList{QStringLiteral("shelvix-cli")} + options)) error = ParseErrorText(parser);
  else if (!parser.positionalArguments().isEmpty())
    error = QStringLiteral("лишний аргумент ") + parser.positionalArguments().constFirst();
  else if (!parser.isSet(QStringLiteral("from")) || !parser.isSet(QStringLiteral("to")))
    error = QStringLiteral("library-export: нужны --from ПАПКА и --to БИБЛИОТЕКА");
  TLibraryExportOptions o;
  if (error.isEmpty() && parser.isSet(QStringLiteral("books-per-archive"))) {
    bool ok = false;
    o.BooksPerArchive = parser.value(QStringLiteral("books-per-archive")).toInt(&ok);
    // Text that is not a number, or a value outside 1..100000 such as "0", is refused.
    if (!ok || o.BooksPerArchive < 1 || o.BooksPerArchive > 100000)
      error = QStringLiteral("--books-per-archive: нужно число от 1 до 100000");
  }
  if (!error.isEmpty()) {
    PrintUsageError(error);
    return kExitUsage;
  }
  o.SourceDir = Absolute(parser.value(QStringLiteral("from")));
  o.LibraryDir = Absolute(parser.value(QStringLiteral("to")));
  o.Name = parser.value(QStringLiteral("name"));
  // The schema file is always taken from the program folder.
  o.SchemaFile = ProgramFolder() + QStringLiteral("FictionBook.xsd");

  TLibraryExport exporter(o);
  cli::TTerminalProgress progress;
  // Error lines go to stderr and all others to stdout, both through the progress object so the
  // progress line stays intact.
  exporter.SetLineHook([&progress](TMessageKind kind, const QString& line) {
    progress.PrintLine(kind == TMessageKind::Error ? stderr : stdout, line);
  });
  exporter.SetProgressHook([&progress](int done, int total) { progress.Show(done, total); });
  cli::TCliInterface::InstallStopSignals();
  // Handlers are installed before Run, so Ctrl+C during the export reaches this polled callback.
  exporter.SetStopRequest([] { return cli::TCliInterface::StopSignalled(); });
  const TLibraryExportOutcome outcome = exporter.Run();
  progress.Finish();
  switch (outcome) {
    // Finished with skipped books gives 7. Without skips it gives 0.
    case TLibraryExportOutcome::Done: return exporter.Counts().Skipped > 0 ? kExitLeftBooks : kExitOk;
    case TLibraryExportOutcome::NotStarted: return kExitNotStarted;
    case TLibraryExportOutcome::Failed: return kExitRunFailed;
    case TLibraryExportOutcome::Stopped: break;
  }
  const int signo = cli::TCliInterface::LastStopSignal();
  // A stop with a recorded signal gives 128 + its number, so SIGTERM (15) gives 143. A stop
  // without one gives kExitRunFailed.
  return signo != 0 ? 128 + signo : kExitRunFailed;
}

}  // namespace

// Checks in order: no arguments gives 64. --help, -h, help or --version count only as the first
// argument. Then the command is looked up, and then its own help is checked for.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Shelvix"));
  EnsureUtf8Locale();

  // Drops the program name, so the command is args[0].
  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) {
    PrintUsageError(QStringLiteral("не указана команда"));
    return kExitUsage;
  }
  if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
      args.first() == QLatin1String("help")) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (args.first() == QLatin1String("--version")) {
    // SHELVIX_VERSION_TEXT is joined to the literals at compile time, so it has to expand to a
    // string literal.
    std::fputs("shelvix-cli " SHELVIX_VERSION_TEXT "\n", stdout);
    return kExitOk;
  }
  const QString command = args.takeFirst();
  // Each handler receives the arguments after the command name and returns the process exit code.
  static const std::map<QString, int (*)(const QStringList&)> kCommands = {
      {QStringLiteral("run"), RunCommand},       {QStringLiteral("export"), ExportCommand},
      {QStringLiteral("import"), ImportCommand}, {QStringLiteral("stats"), StatsCommand},
      {QStringLiteral("search"), SearchCommand}, {QStringLiteral("clean-empty-dirs"), CleanEmptyDirsCommand},
      {QStringLiteral("undo"), UndoCommand},     {QStringLiteral("index"), IndexCommand},
      {QStringLiteral("duplicates"), DuplicatesCommand},
      {QStringLiteral("library-export"), LibraryExportCommand},
  };
  const auto it = kCommands.find(command);
  if (it == kCommands.end()) {
    PrintUsageError(QStringLiteral("неизвестная команда ") + command);
    return kExitUsage;
  }
  // Any remaining argument equal to --help or -h, wherever it stands, prints the command's help in
  // place of running it.
  if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
    std::fputs(CommandHelp().at(command).toUtf8().constData(), stdout);
    return kExitOk;
  }
  return it->second(args);
}
