// Start-up and run-start steps of the main process that hand over to other subsystems.

#include "app/ShelvixCore.h"

#include <QFileInfo>
#include "editor/EditorState.h"
#include "text/TextWords.h"

namespace shelvix {

// Word routines split names at every delimiter from now on.
void TShelvixCore::OnStartupSettingsRead() { SetWordSeparators(WordDelimiters.toString()); }

// The genre list of the editor; a file that cannot be read switches the genre check off.
void TShelvixCore::OnGenresFileFound(const QString& file) {
  QString error;
  if (Editor().GenreList.LoadFromFile(file, &error)) return;
  ui_.ShowMessage(error);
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
  ui_.ShowMessage(QStringLiteral("Не удалось загрузить языки из ") + file +
                  QStringLiteral("! Определение языка будет заблокировано!"));
  return false;
}

// The naming script bridge is not part of this build yet: loading fails, so a run
// switches the extended rename mode off with its log line.
bool TShelvixCore::LoadNamingScript() { return false; }
void TShelvixCore::UnloadNamingScript() {}

}  // namespace shelvix
