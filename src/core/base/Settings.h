#pragma once
// The option record of the batch processor and the program-wide values of "Shelvix.ini".
// Every option is named by its INI key; directory options end with "/" and an unset
// directory is stored as "/".

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace shelvix {

// Colour values are blue-green-red (low byte red), as stored in the settings files.
using TColor = std::uint32_t;
// The system window colour constant (written as $FF000005).
inline constexpr TColor clWindow = 0xFF000005u;

// Default values that more than one place fills in: the settings record, the main
// window when a field is left empty, the file name builder and the checks.
inline const QString kDefaultRenameMask = QStringLiteral("#AF\\#A2\\#SN\\#AN - #SNB #BN");
inline const QString kDefaultIdMask = QStringLiteral("SHELVIX-#MD5HASH");
inline const QString kDefaultNickname = QStringLiteral("shelvix");

// The processing mode for doubtful books (setting BadNameMode, the radio group
// "Режим обработки"). The setting keeps any number read from a file; a value outside
// the four means no question and no move.
enum class TBadNameMode {
  AskWhenSuspicious = 0,      // ask in the book editor when a book is doubtful
  MoveToSuspicious = 1,       // move doubtful books to the folder for suspicious books
  AskWhenNotInReference = 2,  // ask also when an author is not in the reference data
  AskEveryBook = 3,           // stop at every book
};
inline TBadNameMode BadNameModeOf(int setting) { return static_cast<TBadNameMode>(setting); }

struct TMySettings {
  QString InDir;
  QString OutDir;
  QString OutDirNonValid;  // key OutDirNotValid
  QString OutDirWarn;      // key OutDirWarning
  QString IniDlgDir;
  QString BackupPath;  // key BackupDir
  QString OutDirTrash;
  QString PathForOtherLangsFiles;
  QString ProcessFilesLangs = QStringLiteral("ru,en");
  bool DoSubDir = true;
  int OutFileMode = 0;
  bool DoRename = false;
  bool DoRenameExtendedMode = true;
  bool DoEditInvalidFile = false;
  QString RenameMask;
  QString IdMask = kDefaultIdMask;
  QString DANickname = kDefaultNickname;  // key DocAuthorNickname
  bool DoDelInpFiles = true;
  bool DoDelInpFromArc = false;
  bool DoProgress = true;
  bool DoValidation = true;
  bool DoEmptyNoValid = true;  // key DoEmptyNotValid
  bool DoLat2Cyr = true;
  bool DoCheckName = true;
  bool DoBackUp = false;  // key DoBackup
  bool DoOverwriteLog = false;
  bool DoCheckSeries = true;
  bool DoId2013 = false;
  bool DoReplEmptyDocAuthor = true;
  bool DoEmptyDocAuthorHPEMail = false;
  bool DoCheckGenres = true;
  bool DoCheckSeriesNum = false;
  bool DoSaveOrigFileTime = true;
  bool DoCheckSeriesAlways = false;
  bool DoWorkDot = true;
  bool DoValidErrLog = true;
  // A book the XML parser refuses for a usual markup fault (an undeclared l: prefix, a
  // raw "&", a stray "<", an HTML entity, a forbidden control character, a wrong
  // encoding declaration) is repaired on load, said in the log and goes on.
  bool DoRepairMarkup = true;
  bool DoRenameUnicodeFileName = true;
  // With DoRenameUnicodeFileName: names hold only what Windows-1251 holds, as for a
  // collection shared with Windows machines of that code page.
  bool DoFileNamesCp1251 = false;
  bool DoShowSimilarAuthors = true;
  bool DoAppendNames = true;
  bool Encode2UTF = true;
  bool DoCutPathOnSpecDir = false;
  bool DoCheckISBN = true;
  bool DoShowCoverInfo = true;
  bool DoSuspiciousCover = false;
  bool DoYo2Ye = false;
  bool DoRemoveQuotation = false;
  bool DoIgnoreAuthEMailHPage = false;
  bool DoCheckTrim = true;
  bool DoCheckAuthorSeriesWithLang = true;
  bool DoCheckLatCyr = true;
  bool DoCorrCyrAuthor_NS = true;
  bool DoCorrCyrLang_ANS = true;
  bool DoProcessFilesForLangs = false;
  bool DoRemoveEmptySeries = true;
  bool DoShowDlgForInvalid = true;
  bool DoShowDlgForShelvixInfo = true;
  bool DoCheckAllPuctures = false;
  int SuspiciousCoverSize = 200;
  int SuspiciousCoverHeight = 800;
  int SuspiciousCoverWidth = 600;
  int BadNameMode = 2;
  int LangDetectMode = 2;
  int LangDetectStrSize = 2;
  int AuthorIdMode = 1;
  QString ExpPath;
  QString ImpPath;
  QString CorrCyrLangs = QStringLiteral("ru,uk,be,bg,kz");
  QString SpellCheckCapsModeLangs = QStringLiteral("en,de");
  int ExpSet = 3;
  int ImpSet = 15;
  int ImpOverMode = 0;
  TColor ColorMain = 0x000000;
  TColor ColorMainSelected = 0x000000;
  TColor ColorNotFound = 0x009600;
  TColor ColorNotFoundSelected = 0x009600;
  TColor ColorError = 0x0000FF;
  TColor ColorErrorSelected = 0x0000FF;
  TColor ColorBackground = clWindow;
  TColor ColorBackGroundSelected = 0xFFCCCC;
  TColor ColorAutoCalc = 0xFF0000;
  QString NodeIndentStr = QStringLiteral("\t");  // derived from NodeIndentStrIndex, never stored
  QChar DashSymbol = QLatin1Char('-');
  bool AlwaysRewrite = false;
  bool DoFormatXML = true;
  bool DoWarnSpellCheckNoDictionary = false;
  bool SaveLastPerlScript = false;
  bool DoSpellCheckWithYo = true;
  bool DoSpellExBothCase = true;
  bool DoCheckDash = false;
  int NodeIndentStrIndex = 0;
  int SpellCheckDictionaryQueue = 5;
  int SpellCheckCaseMode = 2;
  int AutoCompleteDelay = 2000;
  bool DoCheckDocDate = true;
  QString TxtDateFormat = QStringLiteral("dd.mm.yyyy");
  bool DoRestrictFileNameLength = false;
  int MaxFileNameLength = 80;
  // Longest time, in seconds, the naming script may take for one book before it is
  // stopped and counts as a script error.
  int PerlScriptTimeLimit = 10;
  // Threads that load and check books ahead of the book a run decides: 0 as many as the
  // machine has cores, 1 none (the run loads its books itself), n that many (at most 64).
  int BookThreads = 0;
  // A file the run writes its results into as data (JSON Lines, one record per book);
  // empty: none.
  QString ReportFile;
  // How many runs can be taken back (their deleted inputs kept in the program's UNDO
  // folder until then); 0 deletes inputs for good, as the run always did.
  int KeepRuns = 1;
  // What a run does with a book the book index already holds as another file (the same
  // body text or the same identifier): 0 nothing (the index is not consulted), 1 says
  // so in the log, 2 sends the book to OutDirDuplicates, 3 keeps the better copy (the
  // higher document version, then the larger file) and sends the other there.
  int DuplicatesMode = 0;
  QString OutDirDuplicates;

  bool operator==(const TMySettings&) const = default;
};

// Values of "Shelvix.ini": the identifier counter and the four external programs.
struct TProgramSettings {
  qint64 IdCount = 1;
  QString TextEdit, TextEdit2, TextRead, TextCompare;
  QString CaptionEdit, CaptionEdit2, CaptionRead, CaptionCompare;
  QString ParamEdit, ParamEdit2, ParamRead, ParamCompare;

  bool operator==(const TProgramSettings&) const = default;
};

// The content-search options of "CurSearch.ini" with the search expressions.
struct TMySearchSettings {
  QString InDir;
  QString OutDir;
  QString IniDlgDir;
  bool DoSubDir = true;
  int OutFileMode = 0;
  bool DoDelInpFiles = false;
  bool DoDelInpFromArc = false;
  bool DoLowerCase = true;
  bool DoOrMode = false;
  QStringList Expressions;

  bool operator==(const TMySearchSettings&) const = default;
};

// The one option record of the process.
extern TMySettings MySettings;
extern TMySearchSettings SearchSettings;

// NodeIndentStr for an indent index: 1..8 spaces, TAB for 0 and anything else.
QString NodeIndentFor(int nodeIndentStrIndex);

// Reads sections COMMON and COLORS; missing or unparsable keys give their defaults.
void ReadSettingsFile(const QString& fileName, TMySettings& settings);
// Writes every option but NodeIndentStr; keys not written stay in the file.
// Returns false with a message when the file cannot be written.
bool WriteSettingsFile(const QString& fileName, const TMySettings& settings, QString* error = nullptr);

void ReadProgramIni(const QString& fileName, TProgramSettings& program);
bool WriteProgramIni(const QString& fileName, const TProgramSettings& program, QString* error = nullptr);

void ReadSearchFile(const QString& fileName, TMySearchSettings& search);
bool WriteSearchFile(const QString& fileName, const TMySearchSettings& search, QString* error = nullptr);

// Colour text: "$" + upper-case hexadecimal with at least six digits.
QString ColorToText(TColor color);
bool TextToColor(const QString& text, TColor& color);

// Directory options: a trailing "/" is added, an empty value becomes "/".
QString NormalizeDirSetting(const QString& text);
// A directory counts as set when it is neither empty nor "/" and exists.
bool IsDirSet(const QString& dir);

// The corrections that showing the options in the main window and reading them back
// make: radio-group values outside their items become the first item, spin values are
// clamped, NodeIndentStr is derived. Front ends without controls apply this instead.
void ApplyShownCorrections(TMySettings& settings);

}  // namespace shelvix
