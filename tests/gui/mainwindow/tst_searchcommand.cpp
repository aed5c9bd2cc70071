// The main window's way into the content search: F8, the menu item and the toolbar button
// open the search dialog filled from the search settings; "Отказаться" leaves everything
// as it was.

#include "base/Settings.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SearchDlg.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace shelvix;

// Fixture holding a temporary folder. Its path with a trailing slash is the main window's program
// folder in every row, and the folder lasts as long as the test object.
class TestSearchCommand : public QObject {
  Q_OBJECT
  QTemporaryDir folder_;

 private Q_SLOTS:
  // One row per way of opening the search: the F8 key, or the object name of a QAction that is
  // triggered directly.
  void opensDialog_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("F8") << "F8";
    QTest::newRow("miGoCond") << "miGoCond";
    QTest::newRow("btnGoCond") << "btnGoCond";
  }
  void opensDialog() {
    QFETCH(QString, how);
    TForm1 form(folder_.path() + QLatin1Char('/'));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Resets the global search settings before filling them, so no field from an earlier row
    // carries over. The expression holds the tag and the pattern joined by '='.
    SearchSettings = TMySearchSettings{};
    SearchSettings.InDir = QStringLiteral("/books/in/");
    SearchSettings.Expressions = {QStringLiteral("description\\title-info\\book-title=^Война")};
    // Copy taken before the dialog opens; cancelling must leave the global settings equal to it.
    const TMySearchSettings before = SearchSettings;

    QString shownDir, shownTag, shownPattern;
    bool seen = false;
    // The dialog runs modally, so the checks run from a timer that fires 200 ms later inside its
    // event loop. The timer reads the fields and presses cancel, which hands control back to the
    // keyClick or trigger below.
    QTimer::singleShot(200, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TfrmSearchDlg*>(w); dialog && dialog->isVisible()) {
          seen = true;
          shownDir = dialog->findChild<QLineEdit*>(QStringLiteral("edtDirFrom"))->text();
          // Row 0 of the grid is expected to hold the expression split at its first '=' into tag
          // and pattern.
          shownTag = dialog->Cell(0, 0);
          shownPattern = dialog->Cell(0, 1);
          dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        }
    });
    if (how == QLatin1String("F8")) {
      QTest::keyClick(&form, Qt::Key_F8);
    } else {
      auto* action = form.findChild<QAction*>(how);
      // The menu-item and toolbar rows need an enabled action of that name; trigger on a disabled
      // action does nothing.
      QVERIFY(action && action->isEnabled());
      action->trigger();
    }
    // Stays false when the timer finds no visible search dialog, that is, when the command did not
    // open one.
    QVERIFY(seen);
    QCOMPARE(shownDir, QStringLiteral("/books/in/"));
    QCOMPARE(shownTag, QStringLiteral("description\\title-info\\book-title"));
    QCOMPARE(shownPattern, QStringLiteral("^Война"));
    QVERIFY(SearchSettings == before);
  }
};

QTEST_MAIN(TestSearchCommand)
#include "tst_searchcommand.moc"
