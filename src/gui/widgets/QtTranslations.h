#pragma once
// Qt's own texts (standard buttons, file dialogs, the context menus of edits) in Russian,
// like the rest of the program, from the Qt translations installed with the system.

#include <QCoreApplication>

namespace shelvix {

// Installs the Russian translation of Qt's base texts into the application, which keeps
// it, with the file type texts of the file dialogs that the catalogue misses ("Папка").
// False when the translation file is not installed (the texts stay English).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace shelvix
