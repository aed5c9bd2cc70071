/*
 * Drives one run of the program inside a test and checks what it left behind. TRunFixture makes
 * the run folders in a temporary root, AddInputs creates the described input files, and Run writes
 * a profile with WriteRunProfile, builds a TShelvixCore with it and starts the run. Afterwards
 * BookLines cuts the per-book part out of the core's log, and Files lists the root with archive
 * contents. LogMismatch and FilesMismatch compare these with a row's expectations, where a pattern
 * ending in "*" matches by prefix. TRunInterface records each file's last error code as the run
 * counts it. VerifyRunRow does all of this for one data row of the columns AddRunColumns declares.
 */
#include "RunFixture.h"

#include "TestFiles.h"
#include "TestPaths.h"
#include "base/IniFile.h"
#include "base/RunState.h"
#include "base/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

namespace shelvix::test {
namespace {

const QStringList kRunFolders{"in", "out", "invalid", "warn", "trash", "backup", "other"};
const QString kProfile = QStringLiteral("profile.ini");

// A trailing "*" turns the expected line into a prefix: "ab*" matches "abc" but not "xab".
bool LineMatches(const QString& expected, const QString& actual) {
  if (expected.endsWith(QLatin1Char('*'))) return actual.startsWith(expected.chopped(1));
  return actual == expected;
}

// The path part of "path=value" items.
QString ItemPath(const QString& item) { return item.section(QLatin1Char('='), 0, 0); }
// Everything after the first "=", so the value may itself hold "=": "a=zip{b=text:c}" gives
// "zip{b=text:c}".
QString ItemValue(const QString& item) { return item.section(QLatin1Char('='), 1); }

}  // namespace

// Adds the schema files and genres.rus.txt from the built program folder on top of
// PrepareProgramFolder's setup.
void PrepareRunProgramFolder(const QString& dir) {
  QDir().mkpath(dir);
  PrepareProgramFolder(dir);
  const QDir built(ProgramDir());
  for (const QString& name : built.entryList({QStringLiteral("*.xsd"), QStringLiteral("genres.rus.txt")}, QDir::Files))
    QFile::copy(built.filePath(name), dir + QLatin1Char('/') + name);
}

TSharedProgramFolder::TSharedProgramFolder() : path_(dir_.path() + QStringLiteral("/prog/")) {
  PrepareRunProgramFolder(path_);
}

// The text shown last names the file being walked; RepaintProgress uses it as the key.
void TRunInterface::SetStatusText(const QString& text) {
  TScriptedInterface::SetStatusText(text);
  current_ = text;
}

// The walker repaints before and after each file; after it, the file was counted.
void TRunInterface::RepaintProgress() {
  // An unchanged DoneFiles means the repaint before a file, which records nothing. VerifyRunRow
  // looks codes up by root plus the input path, and takes 1 for a file never recorded.
  if (RunState.DoneFiles == seenDone_) return;
  seenDone_ = RunState.DoneFiles;
  codes[current_] = int(RunState.LastErrorCode);
}

// Resets the global MySettings and RunState so an earlier test cannot leak into this run. root_
// ends with "/", so folder names append directly.
TRunFixture::TRunFixture(const QString& programDir) : root_(dir_.path() + QLatin1Char('/')), program_(programDir) {
  MySettings = TMySettings{};
  RunState = TRunState{};
  for (const QString& folder : kRunFolders) QDir().mkpath(root_ + folder);
}

TRunFixture::~TRunFixture() {
  // The core is released before permissions are reset and the temporary directory is removed.
  core_.reset();
  // A folder made unwritable by a test could not be removed otherwise.
  QDirIterator it(root_, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  while (it.hasNext()) QFile::setPermissions(it.next(), owner);
}

// @T@ becomes the program's TEMP folder, @R@ the root without its slash: with root "/tmp/r/",
// "@R@/in/a.fb2" gives "/tmp/r/in/a.fb2".
QString TRunFixture::Expand(QString text) const {
  text.replace(QStringLiteral("@T@"), program_ + QStringLiteral("TEMP/"));
  return text.replace(QStringLiteral("@R@"), root_.chopped(1));
}

// Each item is "relative path=description", created below the root together with its folders.
void TRunFixture::AddInputs(const QStringList& inputs) {
  for (const QString& item : inputs) CreateDescribed(root_ + ItemPath(item), ItemValue(item));
}

// Folders are written as absolute paths with a trailing "/". The row's own lines are applied last,
// so they override every default set before them.
void WriteRunProfile(const QString& profile, const QString& root, const QString& settings) {
  TIniFile ini(profile);
  const QString common = QStringLiteral("COMMON");
  const std::pair<const char*, const char*> folders[] = {
      {"InDir", "in"},          {"OutDir", "out"},       {"OutDirNotValid", "invalid"},      {"OutDirWarning", "warn"},
      {"OutDirTrash", "trash"}, {"BackupDir", "backup"}, {"PathForOtherLangsFiles", "other"}};
  for (const auto& [key, folder] : folders)
    ini.SetValue(common, QLatin1String(key), root + QLatin1String(folder) + QLatin1Char('/'));
  // The corrections of the first analysis pass are tested on their own; here they would
  // only add their log lines and rewrite books that the pipeline tests want unchanged.
  for (const char* key : {"DoReplEmptyDocAuthor", "DoCheckDocDate", "DoEmptyNotValid", "DoShowCoverInfo"})
    ini.SetValue(common, QLatin1String(key), QStringLiteral("0"));
  ini.SetValue(common, QStringLiteral("LangDetectMode"), QStringLiteral("0"));
  // So are the comparisons of the second pass; a row that tests them switches them on.
  for (const char* key : {"DoCheckName", "DoCheckSeries", "DoCheckGenres", "DoCheckISBN", "DoCorrCyrAuthor_NS",
                          "DoCorrCyrLang_ANS", "SpellCheckCaseMode"})
    ini.SetValue(common, QLatin1String(key), QStringLiteral("0"));
  // Each line is a line of the file: its value is read as the program reads it.
  for (const QString& line : settings.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    ini.SetValue(common, line.section(QLatin1Char('='), 0, 0).trimmed(),
                 TIniFile::ParseValue(line.section(QLatin1Char('='), 1)));
  QVERIFY(ini.Save());
}

// The profile reaches Startup as a /I= argument. Each call replaces core_, so later log reads see
// the last run; false when startup fails or StartRun answers NotStarted.
bool TRunFixture::Run(const QString& settings) {
  const QString profile = root_ + kProfile;
  WriteRunProfile(profile, root_, Expand(settings));
  core_ = std::make_unique<TShelvixCore>(program_, ui_);
  if (!core_->Startup({QStringLiteral("/I=") + profile})) return false;
  start_ = core_->StartRun();
  return start_ != TRunStart::NotStarted;
}

// The book part starts two lines after the first line holding " fb2 из ". It ends before the last
// line starting "закончено " or "Прервано ", or at the log's end. It is empty when no header is
// found, and a trailing blank line is dropped.
QStringList TRunFixture::BookLines() const {
  const QStringList lines = core_->Log().Lines();
  qsizetype from = -1, to = lines.size();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].contains(QStringLiteral(" fb2 из ")) && from < 0) from = i + 2;  // after the header's blank line
    if (lines[i].startsWith(QStringLiteral("закончено ")) || lines[i].startsWith(QStringLiteral("Прервано "))) to = i;
  }
  if (from < 0) return {};
  QStringList book;
  bool reason = false;
  for (const QString& line : lines.mid(from, to - from)) {
    // What the run keeps for taking it back is the run's line, no book's.
    if (line.startsWith(QStringLiteral("Для отмены обработки сохранено"))) continue;
    // The validator's own words between a validation error's first line and its
    // position line are left out.
    if (reason && !line.startsWith(QStringLiteral("Строка "))) continue;
    reason = line.endsWith(QStringLiteral(": ошибка валидации "));
    book << line;
  }
  if (!book.isEmpty() && book.last().isEmpty()) book.removeLast();
  return book;
}

// The profile the fixture wrote is no output of the run, so it is left out.
QMap<QString, QByteArray> TRunFixture::Files() const {
  QMap<QString, QByteArray> files = FilesWithArchives(root_);
  files.remove(kProfile);
  return files;
}

// Each expected line takes the first unused actual line it matches, so order does not matter and
// duplicates must occur as often. Expected {"a*","a"} against {"a","ab"}: "a*" takes "a", "a" is
// then missing, and "ab" is unexpected.
QString CompareLines(const QStringList& expected, const QStringList& actual) {
  QStringList left = actual;
  QStringList missing;
  for (const QString& e : expected) {
    const auto hit = std::find_if(left.begin(), left.end(), [&](const QString& a) { return LineMatches(e, a); });
    if (hit == left.end()) missing << e;
    else left.erase(hit);
  }
  if (missing.isEmpty() && left.isEmpty()) return {};
  const QString gap = QStringLiteral("\n  ");
  return QStringLiteral("missing:\n  %1\nunexpected:\n  %2").arg(missing.join(gap), left.join(gap));
}

void AddRunColumns() {
  QTest::addColumn<QStringList>("inputs");
  QTest::addColumn<QString>("settings");
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<QStringList>("codes");
  QTest::addColumn<int>("processed");
}

// On a mismatch the whole log follows, not only the book part that was compared.
QString TRunFixture::LogMismatch(const QStringList& expected) const {
  QStringList expanded;
  for (const QString& line : expected) expanded << Expand(line);
  const QString mismatch = CompareLines(expanded, BookLines());
  if (mismatch.isEmpty()) return {};
  return mismatch + QStringLiteral("\nthe log:\n") + core_->Log().Lines().join(QLatin1Char('\n'));
}

// An item with "=" must have the described bytes, and a path not listed reads as empty bytes. A
// path ending in "*" removes every listed path with that prefix and must remove at least one. What
// stays listed must equal the plain paths.
QString TRunFixture::FilesMismatch(const QStringList& expected) const {
  const QMap<QString, QByteArray> after = Files();
  QStringList listed = after.keys();
  QStringList paths;
  QStringList faults;
  for (const QString& item : expected) {
    const QString path = Expand(ItemPath(item));
    if (item.contains(QLatin1Char('=')) && after.value(path) != DescribedBytes(ItemValue(item)))
      faults << path + QStringLiteral(" differs");
    if (!path.endsWith(QLatin1Char('*'))) {
      paths << path;
      continue;
    }
    const qsizetype before = listed.size();
    listed.removeIf([&](const QString& p) { return p.startsWith(path.chopped(1)); });
    if (listed.size() == before) faults << path + QStringLiteral(" matches nothing");
  }
  // QMap keys come sorted, so sorting the plain paths makes the row's order irrelevant.
  paths.sort();
  const QString gap = QStringLiteral("\n  ");
  if (listed != paths) faults << QStringLiteral("files:\n  %1\nexpected:\n  %2").arg(listed.join(gap), paths.join(gap));
  return faults.join(QLatin1Char('\n'));
}

void VerifyRunRow(const QString& programDir) {
  QFETCH(QStringList, inputs);
  QFETCH(QString, settings);
  QFETCH(QStringList, files);
  QFETCH(QStringList, log);
  QFETCH(QStringList, codes);
  QFETCH(int, processed);

  TRunFixture f(programDir);
  f.AddInputs(inputs);
  QVERIFY(f.Run(settings));
  const QString logMismatch = f.LogMismatch(log);
  QVERIFY2(logMismatch.isEmpty(), qPrintable(logMismatch));
  const QString filesMismatch = f.FilesMismatch(files);
  QVERIFY2(filesMismatch.isEmpty(), qPrintable(filesMismatch));
  for (const QString& item : codes) QCOMPARE(f.UI().codes.value(f.Root() + ItemPath(item), 1), ItemValue(item).toInt());
  QCOMPARE(RunState.ProcessedCount, processed);

  // Every file of the input folder was walked and counted, processed or not.
  const qsizetype walked = std::count_if(inputs.begin(), inputs.end(), [](const QString& item) {
    return item.startsWith(QLatin1String("in/")) && ItemValue(item) != QLatin1String("dir:");
  });
  QCOMPARE(RunState.DoneFiles, int(walked));
  QCOMPARE(RunState.TotalFiles, int(walked));
}

}  // namespace shelvix::test
