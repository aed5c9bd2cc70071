// The main window's housekeeping commands driven through their menu items: "Удалить
// пустые папки" with its folder dialog and question, and the program's text files opened
// with the desktop's program (the desktop is reached through QDesktopServices, whose
// handler for file URLs the test takes in place of the desktop's).

#include "TestFiles.h"
#include "TestPaths.h"
#include "mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace shelvix;
using namespace shelvix::test;

// Receives the URLs the program asks the desktop to open.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void Open(const QUrl& url) { urls << url; }
};

class TestHousekeepingCommands : public QObject {
  Q_OBJECT

  // Answers the modal windows the command opens, one after the other, while it runs.
  struct TModalAnswers {
    std::function<void(QFileDialog*)> onFileDialog;
    std::function<void(QMessageBox*)> onMessage;
    QStringList messages;
  };
  static void AnswerModals(QTimer& timer, TModalAnswers& answers) {
    QObject::connect(&timer, &QTimer::timeout, [&answers] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible() && answers.onFileDialog) {
        answers.onFileDialog(dialog);
      } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
        answers.messages << box->text();
        if (answers.onMessage) answers.onMessage(box);
      }
    });
    timer.start(50);
  }
  static void ClickButton(QMessageBox* box, const QString& caption) {
    for (QAbstractButton* button : box->buttons())
      if (button->text() == caption) button->click();
  }
  static QString StatusText(TForm1& form) {
    QString text;
    for (QLabel* label : form.statusBar()->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("Удалено"))) text = label->text();
    return text;
  }

 private Q_SLOTS:
  // A tree with empty folders, folders that hold a file, and a file in the chosen folder:
  // "Да" removes the empty ones and keeps the chosen folder; "Нет" removes nothing.
  void deleteEmptyFolders_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("answered yes") << true;
    QTest::newRow("answered no") << false;
  }
  void deleteEmptyFolders() {
    QFETCH(bool, yes);
    QTemporaryDir program, tree;
    const QString root = tree.path() + QStringLiteral("/books");
    for (const char* d : {"a/empty", "a/b/c", "keep/sub", "keep/full"}) QVERIFY(QDir().mkpath(root + "/" + d));
    WriteFile(root + "/keep/full/book.fb2", "<FictionBook/>");
    WriteFile(root + "/note.txt", "x");

    TForm1 form(program.path() + QLatin1Char('/'));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TModalAnswers answers;
    answers.onFileDialog = [&root](QFileDialog* dialog) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      // The path as a whole: typing it key by key lets the edit's completer pop up and
      // take the Enter.
      name->setFocus();
      name->setText(root);
      QTest::keyClick(name, Qt::Key_Return);
    };
    answers.onMessage = [yes](QMessageBox* box) {
      ClickButton(box, yes ? QStringLiteral("Да") : QStringLiteral("Нет"));
    };
    QTimer timer;
    AnswerModals(timer, answers);
    auto* action = form.findChild<QAction*>(QStringLiteral("miDelEmptyDir"));
    QVERIFY(action && action->isEnabled());
    action->trigger();
    timer.stop();

    QCOMPARE(answers.messages, QStringList{QStringLiteral("Удалить пустые папки в\n") + root + QStringLiteral("/ ?")});
    const QStringList gone{"a/empty", "a/b/c", "a/b", "a", "keep/sub"};
    for (const QString& d : gone) QCOMPARE(QFileInfo::exists(root + "/" + d), !yes);
    for (const char* kept : {"", "/keep", "/keep/full", "/keep/full/book.fb2", "/note.txt"})
      QVERIFY2(QFileInfo::exists(root + kept), kept);
    QCOMPARE(StatusText(form), yes ? QStringLiteral("Удалено папок: 5") : QString());
    QVERIFY(action->isEnabled());
  }

  // Each help and reference text of the program folder goes to the desktop as a file URL;
  // a missing one is reported instead.
  void opensTextFiles_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("present");
    QTest::newRow("readme") << "miReadme"
                            << "readme.txt" << true;
    QTest::newRow("history") << "miHistory"
                             << "history.txt" << true;
    QTest::newRow("invalid ids") << "miInvalidId"
                                 << "invalidid.txt" << true;
    QTest::newRow("ISBN") << "miISBN"
                          << "validisbn.txt" << true;
    QTest::newRow("readme missing") << "miReadme"
                                    << "readme.txt" << false;
  }
  void opensTextFiles() {
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(bool, present);
    QTemporaryDir program;
    const QString dir = program.path() + QLatin1Char('/');
    if (present) QVERIFY(QFile::copy(ProgramDir() + file, dir + file));

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    TForm1 form(dir);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TModalAnswers answers;
    answers.onMessage = [](QMessageBox* box) { ClickButton(box, QStringLiteral("OK")); };
    QTimer timer;
    AnswerModals(timer, answers);
    auto* item = form.findChild<QAction*>(action);
    QVERIFY(item && item->isEnabled());
    item->trigger();
    timer.stop();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    if (present) {
      QCOMPARE(catcher.urls.size(), 1);
      QCOMPARE(catcher.urls.front().toLocalFile(), dir + file);
      QVERIFY(answers.messages.isEmpty());
    } else {
      QVERIFY(catcher.urls.isEmpty());
      QCOMPARE(answers.messages, QStringList{QStringLiteral("Не могу найти файл ") + dir + file});
    }
  }
};

QTEST_MAIN(TestHousekeepingCommands)
#include "tst_housekeepingcommands.moc"
