// What the main window tells the person and a script: a start-up the reference database
// stops, in Russian with the error icon and logged, ending with the start-up exit status;
// warnings with the warning icon; a packet run whose output folder cannot be written;
// and Qt's file dialog naming folders in Russian.

#include "ImmutableFolder.h"
#include "RefDialogSupport.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/ExitCodes.h"
#include "base/Settings.h"
#include "mainwindow/MainWindow.h"
#include "widgets/QtTranslations.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>

using namespace shelvix;
using namespace shelvix::test;

class TstWindowMessages : public QObject {
  Q_OBJECT

 private slots:
  void init() { MySettings = TMySettings{}; }

  // A file in the place of the database that is none: the window says what is wrong and
  // what to do with the error icon and the engine's words below, the log keeps it, the
  // window closes and the program's exit status is the start-up failure. The missing
  // language table before it is a warning.
  void databaseFailureAtStart() {
    QTemporaryDir root;
    const QString prog = root.path() + QStringLiteral("/prog/");
    PrepareRunProgramFolder(prog);
    const QString database = prog + QStringLiteral("shelvixdata.fdb");
    WriteFile(database, QByteArray(64 * 1024, 'x'));
    TForm1 form(prog);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TBoxAnswerer boxes;
    form.Start({});
    QCOMPARE(form.ExitCode(), int(kExitStartup));
    QVERIFY(!form.isVisible());

    const QString said = QStringLiteral("Файл базы данных справочников ") + database +
                         QStringLiteral(" повреждён или не является базой данных.");
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY2(boxes.texts[0].startsWith(QStringLiteral("Не могу найти ") + prog + QStringLiteral("LM/LangTable.txt")),
             qPrintable(boxes.texts[0]));
    QCOMPARE(boxes.icons[0], QMessageBox::Warning);
    QVERIFY2(boxes.texts[1].startsWith(said), qPrintable(boxes.texts[1]));
    QVERIFY2(boxes.texts[1].contains(QStringLiteral("\n\nСообщение Firebird: ")), qPrintable(boxes.texts[1]));
    QCOMPARE(boxes.icons[1], QMessageBox::Critical);

    const QStringList log = ReadLogLines(prog + QStringLiteral("LOGS/LogShelvix_last.txt"));
    QVERIFY2(!log.filter(QRegularExpression(QStringLiteral("^!! ") + QRegularExpression::escape(said))).isEmpty(),
             qPrintable(log.join(QLatin1Char('\n'))));
  }

  // A packet run (/R) whose output folder cannot be written: one error naming the
  // folder, no book tried, and the exit status of a run that did not start.
  void packetRunWithUnwritableOutput() {
    QTemporaryDir root;
    const QString r = root.path() + QLatin1Char('/');
    const QString prog = r + QStringLiteral("prog/");
    PrepareRunProgramFolder(prog);
    for (const char* d : {"in", "out", "invalid", "warn", "trash", "backup", "other"}) QDir().mkpath(r + d);
    QVERIFY(CopyTree(ProgramDir() + QStringLiteral("LM"), prog + QStringLiteral("LM")));
    WriteFile(r + QStringLiteral("in/book.fb2"), PlainBook());
    const QString profile = r + QStringLiteral("profile.ini");
    WriteRunProfile(profile, r, QStringLiteral("DoValidation=0"));
    TImmutableFolder frozen(r + QStringLiteral("out/"));
    if (!frozen.IsSet()) QSKIP("the immutable attribute cannot be set here");
    TForm1 form(prog);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TBoxAnswerer boxes;
    form.Start({QStringLiteral("/I=") + profile, QStringLiteral("/R")});
    QCOMPARE(form.ExitCode(), int(kExitNotStarted));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Нет прав на запись в директорию ") + r + QStringLiteral("out/")});
    QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
    QVERIFY(QFileInfo::exists(r + QStringLiteral("in/book.fb2")));
  }

  // The type column of Qt's own file dialog names a folder in Russian.
  void fileDialogNamesFoldersInRussian() {
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Книги")));
    WriteFile(dir.path() + QStringLiteral("/note.txt"), "x");
    QFileDialog dialog(nullptr, QStringLiteral("Выбор"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Тип"));
    const auto typeOf = [&](const QString& name) {
      const QModelIndex index = model->index(dir.path() + QLatin1Char('/') + name);
      return model->index(index.row(), 2, index.parent()).data().toString();
    };
    QTRY_COMPARE(typeOf(QStringLiteral("Книги")), QStringLiteral("Папка"));
    QVERIFY(!typeOf(QStringLiteral("note.txt")).isEmpty());
    QVERIFY(typeOf(QStringLiteral("note.txt")) != QStringLiteral("Папка"));
  }
};

SHELVIX_GUI_TEST_MAIN(TstWindowMessages)
#include "tst_windowmessages.moc"
