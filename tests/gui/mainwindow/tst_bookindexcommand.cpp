// The main window's commands over the book index, driven through their menu items on a
// started program folder with its real reference database: "Индекс книг…" with its
// folder dialog, the file count and summary in the status bar, the books that do not read
// in the log, a stop in the middle, and "Дубликаты…" showing what was indexed.

#include "DuplicateLibrary.h"
#include "RefDialogSupport.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "mainwindow/DuplicatesDlg.h"
#include "mainwindow/MainWindow.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// The window as it is, with the person pressing "Остановить" when the status bar shows
// a given text.
class TStoppingWindow : public TForm1 {
 public:
  using TForm1::TForm1;
  QString stopAt;
  QStringList statusTexts;
  void SetStatusText(const QString& text) override {
    TForm1::SetStatusText(text);
    statusTexts << text;
    if (!stopAt.isEmpty() && text == stopAt) btnStopClick();
  }
};

// Chooses the folder in the folder dialog that the command opens.
class TFolderAnswer : public QObject {
 public:
  explicit TFolderAnswer(const QString& folder) : folder_(folder) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      title = dialog->windowTitle();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      name->setFocus();
      name->setText(folder_);
      QTest::keyClick(name, Qt::Key_Return);
    });
    timer_.start(50);
  }
  QString title;

 private:
  QString folder_;
  QTimer timer_;
};

}  // namespace

class TestBookIndexCommand : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  QString prog_, lib_;
  std::unique_ptr<TStoppingWindow> form_;

  QString Status() { return form_->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(); }
  QString Log() { return form_->findChild<QPlainTextEdit*>(QStringLiteral("MemoLog"))->toPlainText(); }
  // Read, unchanged, removed and unreadable of a summary.
  static QList<int> Counts(const QString& summary) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Прочитано книг: (\\d+), без изменений: (\\d+), убрано из индекса: "
                                          "(\\d+), не читаются: (\\d+)$"))
            .match(summary);
    QList<int> counts;
    for (int i = 1; i <= 4; ++i) counts << (m.hasMatch() ? m.captured(i).toInt() : -1);
    return counts;
  }
  void IndexLibrary() {
    TFolderAnswer answer(lib_);
    auto* action = form_->findChild<QAction*>(QStringLiteral("miBookIndex"));
    QVERIFY(action && action->isEnabled());
    action->trigger();
    QCOMPARE(answer.title, QStringLiteral("Индекс книг: папка с книгами"));
    QVERIFY(action->isEnabled());
    QVERIFY(!RunState.InProcess);
  }

 private Q_SLOTS:
  void init() {
    MySettings = TMySettings{};
    RunState = TRunState{};
    prog_ = root_.path() + QStringLiteral("/prog/");
    lib_ = root_.path() + QStringLiteral("/lib/");
    QDir(prog_).removeRecursively();
    QDir(lib_).removeRecursively();
    PrepareRunProgramFolder(prog_);
    QVERIFY(CopyTree(ProgramDir() + QStringLiteral("LM"), prog_ + QStringLiteral("LM")));
    WriteDuplicateLibrary(lib_);
    form_ = std::make_unique<TStoppingWindow>(prog_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    TBoxAnswerer boxes;
    form_->Start({});
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
    QCOMPARE(form_->ExitCode(), 0);
  }
  void cleanup() {
    form_->close();
    form_.reset();
  }

  // The file count while it walks, the summary at the end, the book that does not read as
  // an error of the log; a second time nothing is read again.
  void indexesAChosenFolder() {
    IndexLibrary();
    QVERIFY(form_->statusTexts.contains(QStringLiteral("Индекс книг: просмотрено файлов: 8")));
    QCOMPARE(Status(), QStringLiteral("Прочитано книг: 7, без изменений: 0, убрано из индекса: 0, не читаются: 1"));
    const QString log = Log();
    QVERIFY2(log.contains(QStringLiteral("Индекс книг: ") + lib_), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("!! ") + lib_ + QStringLiteral("broken.fb2: книга не читается")),
             qPrintable(log));
    IndexLibrary();
    QCOMPARE(Status(), QStringLiteral("Прочитано книг: 0, без изменений: 7, убрано из индекса: 0, не читаются: 1"));
  }

  // "Остановить" ends the walk after the file in hand; what was read stays, and the next
  // indexing reads the rest.
  void stopsInTheMiddle() {
    form_->stopAt = QStringLiteral("Индекс книг: просмотрено файлов: 2");
    IndexLibrary();
    QVERIFY2(Status().startsWith(QStringLiteral("Индекс книг прерван. Прочитано книг: ")), qPrintable(Status()));
    QVERIFY(!form_->statusTexts.contains(QStringLiteral("Индекс книг: просмотрено файлов: 3")));
    const QList<int> first = Counts(Status());
    QVERIFY2(first[0] + first[3] >= 1 && first[0] + first[3] <= 2, qPrintable(Status()));
    form_->stopAt.clear();
    IndexLibrary();
    const QList<int> second = Counts(Status());
    QVERIFY2(Status().startsWith(QStringLiteral("Прочитано книг: ")), qPrintable(Status()));
    QCOMPARE(second[1], first[0]);
    QCOMPARE(second[0] + second[1], 7);
    QCOMPARE(second[3], 1);
  }

  // "Дубликаты…" opens on the folder indexed last and shows its groups.
  void duplicatesOfTheIndexedFolder() {
    IndexLibrary();
    QString folder;
    QStringList captions;
    QTimer::singleShot(100, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TfrmDuplicatesDlg*>(w); dialog && dialog->isVisible()) {
          folder = dialog->Folder();
          for (int g = 0; g < dialog->Model().rowCount(); ++g)
            captions << dialog->Model().index(g, 0).data().toString().section(QLatin1Char(':'), 0, 0);
          dialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        }
    });
    form_->findChild<QAction*>(QStringLiteral("miDuplicates"))->trigger();
    QCOMPARE(folder, lib_);
    QCOMPARE(captions, (QStringList{QStringLiteral("Одинаковый текст"), QStringLiteral("Одинаковый id id-v"),
                                    QStringLiteral("Возможные дубликаты")}));
  }
};

SHELVIX_GUI_TEST_MAIN(TestBookIndexCommand)
#include "tst_bookindexcommand.moc"
