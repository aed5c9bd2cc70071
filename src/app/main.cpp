// The Shelvix program: one main window over the core, one instance per program folder.

#include "base/ExitCodes.h"
#include "base/ProcessSetup.h"
#include "db/FbEnvironment.h"
#include "mainwindow/MainWindow.h"
#include "widgets/ProgramIcon.h"
#include "widgets/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Shelvix"));
  shelvix::EnsureUtf8Locale();
  shelvix::InstallQtTranslations(app);
  // Every window of the program shows the program's icon.
  QApplication::setWindowIcon(shelvix::ProgramIcon());

  const QString folder = shelvix::ProgramFolder();
  shelvix::TInstanceLock lock(folder);
  if (!lock.Acquire()) {
    QMessageBox::critical(nullptr, QStringLiteral("Shelvix"), lock.Message());
    return shelvix::kExitStartup;
  }
  const shelvix::TProgramFirebirdLockDir engineFolder(folder);

  shelvix::TForm1 form(folder);
  form.show();
  // Start-up runs inside the event loop, so that a start-up that ends the program (or a
  // packet run that closes the window) quits the loop like any other close.
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  QMetaObject::invokeMethod(
      &form, [&form, arguments] { form.Start(arguments); }, Qt::QueuedConnection);
  const int loopCode = QApplication::exec();
  // A failed start-up or packet run closes the window like any close: the window says why
  // the program ends, so that a script sees it.
  return loopCode != 0 ? loopCode : form.ExitCode();
}
