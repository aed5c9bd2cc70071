/*
 * Reads and writes the program's settings as INI files. The COMMON options go through one table
 * that ties each key to a member of TMySettings, and a visitor picks the reader or writer by the
 * member's type, so reading and writing use the same keys in the same order. A missing or
 * unreadable value falls back to a default-built record. Colors have their own table and section,
 * and the dash symbol, nickname and indent are derived after reading. The program file and the
 * search file have their own readers and writers, and ApplyShownCorrections brings values into
 * fixed ranges.
 */
#include "base/Settings.h"

#include "base/FileOps.h"
#include "base/IniFile.h"
#include "text/Util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>
#include <cerrno>
#include <variant>

namespace shelvix {

// These are the process-wide settings records.
TMySettings MySettings;
TMySearchSettings SearchSettings;

namespace {

// One option of the record: its INI key and the field it lives in.
using TFieldRef = std::variant<QString TMySettings::*, bool TMySettings::*, int TMySettings::*>;
// A table entry: TFieldRef points to a QString, bool or int member, and which of these it holds
// chooses how the value is read and written.
struct TOptionKey {
  const char* key;
  TFieldRef field;
};

// The options of section COMMON in the order of the record.
const TOptionKey kCommonKeys[] = {
    {"InDir", &TMySettings::InDir},
    {"OutDir", &TMySettings::OutDir},
    {"OutDirNotValid", &TMySettings::OutDirNonValid},
    {"OutDirWarning", &TMySettings::OutDirWarn},
    {"IniDlgDir", &TMySettings::IniDlgDir},
    {"BackupDir", &TMySettings::BackupPath},
    {"OutDirTrash", &TMySettings::OutDirTrash},
    {"PathForOtherLangsFiles", &TMySettings::PathForOtherLangsFiles},
    {"ProcessFilesLangs", &TMySettings::ProcessFilesLangs},
    {"DoSubDir", &TMySettings::DoSubDir},
    {"OutFileMode", &TMySettings::OutFileMode},
    {"DoRename", &TMySettings::DoRename},
    {"DoRenameExtendedMode", &TMySettings::DoRenameExtendedMode},
    {"DoEditInvalidFile", &TMySettings::DoEditInvalidFile},
    {"RenameMask", &TMySettings::RenameMask},
    {"IdMask", &TMySettings::IdMask},
    {"DocAuthorNickname", &TMySettings::DANickname},
    {"DoDelInpFiles", &TMySettings::DoDelInpFiles},
    {"DoDelInpFromArc", &TMySettings::DoDelInpFromArc},
    {"DoProgress", &TMySettings::DoProgress},
    {"DoValidation", &TMySettings::DoValidation},
    {"DoEmptyNotValid", &TMySettings::DoEmptyNoValid},
    {"DoLat2Cyr", &TMySettings::DoLat2Cyr},
    {"DoCheckName", &TMySettings::DoCheckName},
    {"DoBackup", &TMySettings::DoBackUp},
    {"DoOverwriteLog", &TMySettings::DoOverwriteLog},
    {"DoCheckSeries", &TMySettings::DoCheckSeries},
    {"DoId2013", &TMySettings::DoId2013},
    {"DoReplEmptyDocAuthor", &TMySettings::DoReplEmptyDocAuthor},
    {"DoEmptyDocAuthorHPEMail", &TMySettings::DoEmptyDocAuthorHPEMail},
    {"DoCheckGenres", &TMySettings::DoCheckGenres},
    {"DoCheckSeriesNum", &TMySettings::DoCheckSeriesNum},
    {"DoSaveOrigFileTime", &TMySettings::DoSaveOrigFileTime},
    {"DoCheckSeriesAlways", &TMySettings::DoCheckSeriesAlways},
    {"DoWorkDot", &TMySettings::DoWorkDot},
    {"DoValidErrLog", &TMySettings::DoValidErrLog},
    {"DoRepairMarkup", &TMySettings::DoRepairMarkup},
    {"DoRenameUnicodeFileName", &TMySettings::DoRenameUnicodeFileName},
    {"DoFileNamesCp1251", &TMySettings::DoFileNamesCp1251},
    {"DoShowSimilarAuthors", &TMySettings::DoShowSimilarAuthors},
    {"DoAppendNames", &TMySettings::DoAppendNames},
    {"Encode2UTF", &TMySettings::Encode2UTF},
    {"DoCutPathOnSpecDir", &TMySettings::DoCutPathOnSpecDir},
    {"DoCheckISBN", &TMySettings::DoCheckISBN},
    {"DoShowCoverInfo", &TMySettings::DoShowCoverInfo},
    {"DoSuspiciousCover", &TMySettings::DoSuspiciousCover},
    {"DoYo2Ye", &TMySettings::DoYo2Ye},
    {"DoRemoveQuotation", &TMySettings::DoRemoveQuotation},
    {"DoIgnoreAuthEMailHPage", &TMySettings::DoIgnoreAuthEMailHPage},
    {"DoCheckTrim", &TMySettings::DoCheckTrim},
    {"DoCheckAuthorSeriesWithLang", &TMySettings::DoCheckAuthorSeriesWithLang},
    {"DoCheckLatCyr", &TMySettings::DoCheckLatCyr},
    {"DoCorrCyrAuthor_NS", &TMySettings::DoCorrCyrAuthor_NS},
    {"DoCorrCyrLang_ANS", &TMySettings::DoCorrCyrLang_ANS},
    {"DoProcessFilesForLangs", &TMySettings::DoProcessFilesForLangs},
    {"DoRemoveEmptySeries", &TMySettings::DoRemoveEmptySeries},
    {"DoShowDlgForInvalid", &TMySettings::DoShowDlgForInvalid},
    {"DoShowDlgForShelvixInfo", &TMySettings::DoShowDlgForShelvixInfo},
    {"DoCheckAllPuctures", &TMySettings::DoCheckAllPuctures},
    {"SuspiciousCoverSize", &TMySettings::SuspiciousCoverSize},
    {"SuspiciousCoverHeight", &TMySettings::SuspiciousCoverHeight},
    {"SuspiciousCoverWidth", &TMySettings::SuspiciousCoverWidth},
    {"BadNameMode", &TMySettings::BadNameMode},
    {"LangDetectMode", &TMySettings::LangDetectMode},
    {"LangDetectStrSize", &TMySettings::LangDetectStrSize},
    {"AuthorIdMode", &TMySettings::AuthorIdMode},
    {"ExpPath", &TMySettings::ExpPath},
    {"ImpPath", &TMySettings::ImpPath},
    {"CorrCyrLangs", &TMySettings::CorrCyrLangs},
    {"SpellCheckCapsModeLangs", &TMySettings::SpellCheckCapsModeLangs},
    {"ExpSet", &TMySettings::ExpSet},
    {"ImpSet", &TMySettings::ImpSet},
    {"ImpOverMode", &TMySettings::ImpOverMode},
    {"AlwaysRewrite", &TMySettings::AlwaysRewrite},
    {"DoFormatXML", &TMySettings::DoFormatXML},
    {"DoWarnSpellCheckNoDictionary", &TMySettings::DoWarnSpellCheckNoDictionary},
    {"SaveLastPerlScript", &TMySettings::SaveLastPerlScript},
    {"DoSpellCheckWithYo", &TMySettings::DoSpellCheckWithYo},
    {"DoSpellExBothCase", &TMySettings::DoSpellExBothCase},
    {"DoCheckDash", &TMySettings::DoCheckDash},
    {"NodeIndentStrIndex", &TMySettings::NodeIndentStrIndex},
    {"SpellCheckDictionaryQueue", &TMySettings::SpellCheckDictionaryQueue},
    {"SpellCheckCaseMode", &TMySettings::SpellCheckCaseMode},
    {"AutoCompleteDelay", &TMySettings::AutoCompleteDelay},
    {"DoCheckDocDate", &TMySettings::DoCheckDocDate},
    {"TxtDateFormat", &TMySettings::TxtDateFormat},
    {"DoRestrictFileNameLength", &TMySettings::DoRestrictFileNameLength},
    {"MaxFileNameLength", &TMySettings::MaxFileNameLength},
    {"PerlScriptTimeLimit", &TMySettings::PerlScriptTimeLimit},
    {"BookThreads", &TMySettings::BookThreads},
    {"ReportFile", &TMySettings::ReportFile},
    {"KeepRuns", &TMySettings::KeepRuns},
    {"DuplicatesMode", &TMySettings::DuplicatesMode},
    {"OutDirDuplicates", &TMySettings::OutDirDuplicates},
};

// Colors live in section COLORS as text that ColorToText writes and TextToColor reads.
struct TColorKey {
  const char* key;
  TColor TMySettings::*field;
};

const TColorKey kColorKeys[] = {
    {"ColorMain", &TMySettings::ColorMain},
    {"ColorMainSelected", &TMySettings::ColorMainSelected},
    {"ColorNotFound", &TMySettings::ColorNotFound},
    {"ColorNotFoundSelected", &TMySettings::ColorNotFoundSelected},
    {"ColorError", &TMySettings::ColorError},
    {"ColorErrorSelected", &TMySettings::ColorErrorSelected},
    {"ColorBackground", &TMySettings::ColorBackground},
    {"ColorBackGroundSelected", &TMySettings::ColorBackGroundSelected},
    {"ColorAutoCalc", &TMySettings::ColorAutoCalc},
};

const QString kCommon = QStringLiteral("COMMON");
const QString kColors = QStringLiteral("COLORS");

// INI Booleans: "1"/"0" written; on reading also true/false/yes/no are understood.
bool ReadIniBool(const TIniFile& ini, const QString& key, bool def) {
  // Every reader here looks only in section COMMON. Case is ignored: "TRUE" and "Yes" are true, a
  // number is true when it is not zero (e.g. "2"), and any other text gives the default.
  const auto v = ini.Value(kCommon, key);
  if (!v) return def;
  const QString s = v->toLower();
  if (s == QLatin1String("true") || s == QLatin1String("yes")) return true;
  if (s == QLatin1String("false") || s == QLatin1String("no")) return false;
  bool ok = false;
  const int n = s.toInt(&ok);
  return ok ? n != 0 : def;
}

qint64 ReadIniInt(const TIniFile& ini, const QString& key, qint64 def) {
  const auto v = ini.Value(kCommon, key);
  if (!v) return def;
  bool ok = false;
  // A value that does not parse as a 64-bit integer, such as "12a", gives the default.
  const qint64 n = v->toLongLong(&ok);
  return ok ? n : def;
}

QString ReadIniText(const TIniFile& ini, const QString& key, const QString& def) {
  return ini.Value(kCommon, key, def);
}

QString BoolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

QString NodeIndentFor(int index) {
  // Indices 1 to 8 give that many spaces, e.g. 4 gives four spaces; 0 and any other index give one
  // tab.
  if (index >= 1 && index <= 8) return QString(index, QLatin1Char(' '));
  return QStringLiteral("\t");
}

QString ColorToText(TColor color) {
  // The color is written as "$" and six upper-case hex digits padded with zeros, e.g. 255 gives
  // "$0000FF".
  return QLatin1Char('$') + QStringLiteral("%1").arg(color, 6, 16, QLatin1Char('0')).toUpper();
}

bool TextToColor(const QString& text, TColor& color) {
  QString t = text.trimmed();
  int base = 10;
  // A "$" or "0x" prefix (of any case) selects hex, otherwise decimal is read; "$FF" and "0xff"
  // both give 255.
  if (t.startsWith(QLatin1Char('$'))) {
    t = t.mid(1);
    base = 16;
  } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    t = t.mid(2);
    base = 16;
  }
  bool ok = false;
  const qlonglong n = t.toLongLong(&ok, base);
  // A bare prefix leaves empty text and fails. Values from INT32_MIN to UINT32_MAX are accepted,
  // so both the signed and the unsigned 32-bit spelling of a color fit.
  if (!ok || t.isEmpty() || n < INT32_MIN || n > static_cast<qlonglong>(UINT32_MAX)) return false;
  color = static_cast<TColor>(n);
  return true;
}

QString NormalizeDirSetting(const QString& text) {
  const QString t = text.trimmed();
  // An empty or blank entry becomes "/", the unset folder; any other entry gets a trailing "/",
  // e.g. " books " gives "books/".
  if (t.isEmpty()) return QStringLiteral("/");
  return t.endsWith(QLatin1Char('/')) ? t : t + QLatin1Char('/');
}

// Unlike the unset test in RunFolders, the folder must also exist as a directory.
bool IsDirSet(const QString& dir) { return !dir.isEmpty() && dir != QLatin1String("/") && QFileInfo(dir).isDir(); }

void ReadSettingsFile(const QString& fileName, TMySettings& s) {
  // Values are taken over field by field: a key missing from the file, or one that does not parse,
  // gets the value of a default-built record.
  const TMySettings defaults;
  const TIniFile ini(fileName);
  for (const TOptionKey& k : kCommonKeys) {
    const QString key = QString::fromLatin1(k.key);
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(s.*member)>;
          if constexpr (std::is_same_v<T, QString>) s.*member = ReadIniText(ini, key, defaults.*member);
          else if constexpr (std::is_same_v<T, bool>) s.*member = ReadIniBool(ini, key, defaults.*member);
          else {
            const qint64 n = ReadIniInt(ini, key, defaults.*member);
            // A number beyond the int range falls back to the default instead of being cut, e.g.
            // 3000000000 keeps the default.
            s.*member = (n < INT_MIN || n > INT_MAX) ? defaults.*member : static_cast<int>(n);
          }
        },
        k.field);
  }
  const QString dash = ReadIniText(ini, QStringLiteral("DashSymbol"), QString());
  // Only the first character is used; a missing or empty key gives "-".
  s.DashSymbol = dash.isEmpty() ? QLatin1Char('-') : dash.at(0);

  for (const TColorKey& k : kColorKeys) {
    TColor c = defaults.*(k.field);
    const auto v = ini.Value(kColors, QString::fromLatin1(k.key));
    // A missing or unparsable color keeps the default.
    if (!v || !TextToColor(*v, c)) c = defaults.*(k.field);
    s.*(k.field) = c;
  }

  // Corrections of values read from the file.
  if (s.DANickname.trimmed().isEmpty()) s.DANickname = kDefaultNickname;
  // Reading enforces only the lower bound of 8; ApplyShownCorrections also caps the value at 248.
  if (s.MaxFileNameLength < 8) s.MaxFileNameLength = 8;
  // NodeIndentStr is not stored in the file; it is derived from the index on each read.
  s.NodeIndentStr = NodeIndentFor(s.NodeIndentStrIndex);
}

bool WriteSettingsFile(const QString& fileName, const TMySettings& s, QString* error) {
  // Every table key, the dash symbol and every color are set before one Save, whose result and
  // error message are returned.
  TIniFile ini(fileName);
  for (const TOptionKey& k : kCommonKeys) {
    const QString key = QString::fromLatin1(k.key);
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(s.*member)>;
          if constexpr (std::is_same_v<T, QString>) ini.SetValue(kCommon, key, s.*member);
          else if constexpr (std::is_same_v<T, bool>) ini.SetValue(kCommon, key, BoolText(s.*member));
          else ini.SetValue(kCommon, key, QString::number(s.*member));
        },
        k.field);
  }
  ini.SetValue(kCommon, QStringLiteral("DashSymbol"), QString(s.DashSymbol));
  for (const TColorKey& k : kColorKeys) ini.SetValue(kColors, QString::fromLatin1(k.key), ColorToText(s.*(k.field)));
  return ini.Save(error);
}

namespace {
struct TProgramKey {
  const char* key;
  QString TProgramSettings::*field;
};
// These are the text options of TProgramSettings, all read from and written to section COMMON.
const TProgramKey kProgramKeys[] = {
    {"TextEdit", &TProgramSettings::TextEdit},       {"TextEdit2", &TProgramSettings::TextEdit2},
    {"TextRead", &TProgramSettings::TextRead},       {"TextCompare", &TProgramSettings::TextCompare},
    {"CaptionEdit", &TProgramSettings::CaptionEdit}, {"CaptionEdit2", &TProgramSettings::CaptionEdit2},
    {"CaptionRead", &TProgramSettings::CaptionRead}, {"CaptionCompare", &TProgramSettings::CaptionCompare},
    {"ParamEdit", &TProgramSettings::ParamEdit},     {"ParamEdit2", &TProgramSettings::ParamEdit2},
    {"ParamRead", &TProgramSettings::ParamRead},     {"ParamCompare", &TProgramSettings::ParamCompare},
};
}  // namespace

void ReadProgramIni(const QString& fileName, TProgramSettings& p) {
  const TProgramSettings defaults;
  const TIniFile ini(fileName);
  p.IdCount = ReadIniInt(ini, QStringLiteral("IdCount"), defaults.IdCount);
  // A missing key gives an empty string here, not the default record's value; only IdCount falls
  // back to its default.
  for (const TProgramKey& k : kProgramKeys) p.*(k.field) = ReadIniText(ini, QString::fromLatin1(k.key), QString());
}

bool WriteProgramIni(const QString& fileName, const TProgramSettings& p, QString* error) {
  TIniFile ini(fileName);
  ini.SetValue(kCommon, QStringLiteral("IdCount"), QString::number(p.IdCount));
  for (const TProgramKey& k : kProgramKeys) ini.SetValue(kCommon, QString::fromLatin1(k.key), p.*(k.field));
  return ini.Save(error);
}

void ReadSearchFile(const QString& fileName, TMySearchSettings& s) {
  const TMySearchSettings defaults;
  {
    // The INI reader lives only in this block; the expressions are then taken from the raw lines
    // of the file.
    const TIniFile ini(fileName);
    s.InDir = ReadIniText(ini, QStringLiteral("InDir"), defaults.InDir);
    s.OutDir = ReadIniText(ini, QStringLiteral("OutDir"), defaults.OutDir);
    s.DoSubDir = ReadIniBool(ini, QStringLiteral("DoSubDir"), defaults.DoSubDir);
    s.OutFileMode = static_cast<int>(ReadIniInt(ini, QStringLiteral("OutFileMode"), defaults.OutFileMode));
    s.DoDelInpFiles = ReadIniBool(ini, QStringLiteral("DoDelInpFiles"), defaults.DoDelInpFiles);
    s.DoDelInpFromArc = ReadIniBool(ini, QStringLiteral("DoDelInpFromArc"), defaults.DoDelInpFromArc);
    s.IniDlgDir = ReadIniText(ini, QStringLiteral("IniDlgDir"), defaults.IniDlgDir);
    s.DoLowerCase = ReadIniBool(ini, QStringLiteral("DoLowerCase"), defaults.DoLowerCase);
    s.DoOrMode = ReadIniBool(ini, QStringLiteral("DoOrMode"), defaults.DoOrMode);
  }
  // Second pass: every line after the last "[EXPRESSION]" line is an expression.
  s.Expressions.clear();
  QFile f(fileName);
  // A missing or unreadable file leaves Expressions empty; the other fields keep what the INI
  // reader gave.
  if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly)) return;
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  // Lines are split on LF and any trailing CR is removed. Dropping the empty last entry keeps a
  // file that ends in a line break from adding an empty expression.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the final line break
  const qsizetype marker = lines.lastIndexOf(QStringLiteral("[EXPRESSION]"));
  // Only the last marker counts, and it must match the whole line exactly. The lines
  // "[EXPRESSION]", "a", "b" give the expressions "a" and "b"; with no marker there are none.
  if (marker >= 0) s.Expressions = lines.mid(marker + 1);
}

bool WriteSearchFile(const QString& fileName, const TMySearchSettings& s, QString* error) {
  const auto flag = BoolText;
  // The file is built as text, not through TIniFile: the COMMON keys, then the marker, then each
  // expression as one line, in UTF-8 with CR LF endings, the layout ReadSearchFile reads back.
  QStringList lines{
      QStringLiteral("[COMMON]"),
      QStringLiteral("InDir=") + s.InDir,
      QStringLiteral("OutDir=") + s.OutDir,
      QStringLiteral("DoSubDir=") + flag(s.DoSubDir),
      QStringLiteral("OutFileMode=") + QString::number(s.OutFileMode),
      QStringLiteral("DoDelInpFiles=") + flag(s.DoDelInpFiles),
      QStringLiteral("DoDelInpFromArc=") + flag(s.DoDelInpFromArc),
      QStringLiteral("IniDlgDir=") + s.IniDlgDir,
      QStringLiteral("DoLowerCase=") + flag(s.DoLowerCase),
      QStringLiteral("DoOrMode=") + flag(s.DoOrMode),
      QStringLiteral("[EXPRESSION]"),
  };
  lines += s.Expressions;
  QByteArray bytes;
  for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
  // A path that names something other than a regular file is refused before anything is read or
  // written, with the reason WhyNotRegularFile gives.
  if (const QString kind = WhyNotRegularFile(fileName); !kind.isEmpty()) {
    if (error) *error = QStringLiteral("Не могу записать файл ") + fileName + QStringLiteral(": ") + kind;
    return false;
  }
  {
    // A file that already holds these bytes is left untouched (no write, no sync).
    QFile existing(fileName);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
      return true;
  }
  QSaveFile f(fileName);
  errno = 0;  // the system's reason of a failure, said in Russian
  // The buffer's flush is checked here: QSaveFile::commit would not see it fail.
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && f.commit()) return true;
  if (error) *error = QStringLiteral("Не могу записать файл ") + fileName + QStringLiteral(": ") + FileErrorText(f);
  return false;
}

void ApplyShownCorrections(TMySettings& s) {
  auto firstItemUnless = [](int& v, int count) {
    // An index outside 0 to count − 1 resets to the first item, e.g. BadNameMode 4 becomes 0 while
    // 3 stays.
    if (v < 0 || v >= count) v = 0;
  };
  firstItemUnless(s.BadNameMode, 4);
  firstItemUnless(s.LangDetectMode, 3);
  firstItemUnless(s.AuthorIdMode, 3);
  firstItemUnless(s.SpellCheckCaseMode, 3);
  firstItemUnless(s.OutFileMode, 2);
  firstItemUnless(s.NodeIndentStrIndex, 9);
  // Counts are clamped to their limits instead, e.g. MaxFileNameLength 300 becomes 248 and 5
  // becomes 8.
  s.MaxFileNameLength = std::clamp(s.MaxFileNameLength, 8, 248);
  s.LangDetectStrSize = std::clamp(s.LangDetectStrSize, 0, 9999);
  s.BookThreads = std::clamp(s.BookThreads, 0, 64);
  s.KeepRuns = std::clamp(s.KeepRuns, 0, 100);
  firstItemUnless(s.DuplicatesMode, 4);
  // The indent is derived only after NodeIndentStrIndex has been corrected, so it always matches a
  // valid index.
  s.NodeIndentStr = NodeIndentFor(s.NodeIndentStrIndex);
  if (s.DANickname.trimmed().isEmpty()) s.DANickname = kDefaultNickname;
  // The default replaces a blank nickname first; any other nickname is stored without its outer
  // spaces.
  s.DANickname = s.DANickname.trimmed();
  // Every folder option is normalized: an empty one becomes "/", and the rest end with "/".
  for (QString* dir : {&s.InDir, &s.OutDir, &s.OutDirNonValid, &s.OutDirWarn, &s.BackupPath, &s.OutDirTrash,
                       &s.PathForOtherLangsFiles, &s.OutDirDuplicates})
    *dir = NormalizeDirSetting(*dir);
}

}  // namespace shelvix
