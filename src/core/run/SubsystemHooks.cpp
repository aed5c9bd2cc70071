// Start-up and run-start steps of the main process that hand over to other subsystems.

#include "run/ShelvixCore.h"

#include <QFileInfo>
#include "editor/EditorState.h"
#include "naming/PerlNamingScript.h"
#include "refdb/DataModule.h"
#include "text/TextWords.h"

namespace shelvix {

// Word routines split names at every delimiter from now on.
void TShelvixCore::OnStartupSettingsRead() { SetWordSeparators(WordDelimiters.toString()); }

// The genre list of the editor; a file that cannot be read switches the genre check off.
void TShelvixCore::OnGenresFileFound(const QString& file) {
  QString error;
  if (Editor().GenreList.LoadFromFile(file, &error)) return;
  ui_.ShowMessage(TMessageKind::Warning, error);
  MySettings.DoCheckGenres = false;
  ui_.SettingsChangedByProgram();
}

// The language table and the fingerprints beside it into the editor's detector.
bool TShelvixCore::OnLanguageTableFound(const QString& file) {
  TLangDetect& detector = Editor().LD;
  detector.Clear();
  QString error;
  const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
  if (!detector.LoadLangList(file, &error) || !detector.LoadFingerPrints(folder, QStringLiteral("*.lm"), &error))
    Log_.WriteLogStr(error, 2);
  if (detector.LanguageCount() > 0) return true;
  MySettings.LangDetectMode = 0;
  ui_.SettingsChangedByProgram();
  ui_.ShowMessage(TMessageKind::Warning, QStringLiteral("Не удалось загрузить языки из ") + file +
                                             QStringLiteral("! Определение языка будет заблокировано!"));
  return false;
}

// The script variables of the reference data for a language, read when a book's name is made.
static std::vector<TScriptVar> ScriptVarsOf(TDataModule1& dm, const QString& lang3) {
  std::vector<TScriptVar> vars;
  try {
    TFbQuery& q = dm.qryScriptVars;
    q.Close();
    q.SetParamText(QStringLiteral("LANG"), lang3);
    for (q.ExecQuery(); !q.Eof(); q.Next())
      vars.push_back({q.FieldByNameAsString(QStringLiteral("VARNAME")).trimmed(),
                      q.FieldByNameAsString(QStringLiteral("VARVALUE"))});
    q.Close();
  } catch (const std::exception&) {
    vars.clear();  // without the reference data the script runs without its variables
  }
  return vars;
}

// The naming script of the extended rename mode, loaded for one run.
bool TShelvixCore::LoadNamingScript() {
  NamingScript_ = std::make_unique<TPerlNamingScript>(
      CurDir_, Log_, [this](const QString& lang3) { return ScriptVarsOf(DataModule(), lang3); });
  if (!NamingScript_->PerlLoad()) {
    NamingScript_.reset();
    return false;
  }
  Editor().NamingScript = NamingScript_.get();
  return true;
}

bool TShelvixCore::ReloadNamingScript() {
  UnloadNamingScript();
  return LoadNamingScript();
}

void TShelvixCore::UnloadNamingScript() {
  Editor().NamingScript = nullptr;
  NamingScript_.reset();
}

}  // namespace shelvix
