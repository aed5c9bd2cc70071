// Start-up, command line, directory checks, counting and walking, stop, close.

#include "ImmutableFolder.h"
#include "ScriptedInterface.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "base/IniFile.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "run/ShelvixCore.h"
#include "text/TextWords.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// A program folder and an input tree: 5 files in all, 2 of them in subfolders.
struct TFixture {
  // The whole tree lives under this temporary folder, so each fixture starts from nothing and
  // leaves nothing behind once it is destroyed.
  QTemporaryDir root;
  QString prog, in;
  // Declared before core, so it is built before core is given it and is destroyed after core.
  TScriptedInterface ui;
  std::unique_ptr<TShelvixCore> core;

  // MySettings and RunState are globals shared by every test in the process. Resetting them here
  // keeps one test's settings or counters from reaching the next, such as DoCheckGenres being
  // switched off by a start-up without data files.
  TFixture() {
    MySettings = TMySettings{};
    RunState = TRunState{};
    prog = root.path() + "/prog/";
    in = root.path() + "/in/";
    QDir().mkpath(prog);
    PrepareProgramFolder(prog);
    for (const char* d : {"out", "invalid", "warn", "trash", "backup", "other"}) QDir().mkpath(root.path() + "/" + d);
    // The five inputs: three at the top (a.txt, picture.jpg, book.fb2) and two below sub/. Only
    // book.fb2 and sub/b.fb2 are books, so a full walk meets 5 files and 2 books. Without
    // subfolders it meets 3 files and 1 book.
    WriteFile(in + "a.txt", "text");
    WriteFile(in + "picture.jpg", "\xff\xd8");
    WriteFile(in + "book.fb2", PlainBook());
    WriteFile(in + "sub/b.fb2", PlainBook());
    WriteFile(in + "sub/deeper/c.doc", "doc");
    // The core is made last, once the program folder and the inputs exist.
    core = std::make_unique<TShelvixCore>(prog, ui);
  }

  // A profile with every run folder set; extra lines are added to section COMMON.
  QString WriteProfile(const QString& name, const QString& extra = QString()) {
    const QString r = root.path();
    // DoValidation=0 is the default here, so runs do not need FictionBook.xsd. The extra lines
    // follow the fixed keys, so an extra key that repeats one of them appears twice in the file.
    // Tests that change a fixed key rewrite it through TIniFile instead.
    WriteFile(prog + name, QString("[COMMON]\nInDir=%1/in/\nOutDir=%1/out/\nOutDirNotValid=%1/invalid/\n"
                                   "OutDirWarning=%1/warn/\nOutDirTrash=%1/trash/\nDoValidation=0\n%2\n")
                               .arg(r, extra)
                               .toUtf8());
    return prog + name;
  }

  // Reads the log held in memory, not the log file.
  QStringList LogLines() const { return core->Log().Lines(); }
  bool LogHas(const QString& line) const { return LogLines().contains(line); }
};

}  // namespace

class TestRunDriver : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void startupCreatesFoldersAndNamesLog() {
    TFixture f;
    // A leftover below TEMP shows that start-up empties the program's scratch folder.
    WriteFile(f.prog + "TEMP/old/leftover.txt", "x");
    QVERIFY(f.core->Startup({}));
    for (const char* d : {"TEMP/ZIP", "LOGS"}) QVERIFY2(QFileInfo(f.prog + d).isDir(), d);
    QVERIFY(!QFileInfo::exists(f.prog + "TEMP/old"));
    // Without /L and without packet mode, the log gets the fixed name LogShelvix_last.txt in LOGS.
    QCOMPARE(f.core->Log().LogFilePath(), f.prog + "LOGS/LogShelvix_last.txt");
    QVERIFY(f.LogLines().first().endsWith(" Старт программы"));
    // Each logged block ends with an empty line.
    QCOMPARE(f.LogLines().last(), QString());
    // Data files of later subsystems are missing here: said so, their options switched off.
    QVERIFY(f.ui.messages.contains("Не могу найти файл " + f.prog + "genres.rus.txt"));
    QVERIFY(!MySettings.DoCheckGenres);
    QVERIFY(
        f.ui.messages.contains("Не могу найти " + f.prog + "LM/LangTable.txt! Определение языка будет заблокировано!"));
    QCOMPARE(MySettings.LangDetectMode, 0);
    // The program goes on without them: warnings, not errors.
    QCOMPARE(f.ui.messageKinds, QList<TMessageKind>(f.ui.messages.size(), TMessageKind::Warning));
    QCOMPARE(GetWordSeparators(), WordDelimiters.toString());
  }

  void commandLineSettingsFile_data() {
    QTest::addColumn<QString>("argument");
    // The same key in three spellings. @PROG@ is replaced with the program folder before the
    // argument is passed.
    QTest::newRow("lower case, relative") << "/i=profile.ini";
    QTest::newRow("quoted") << "/I=\"profile.ini\"";
    QTest::newRow("absolute") << "/I=@PROG@profile.ini";
  }
  void commandLineSettingsFile() {
    QFETCH(QString, argument);
    TFixture f;
    const QString profile = f.WriteProfile("profile.ini", "BadNameMode=1");
    QVERIFY(f.core->Startup({argument.replace("@PROG@", f.prog)}));
    QCOMPARE(MySettings.BadNameMode, 1);
    // A relative name resolves against the program folder: "/i=profile.ini" gives prog +
    // "profile.ini".
    QCOMPARE(f.core->CurSettingsFileName(), profile);
    QVERIFY(f.LogHas("Использован файл настроек " + profile));
  }

  void commandLineFailuresEndStartup_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("message");
    // The relative name shows in the message already resolved against the program folder, as
    // @PROG@ marks.
    QTest::newRow("missing settings file") << "/I=nothere.ini"
                                           << "ini-файл \"@PROG@nothere.ini\" не найден!";
    QTest::newRow("missing log folder") << "/L=/nonexistent/logs"
                                        << "Путь к журналам \"/nonexistent/logs/\" не найден!";
  }
  void commandLineFailuresEndStartup() {
    QFETCH(QString, argument);
    QFETCH(QString, message);
    TFixture f;
    // /R is passed so the failure happens in packet mode.
    QVERIFY(!f.core->Startup({argument, "/R"}));
    QCOMPARE(f.ui.messages.last(), message.replace("@PROG@", f.prog));
    QCOMPARE(f.ui.messageKinds.last(), TMessageKind::Error);
    // The close sequence still runs; a profile that was not found is not written.
    QVERIFY(f.core->Close());
    // CurSettings.ini is written after a failed log-folder argument, but not after a missing
    // profile. For "/I=nothere.ini" the expected value is false.
    QCOMPARE(QFileInfo::exists(f.prog + "CurSettings.ini"), !argument.startsWith("/I="));
    // The log still reaches its default file even though start-up failed.
    QVERIFY(QFileInfo::exists(f.prog + "LOGS/LogShelvix_last.txt"));
  }

  void logFolderFromCommandLineAndPacketName() {
    TFixture f;
    const QString logs = f.root.path() + "/mylogs";
    QDir().mkpath(logs);
    // Lower-case keys are accepted. /r turns on packet mode, and that gives the log a time-stamped
    // name.
    QVERIFY(f.core->Startup({"/l=" + logs, "/r"}));
    QVERIFY(f.core->IsPacketMode());
    // The trailing slash is added to the given folder.
    QCOMPARE(f.core->Log().LogDir(), logs + "/");
    // Eight digits, an underscore and six digits, such as LogShelvix_20240101_120000.txt in form.
    QVERIFY(QRegularExpression("^LogShelvix_\\d{8}_\\d{6}\\.txt$").match(f.core->Log().LogFileName()).hasMatch());
  }

  void directoryChecks_data() {
    QTest::addColumn<QString>("extra");
    // The settings tab and the control the error is reported against. For example, backup is on
    // tab 1 and other languages on tab 3.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("message");
    QTest::newRow("input unset") << "InDir=/" << 0 << "edtDirFrom"
                                 << "Не указана или не существует директория для обработки";
    QTest::newRow("input missing") << "InDir=/nonexistent/" << 0 << "edtDirFrom"
                                   << "Не указана или не существует директория для обработки";
    QTest::newRow("output") << "OutDir=" << 0 << "edtPthToValid"
                            << "Не указана или не существует директория для выходных fb2 файлов";
    // Rows that need an option switched on set it in the same text, because these folders are
    // checked only when their option is on.
    QTest::newRow("invalid") << "DoValidation=1\nOutDirNotValid=/" << 0 << "edtPthToNonValid"
                             << "Не указана или не существует директория для невалидных fb2 файлов";
    QTest::newRow("warning") << "OutDirWarning=/" << 0 << "edtPthToWarn"
                             << "Не указана или не существует директория для подозрительных fb2 файлов";
    QTest::newRow("trash") << "OutDirTrash=/" << 0 << "edtPthToTrash"
                           << "Не указана или не существует директория - корзина";
    QTest::newRow("backup") << "DoBackup=1\nBackupDir=/" << 1 << "edtBackupPath"
                            << "Не указана или не существует директория для бекапа измененных fb2 файлов";
    // A mask of spaces only counts as no mask.
    QTest::newRow("mask") << "DoRename=1\nRenameMask=\"   \"" << 1 << "edtOutputRenameMask"
                          << "Не указана маска переименования fb2 файлов";
    QTest::newRow("other langs") << "DoProcessFilesForLangs=1\nPathForOtherLangsFiles=/" << 3 << "edtPthOtherLangs"
                                 << "Не указана или не существует директория для книг на необрабатываемых языках";
  }
  void directoryChecks() {
    QFETCH(QString, extra);
    QFETCH(int, tab);
    QFETCH(QString, control);
    QFETCH(QString, message);
    TFixture f;
    // The profile's own keys are replaced, so each key is given once.
    f.WriteProfile("p.ini");
    TIniFile ini(f.prog + "p.ini");
    // Each line is split at its first '='. The value goes through ParseValue, not stored raw,
    // because the mask row gives a quoted value.
    for (const QString& kv : extra.split('\n')) {
      const qsizetype eq = kv.indexOf('=');
      ini.SetValue("COMMON", kv.left(eq), TIniFile::ParseValue(kv.mid(eq + 1)));
    }
    QVERIFY(ini.Save());
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QCOMPARE(f.core->StartRun(), TRunStart::NotStarted);
    // Exactly one error is reported, even though only one setting is wrong.
    QCOMPARE(f.ui.settingsErrors.size(), 1);
    QCOMPARE(int(f.ui.settingsErrors[0].tab), tab);
    QCOMPARE(f.ui.settingsErrors[0].control, control);
    QCOMPARE(f.ui.settingsErrors[0].message, message);
    // " fb2 из " appears only in the walk's headline, such as "Перемещение fb2 из … в …". Its
    // absence means no walk began.
    QVERIFY(!f.LogLines().join('\n').contains(" fb2 из "));
  }

  void runFoldersAroundScratchFoldersRefused_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("folder");  // @P@ program folder, @E@ editor scratch, @R@ root
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("message");
    // Folders in, at or around the program's scratch folders. For example, a trash at the root
    // contains prog/TEMP/ and is refused for containing it.
    QTest::newRow("output inside TEMP") << "OutDir"
                                        << "@P@TEMP/out/"
                                        << "edtPthToValid"
                                        << "находится внутри служебной директории программы @P@TEMP/";
    QTest::newRow("input inside TEMP") << "InDir"
                                       << "@P@TEMP/in/"
                                       << "edtDirFrom"
                                       << "находится внутри служебной директории программы @P@TEMP/";
    QTest::newRow("input inside editor scratch") << "InDir"
                                                 << "@E@in/"
                                                 << "edtDirFrom"
                                                 << "находится внутри служебной директории программы @E@";
    QTest::newRow("output is the program folder") << "OutDir"
                                                  << "@P@"
                                                  << "edtPthToValid"
                                                  << "- это директория программы";
    QTest::newRow("trash holds TEMP") << "OutDirTrash"
                                      << "@R@/"
                                      << "edtPthToTrash"
                                      << "содержит служебную директорию программы @P@TEMP/";
    QTest::newRow("backup is TEMP") << "BackupDir"
                                    << "@P@TEMP/"
                                    << "edtBackupPath"
                                    << "находится внутри служебной директории программы @P@TEMP/";
  }
  void runFoldersAroundScratchFoldersRefused() {
    QFETCH(QString, key);
    QFETCH(QString, folder);
    QFETCH(QString, control);
    QFETCH(QString, message);
    TFixture f;
    // Used on both the folder and the expected message, so both name the same paths.
    auto expand = [&](QString text) {
      return text.replace("@P@", f.prog).replace("@E@", f.core->EditorTmpDir()).replace("@R@", f.root.path());
    };
    folder = expand(folder);
    // A book of the person's in that folder must outlive start-up, the refused run and close.
    const QString book = folder + "mine.fb2";
    // Written before start-up. Unlike the leftover below TEMP that start-up removes in the
    // start-up test, this book must still exist after start-up.
    WriteFile(book, PlainBook());
    f.WriteProfile("p.ini");
    TIniFile ini(f.prog + "p.ini");
    ini.SetValue("COMMON", key, folder);
    // Backup is always on so the backup row is checked. Every other row gets an ordinary backup
    // folder, so only the folder under test is refused.
    ini.SetValue("COMMON", "DoBackup", "1");
    ini.SetValue("COMMON", "BackupDir", key == "BackupDir" ? folder : f.root.path() + "/backup/");
    QVERIFY(ini.Save());
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QVERIFY(QFileInfo::exists(book));
    QCOMPARE(f.core->StartRun(), TRunStart::NotStarted);
    QCOMPARE(f.ui.settingsErrors.size(), 1);
    QCOMPARE(f.ui.settingsErrors[0].control, control);
    QVERIFY2(f.ui.settingsErrors[0].message.contains(expand(message)), qPrintable(f.ui.settingsErrors[0].message));
    QVERIFY(!f.LogLines().join('\n').contains(" fb2 из "));
    QVERIFY(f.core->Close());
    QVERIFY(QFileInfo::exists(book));
    // All five inputs are still in place.
    QCOMPARE(FilesBelow(f.in).size(), 5);
  }

  // An output folder the run cannot write into, even as root: named once, logged, and
  // the run does not start, so no book meets it. A folder the run does not use does not
  // stop it.
  void unwritableOutputFolderRefused_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("blocker");  // "immutable" or "read-only mount"
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("control");  // empty: the run starts
    QTest::addColumn<QString>("message");  // @F@: the folder
    const QString noRights = "Нет прав на запись в директорию @F@";
    // Each row names the key to point at the blocked folder, and how that folder is blocked.
    QTest::newRow("output") << "OutDir"
                            << "immutable" << QString() << "edtPthToValid" << noRights;
    QTest::newRow("suspicious") << "OutDirWarning"
                                << "immutable" << QString() << "edtPthToWarn" << noRights;
    QTest::newRow("trash") << "OutDirTrash"
                           << "immutable" << QString() << "edtPthToTrash" << noRights;
    QTest::newRow("invalid, with the schema check") << "OutDirNotValid"
                                                    << "immutable"
                                                    << "DoValidation=1"
                                                    << "edtPthToNonValid" << noRights;
    QTest::newRow("other languages, when on") << "PathForOtherLangsFiles"
                                              << "immutable"
                                              << "DoProcessFilesForLangs=1"
                                              << "edtPthOtherLangs" << noRights;
    QTest::newRow("output on a read-only disk") << "OutDir"
                                                << "read-only mount" << QString() << "edtPthToValid"
                                                << "Директория @F@ находится на диске только для чтения";
    // These folders go unused with their option off, so a blocked one must not stop the run.
    QTest::newRow("invalid, without the schema check") << "OutDirNotValid"
                                                       << "immutable"
                                                       << "DoValidation=0" << QString() << QString();
    QTest::newRow("other languages, when off") << "PathForOtherLangsFiles"
                                               << "immutable"
                                               << "DoProcessFilesForLangs=0" << QString() << QString();
  }
  void unwritableOutputFolderRefused() {
    QFETCH(QString, key);
    QFETCH(QString, blocker);
    QFETCH(QString, extra);
    QFETCH(QString, control);
    QFETCH(QString, message);
    TFixture f;
    QString folder = f.root.path() + "/frozen/";
    QDir().mkpath(folder);
    // Held in optionals so that only the chosen blocker is built, and it lasts until the test
    // function returns.
    std::optional<TImmutableFolder> immutable;
    std::optional<TSmallFileSystem> disk;
    // Tests that cannot set the attribute, or cannot mount, are skipped rather than failed.
    if (blocker == "immutable" && !immutable.emplace(folder).IsSet())
      QSKIP("the immutable attribute cannot be set here");
    if (blocker == "read-only mount") {
      // A 64 KiB file system. Its mount path replaces the folder, so the message must name that
      // path.
      disk.emplace(64 * 1024);
      if (!disk->IsMounted() || !disk->MakeReadOnly()) QSKIP("a read-only file system cannot be mounted here");
      folder = disk->Path();
    }
    // The profile's own keys are replaced, so each key is given once.
    f.WriteProfile("p.ini");
    TIniFile ini(f.prog + "p.ini");
    ini.SetValue("COMMON", key, folder);
    // A single key=value line. Because eq must be greater than 0, an empty extra sets nothing.
    // Unlike directoryChecks, the value is stored as given.
    if (const qsizetype eq = extra.indexOf('='); eq > 0) ini.SetValue("COMMON", extra.left(eq), extra.mid(eq + 1));
    QVERIFY(ini.Save());
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    const TRunStart start = f.core->StartRun();
    // No expected control means the run must complete with no error reported.
    if (control.isEmpty()) {
      QCOMPARE(start, TRunStart::Completed);
      QVERIFY(f.ui.settingsErrors.isEmpty());
      return;
    }
    QCOMPARE(start, TRunStart::NotStarted);
    message.replace("@F@", folder);
    QCOMPARE(f.ui.settingsErrors.size(), 1);
    QCOMPARE(f.ui.settingsErrors[0].control, control);
    QCOMPARE(f.ui.settingsErrors[0].message, message);
    // The refusal is also logged with the "!! " prefix.
    QVERIFY(f.LogHas("!! " + message));
    // No book was met: nothing was walked and every input is where it was.
    QVERIFY(!f.LogLines().join('\n').contains(" fb2 из "));
    // Nothing was walked: DoneFiles stays 0 and all five inputs remain.
    QCOMPARE(RunState.DoneFiles, 0);
    QCOMPARE(FilesBelow(f.in).size(), 5);
  }

  void outputFoldersInsideInputAreNotWalked() {
    TFixture f;
    // A book placed by an earlier run lies in the output folder already.
    WriteFile(f.in + "out/earlier.fb2", PlainBook());
    f.WriteProfile("p.ini");
    TIniFile ini(f.prog + "p.ini");
    for (const char* key : {"OutDir", "OutDirNotValid", "OutDirWarning", "OutDirTrash"})
      ini.SetValue("COMMON", key, f.in + (QString(key) == "OutDir" ? "out/" : QString(key).toLower() + "/"));
    QVERIFY(ini.Save());
    for (const char* d : {"out", "outdirnotvalid", "outdirwarning", "outdirtrash"}) QDir().mkpath(f.in + d);
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    // Five files, not six: earlier.fb2 in in/out is not counted, so the output folders inside the
    // input are left out of the walk.
    QCOMPARE(RunState.TotalFiles, 5);
    QCOMPARE(RunState.DoneFiles, 5);
    QCOMPARE(RunState.ProcessedCount, 2);
    // sub/b.fb2 lands at the top of out, beside the book already there.
    QCOMPARE(FilesBelow(f.in + "out"), QStringList({"b.fb2", "book.fb2", "earlier.fb2"}));
    // A second run finds nothing more to do.
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    // The second run finds no book left in the input, so it processes none.
    QCOMPARE(RunState.ProcessedCount, 0);
    QCOMPARE(FilesBelow(f.in + "out"), QStringList({"b.fb2", "book.fb2", "earlier.fb2"}));
  }

  void editorScratchFolderBelongsToOneProgramFolder() {
    // Two program folders of one user share the system temporary folder.
    TFixture a, b;
    a.WriteProfile("p.ini");
    QVERIFY(a.core->Startup({"/I=p.ini"}));
    // Each program folder gets its own scratch folder below the shared system temporary folder.
    QVERIFY(a.core->EditorTmpDir() != b.core->EditorTmpDir());
    QVERIFY(a.core->EditorTmpDir().startsWith(QDir::tempPath() + "/Shelvix_TMP"));
    // Neither the group nor others may read it.
    QCOMPARE(QFileInfo(a.core->EditorTmpDir()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    const QString copyBeingEdited = a.core->EditorTmpDir() + "book.fb2";
    WriteFile(copyBeingEdited, PlainBook());
    b.WriteProfile("p.ini");
    // Starting and closing the other program folder leaves the first one's copy being edited
    // alone.
    QVERIFY(b.core->Startup({"/I=p.ini"}));
    QVERIFY(b.core->Close());
    QVERIFY(QFileInfo::exists(copyBeingEdited));
    // The same program folder gets the same scratch folder again, and empties it at close.
    TScriptedInterface ui;
    // Made while a is still open: the same program folder maps to the same path.
    TShelvixCore again(a.prog, ui);
    QCOMPARE(again.EditorTmpDir(), a.core->EditorTmpDir());
    // Only the owning core's close empties it.
    QVERIFY(a.core->Close());
    QVERIFY(!QFileInfo::exists(copyBeingEdited));
  }

  void walkCountsEveryFile_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("books");
    QTest::newRow("with subfolders") << "" << 5 << 5 << 2;
    QTest::newRow("without subfolders") << "DoSubDir=0" << 3 << 3 << 1;
    // With DoProgress=0 there is no counting pass, so TotalFiles stays 0 while the walk still does
    // all 5 files.
    QTest::newRow("no progress: no counting") << "DoProgress=0" << 0 << 5 << 2;
  }
  void walkCountsEveryFile() {
    QFETCH(QString, extra);
    QFETCH(int, total);
    QFETCH(int, done);
    QFETCH(int, books);
    TFixture f;
    f.WriteProfile("p.ini", extra);
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QCOMPARE(RunState.TotalFiles, total);
    QCOMPARE(RunState.DoneFiles, done);
    QCOMPARE(RunState.ProcessedCount, books);
    QVERIFY(!RunState.InProcess);
    const QStringList lines = f.LogLines();
    // "Перемещение" (moving) is the default headline. With DoDelInpFiles=0 it reads "Копирование",
    // as in the empty-input test.
    QVERIFY(lines.contains("Перемещение fb2 из " + f.in + " в " + f.root.path() + "/out/"));
    // The log ends with three lines in this order: the end time, the count of books, and the
    // summary.
    QVERIFY(lines[lines.size() - 3].startsWith("закончено "));
    QCOMPARE(lines[lines.size() - 2], QString("Обработано fb2 файлов - %1").arg(books));
    QVERIFY(lines.last().startsWith(QString("Итог: принятых - %1, ").arg(books)));
    // The books were moved out; the other files stay where they were.
    QCOMPARE(FilesBelow(f.in).size(), 5 - books);
    QCOMPARE(FilesBelow(f.root.path() + "/out").size(), books);
  }

  void emptyInputFolder() {
    TFixture f;
    QDir(f.in).removeRecursively();
    QDir().mkpath(f.in);
    f.WriteProfile("p.ini", "DoDelInpFiles=0");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QCOMPARE(RunState.TotalFiles, 0);
    const QStringList lines = f.LogLines();
    QVERIFY(lines.contains("Копирование fb2 из " + f.in + " в " + f.root.path() + "/out/"));
    // Every summary count is zero for an empty folder, yet the run still completes and logs its
    // headline.
    QCOMPARE(
        lines.mid(lines.size() - 2),
        QStringList({"Обработано fb2 файлов - 0",
                     "Итог: принятых - 0, невалидных - 0, подозрительных - 0, на других языках - 0, в корзину - 0, "
                     "пропущенных - 0, оставленных архивов - 0"}));
  }

  void stopDuringCountingSkipsWalk() {
    TFixture f;
    f.WriteProfile("p.ini");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    // The interface calls this each time the core processes events, numbering the calls. Asking to
    // stop on the second call falls inside the counting pass.
    f.ui.onProcessMessages = [&](int call) {
      if (call == 2) f.core->RequestStop();
    };
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QCOMPARE(RunState.DoneFiles, 0);
    // Counting stopped before all 5 files were seen. The walk was skipped (DoneFiles 0), yet
    // StartRun still reports Completed.
    QVERIFY(RunState.TotalFiles < 5);
    const QStringList lines = f.LogLines();
    // "Прервано " (stopped) takes the place where a finished run logs "закончено ".
    QVERIFY(lines[lines.size() - 3].startsWith("Прервано "));
  }

  void stopDuringWalkEndsAfterCurrentFile() {
    TFixture f;
    // Without counting, the second call falls inside the walk, so at least one file is done before
    // the stop takes effect.
    f.WriteProfile("p.ini", "DoProgress=0");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    f.ui.onProcessMessages = [&](int call) {
      if (call == 2) f.core->RequestStop();
    };
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QVERIFY(RunState.DoneFiles >= 1 && RunState.DoneFiles < 5);
    QVERIFY(f.LogLines()[f.LogLines().size() - 3].startsWith("Прервано "));
    // A new run clears the stop and walks what is left.
    f.ui.onProcessMessages = nullptr;
    // Counted before the new run: it must walk exactly what the stopped run left in the input.
    const int left = FilesBelow(f.in).size();
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QCOMPARE(RunState.DoneFiles, left);
  }

  void runStartChecks() {
    TFixture f;
    // The program folder has neither Perl nor the schema, so both checks fail. Both failures are
    // logged before the run is refused.
    f.WriteProfile("p.ini", "DoValidation=1\nDoRename=1\nRenameMask=#AN\nDoRenameExtendedMode=1");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QCOMPARE(f.core->StartRun(), TRunStart::NotStarted);
    QVERIFY(f.LogHas("!! Не могу инициализировать Perl. Расширенный режим отлючен!"));
    QVERIFY(f.LogHas("!! Не могу найти файл " + f.prog + "FictionBook.xsd"));
    QVERIFY(!f.LogLines().join('\n').contains(" fb2 из "));
    // The refusal does not change the stored setting.
    QVERIFY(MySettings.DoRenameExtendedMode);  // switched off for that run only
    QVERIFY(!RunState.InProcess);
  }

  void walkSkipsLinkedFoldersAndReportsUnreadable() {
    TFixture f;
    // A link back to the input from inside it. A total of 5, not more, shows the link was not
    // followed.
    QFile::link(f.in, f.in + "sub/loop");
    f.WriteProfile("p.ini");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QCOMPARE(RunState.TotalFiles, 5);
    QCOMPARE(RunState.DoneFiles, 5);
    // Called directly on a folder that does not exist; the failure is logged rather than thrown.
    f.core->WalkDirectory(f.root.path() + "/nonexistent/", 0);
    QVERIFY(f.LogHas("!! не могу прочитать директорию " + f.root.path() + "/nonexistent/"));
  }

  void logFileAcrossRunsAndStarts() {
    TFixture f;
    f.WriteProfile("p.ini");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QVERIFY(f.core->Close());
    const QString logFile = f.prog + "LOGS/LogShelvix_last.txt";
    const QStringList first = ReadLogLines(logFile);
    QCOMPARE(first, f.LogLines());
    // Two runs in one start give two headlines and two counts in the same file.
    QCOMPARE(first.filter(" fb2 из ").size(), 2);
    QCOMPARE(first.filter("Обработано fb2 файлов - ").size(), 2);
    // The close line comes second to last, followed by the closing empty line.
    QVERIFY(first[first.size() - 2].endsWith(" Завершение программы"));
    QCOMPARE(first.last(), QString());

    // The next start appends; with DoOverwriteLog the file starts anew.
    TScriptedInterface ui2;
    {
      TShelvixCore second(f.prog, ui2);
      QVERIFY(second.Startup({}));
      QVERIFY(second.Close());
      // The earlier lines are unchanged at the start of the file, so this start appended.
      QCOMPARE(ReadLogLines(logFile).mid(0, first.size()), first);
      QVERIFY(ReadLogLines(logFile).size() > first.size());
    }
    // CurSettings.ini was written by close, and a start without /I= reads it.
    TIniFile ini(f.prog + "CurSettings.ini");
    ini.SetValue("COMMON", "DoOverwriteLog", "1");
    QVERIFY(ini.Save());
    TShelvixCore third(f.prog, ui2);
    QVERIFY(third.Startup({}));
    QVERIFY(third.Close());
    // With overwrite on, the file holds only the third start's lines.
    QCOMPARE(ReadLogLines(logFile), third.Log().Lines());
  }

  void unwritableLogIsReportedAndKept() {
    TFixture f;
    f.WriteProfile("p.ini");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    // A folder at the log file's path makes the file impossible to open.
    QDir().mkpath(f.core->Log().LogFilePath());  // a folder where the log file should be
    QCOMPARE(f.core->StartRun(), TRunStart::Completed);
    QVERIFY(!RunState.InProcess);
    QVERIFY(f.ui.messages.last().startsWith("Не могу открыть файл журнала " + f.core->Log().LogFilePath()));
    // The position stays at 0 because nothing reached the file.
    QCOMPARE(f.core->Log().CurLogPos(), 0);
    QString error;
    // Close reports failure, and its error names the log file.
    QVERIFY(!f.core->Close(&error));
    QVERIFY(error.contains(f.core->Log().LogFilePath()));
    // Once the file can be written, the next save brings every line, the first one included.
    QDir(f.core->Log().LogFilePath()).removeRecursively();
    // Since the position stayed at 0, this save writes every line from the first one.
    QVERIFY(f.core->Log().SaveLog());
    QCOMPARE(ReadLogLines(f.core->Log().LogFilePath()), f.LogLines());
  }

  void closeWritesProfileAndDefault() {
    TFixture f;
    const QString profile = f.WriteProfile("p.ini", "AuthorIdMode=2");
    QVERIFY(f.core->Startup({"/I=p.ini"}));
    // Changed in memory after start-up; close must write the changed value to both files.
    MySettings.RenameMask = "#AN";
    f.core->Program().IdCount = 77;
    QVERIFY(f.core->Close());
    TMySettings fromProfile, fromDefault;
    ReadSettingsFile(profile, fromProfile);
    ReadSettingsFile(f.prog + "CurSettings.ini", fromDefault);
    // The profile and CurSettings.ini read back equal.
    QCOMPARE(fromProfile, fromDefault);
    QCOMPARE(fromDefault.RenameMask, QString("#AN"));
    QCOMPARE(fromDefault.AuthorIdMode, 2);
    QVERIFY(QFileInfo::exists(f.prog + "CurSearch.ini"));

    // The next start without /I= uses CurSettings.ini, and the counter from Shelvix.ini.
    MySettings = TMySettings{};
    TScriptedInterface ui2;
    TShelvixCore next(f.prog, ui2);
    QVERIFY(next.Startup({}));
    QCOMPARE(next.CurSettingsFileName(), f.prog + "CurSettings.ini");
    QCOMPARE(MySettings.RenameMask, QString("#AN"));
    // The counter comes back from the program's own file.
    QCOMPARE(next.Program().IdCount, 77);
  }

  void profileOpenAndSave() {
    TFixture f;
    QVERIFY(f.core->Startup({}));
    const QString saved = f.root.path() + "/profiles/mine.ini";
    QDir().mkpath(f.root.path() + "/profiles");
    MySettings.OutFileMode = 1;
    QVERIFY(f.core->SaveSettingsProfile(saved));
    // The folder of the saved profile, with a trailing slash, becomes the dialog folder.
    QCOMPARE(MySettings.IniDlgDir, f.root.path() + "/profiles/");
    QVERIFY(f.LogHas("Текущий файл настроек " + saved));
    MySettings.OutFileMode = 0;
    // The value saved as 1 comes back from the file.
    f.core->OpenSettingsProfile(saved);
    QCOMPARE(MySettings.OutFileMode, 1);
    QCOMPARE(f.core->CurSettingsFileName(), saved);
  }

  void clearDirectoryRemovesEverythingButLinkTargets() {
    QTemporaryDir root;
    const QString dir = root.path() + "/scratch/";
    const QString outside = root.path() + "/keep/";
    WriteFile(outside + "precious.fb2", "x");
    WriteFile(dir + "a/b/c.txt", "x");
    WriteFile(dir + "ro.txt", "x");
    // An owner-read-only file must be removed all the same.
    QFile::setPermissions(dir + "ro.txt", QFileDevice::ReadOwner);
    // A link to a folder outside. Clearing removes the link but not what it points to.
    QFile::link(outside, dir + "a/link");
    QVERIFY(ClearDirectory(dir));
    // Hidden and system entries count too, so nothing at all may remain inside the folder.
    QVERIFY(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(QFileInfo::exists(outside + "precious.fb2"));
  }

  // A tree deeper than the system's path limit, made folder by folder as an archive
  // extraction makes it.
  void clearDirectoryBeyondThePathLimit() {
    QTemporaryDir root;
    const QString dir = root.path() + "/scratch/";
    QVERIFY(QDir().mkpath(dir));
    // Built with descriptors relative to the parent, so no full path is ever passed to the system.
    int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    // 25 levels of 200 characters give more than 5000 bytes of path, beyond the usual 4096-byte
    // limit.
    const QByteArray level(200, 'd');
    // The parent's descriptor is closed once the child is open, so only one directory descriptor
    // is held at a time. The loop stops early if one fails to open.
    for (int i = 0; i < 25 && fd >= 0; ++i) {
      QVERIFY(::mkdirat(fd, level.constData(), 0755) == 0);
      const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    QVERIFY(fd >= 0);
    const int file = ::openat(fd, "book.fb2", O_WRONLY | O_CREAT, 0644);
    QVERIFY(file >= 0);
    ::close(file);
    ::close(fd);
    QString error;
    // On failure, the message shows what could not be removed.
    QVERIFY2(ClearDirectory(dir, &error), qPrintable(error));
    QVERIFY(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  }

  // What cannot be deleted is named with the reason, and the run's log says so.
  void clearDirectoryNamesWhatStayed() {
    TFixture f;
    QVERIFY(f.core->Startup({}));
    // A folder below the core's temporary folder holding a file that cannot be deleted.
    const QString stuck = f.core->TempDir() + "Tmp7/";
    WriteFile(stuck + "stuck.fb2", "x");
    // With the immutable attribute, even root cannot delete the file. The test is skipped where
    // the attribute cannot be set.
    if (QProcess::execute("chattr", {"+i", stuck + "stuck.fb2"}) != 0)
      QSKIP("the immutable attribute cannot be set here");
    QString error;
    // Run both ways: bare, to get the error text, and through the core, to get the log line.
    const bool cleared = ClearDirectory(f.core->TempDir(), &error);
    const bool logged = f.core->ClearScratch(f.core->TempDir());
    // The attribute is cleared before any check, so a failing check does not leave a file that the
    // temporary folder's own removal cannot delete.
    QProcess::execute("chattr", {"-i", stuck + "stuck.fb2"});
    QVERIFY(!cleared);
    QVERIFY(!logged);
    // The error names the file and the reason.
    QCOMPARE(error, "не могу удалить " + stuck + "stuck.fb2: нет прав доступа");
    QVERIFY(f.LogHas("!! Не могу очистить временную папку " + f.core->TempDir() + ": " + error));
  }
};

QTEST_GUILESS_MAIN(TestRunDriver)
#include "tst_rundriver.moc"
