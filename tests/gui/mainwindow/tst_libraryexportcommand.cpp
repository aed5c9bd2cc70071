// "Файл → Экспорт библиотеки (INPX)…" with the keyboard alone: the dialog's fields are
// reached by their letters and filled by typing, a folder missing keeps the dialog open
// with a message and the focus on that field, Enter exports; the log page gets the
// export's lines, a message says what was written, and the catalogue and its archive are
// in the library folder.

#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "mainwindow/LibraryExportDlg.h"
#include "mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace shelvix;
using namespace shelvix::test;

namespace {

QByteArray ValidBook(int n) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
             "<genre>prose_classic</genre><author><first-name>Лев</first-name><last-name>Толстой</last-name>"
             "</author><book-title>Том %1</book-title><lang>ru</lang></title-info><document-info><author>"
             "<nickname>shelvix</nickname></author><date>2026</date><id>id</id><version>1.0</version>"
             "</document-info></description><body><section><p>Текст.</p></section></body></FictionBook>\n")
      .arg(n)
      .toUtf8();
}

// Answers, while the command runs, the modal windows it opens, each by a step of its own.
class TModalSteps : public QObject {
 public:
  std::function<void(TLibraryExportDlg*)> onDialog;
  QStringList messages;

  explicit TModalSteps() {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
        messages << box->text();
        QTest::keyClick(box, Qt::Key_Return);
      } else if (auto* dialog = qobject_cast<TLibraryExportDlg*>(modal); dialog && dialog->isVisible() && onDialog) {
        onDialog(dialog);
      }
    });
    timer_.start(50);
  }

 private:
  QTimer timer_;
};

}  // namespace

class TestLibraryExportCommand : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString program_, books_, library_;

  // Enter on the dialog, from the event loop: the message it may show runs a loop of its
  // own, in which the steps must go on.
  static void PressEnter(QWidget* dialog) {
    QMetaObject::invokeMethod(
        dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Return); }, Qt::QueuedConnection);
  }
  // Types into the field that the letter's mnemonic (Alt + letter) gives the focus.
  static void TypeInto(QWidget* dialog, QChar letter, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, dialog, Qt::Key(letter.toUpper().unicode()), QString(letter), Qt::AltModifier);
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

 private Q_SLOTS:
  void initTestCase() {
    program_ = dir_.path() + "/prog/";
    PrepareRunProgramFolder(program_);  // the schema beside the program
    books_ = dir_.path() + "/books/";
    library_ = dir_.path() + "/library";
    WriteFile(books_ + "a/1.fb2", ValidBook(1));
    WriteFile(books_ + "b/2.fb2", ValidBook(2));
  }

  void exportsByKeyboard() {
    TForm1 form(program_);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TModalSteps steps;
    bool refused = false, filled = false;
    QString focusAfterRefusal;
    steps.onDialog = [&](TLibraryExportDlg* dialog) {
      if (!refused) {
        refused = true;
        TypeInto(dialog, u'п', books_);
        auto* library = dialog->findChild<QLineEdit*>("edtLibrary");
        library->clear();
        PressEnter(dialog);  // no library folder: refused, the focus there
        return;
      }
      if (!filled && steps.messages.size() == 1) {  // the refusal was shown and answered
        filled = true;
        focusAfterRefusal = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        // The message closed, the dialog is the active window again.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        TypeInto(dialog, u'б', library_);
        TypeInto(dialog, u'н', QStringLiteral("Home"));
        QTest::sendKeyEvent(QTest::Click, dialog, Qt::Key(u'К'), QStringLiteral("к"), Qt::AltModifier);
        auto* books = qobject_cast<QSpinBox*>(QApplication::focusWidget());
        QVERIFY(books);
        books->selectAll();
        QTest::keyClicks(books, "1");
        PressEnter(dialog);
      }
    };
    form.findChild<QAction*>("miLibraryExport")->trigger();

    QCOMPARE(focusAfterRefusal, QStringLiteral("edtLibrary"));
    QCOMPARE(steps.messages.value(0), QStringLiteral("Не указана папка библиотеки"));
    QVERIFY2(steps.messages.value(1).startsWith("Библиотека выгружена в " + library_ + "/Home.inpx"),
             qPrintable(steps.messages.join('\n')));
    QCOMPARE(QDir(library_).entryList(QDir::Files),
             QStringList({"fb2-000001-000001.zip", "fb2-000002-000002.zip", "Home.inpx", "shelvix-library.state"}));
    const QString log = form.findChild<QPlainTextEdit*>()->toPlainText();
    QVERIFY2(log.contains("Записан каталог " + library_ + "/Home.inpx"), qPrintable(log));
  }
};

QTEST_MAIN(TestLibraryExportCommand)
#include "tst_libraryexportcommand.moc"
