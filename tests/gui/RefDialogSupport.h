#pragma once
// Helpers of the reference dialog tests: driving a modal dialog from inside its event
// loop, answering the message boxes it opens with real button clicks, and the main
// function with a private runtime folder.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace shelvix::test {

// Types a text key by key as a keyboard would (QTest::keyClicks takes Latin-1 only): each
// character is a press and a release carrying the character as its text.
inline void TypeKeys(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

// Runs `driver` once the modal dialog that `open` shows is up; whatever the driver
// leaves open is rejected afterwards, so a failed check never hangs the test.
template <typename TOpen>
auto RunModal(QDialog& dialog, const std::function<void()>& driver, TOpen open) {
  QTimer::singleShot(0, &dialog, [&dialog, driver] {
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    driver();
    if (dialog.isVisible()) dialog.reject();
  });
  return open();
}

// Answers the next message box with the button whose role fits `yes` (Yes/OK or No) and
// records its text. The box is found when it becomes the active modal window.
class TBoxAnswerer : public QObject {
 public:
  QStringList texts;
  QList<QMessageBox::Icon> icons;  // the icon of each box, in the same order
  QList<bool> answers;  // consumed in order; true when empty
  TBoxAnswerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == last_) return;
    last_ = box;
    texts << box->text();
    icons << box->icon();
    const bool yes = answers.isEmpty() ? true : answers.takeFirst();
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      const auto role = box->buttonRole(b);
      if (yes && (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole)) button = b;
      if (!yes && (role == QMessageBox::NoRole || role == QMessageBox::RejectRole)) button = b;
    }
    if (button) QTest::mouseClick(button, Qt::LeftButton);
    else box->done(0);
  }
  QTimer timer_;
  QPointer<QMessageBox> last_;
};

}  // namespace shelvix::test

#define SHELVIX_GUI_TEST_MAIN(TestClass)                                \
  int main(int argc, char* argv[]) {                                    \
    QTemporaryDir runtimeDir;                                           \
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))                 \
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path())); \
    QApplication app(argc, argv);                                       \
    TestClass test;                                                     \
    return QTest::qExec(&test, argc, argv);                             \
  }
