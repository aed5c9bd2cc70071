// The duplicates dialog over a small library written by the test and indexed into a real
// reference database: the groups and their captions, one folder or the whole index, the
// corrections of books deleted or changed by hand, opening a book and its folder by
// keyboard (the desktop is reached through QDesktopServices, whose handler for file URLs
// the test takes; the reader program is a script that notes its arguments), the refusals
// in Russian, and the size on a small screen.

#include "DuplicateLibrary.h"
#include "RefDialogSupport.h"
#include "ScriptedInterface.h"
#include "TestFiles.h"
#include "base/RunLog.h"
#include "bookindex/BookFingerprint.h"
#include "bookindex/CollectionIndexer.h"
#include "mainwindow/DuplicatesDlg.h"
#include "refdb/DataModule.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Receives the URLs the dialog asks the desktop to open.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void Open(const QUrl& url) { urls << url; }
};

// A program folder with its reference database and the library, indexed.
struct TIndexedLibrary {
  QTemporaryDir dir;
  QString root = dir.path() + QStringLiteral("/");
  QString prog = root + QStringLiteral("prog/");
  QString lib = root + QStringLiteral("lib/");
  TScriptedInterface ui;
  TRunLog log;
  std::unique_ptr<TDataModule1> dm;

  TIndexedLibrary() {
    PrepareProgramFolder(prog);
    QDir().mkpath(root + QStringLiteral("scratch"));
    WriteDuplicateLibrary(lib);
    dm = std::make_unique<TDataModule1>(prog, ui, log);
  }
  TIndexSummary Index(const QString& folder) {
    TBookIndex index(dm->pFIBDatabase1);
    return TCollectionIndexer(index, root + QStringLiteral("scratch/")).Index(folder);
  }
  QString IniFile() const { return prog + QStringLiteral("Shelvix.ini"); }
};

// The tree as the person reads it: each group's caption with its books below the root.
QStringList Shown(const QAbstractItemModel& model, const QString& root) {
  QStringList groups;
  for (int g = 0; g < model.rowCount(); ++g) {
    const QModelIndex group = model.index(g, 0);
    QStringList books;
    for (int b = 0; b < model.rowCount(group); ++b)
      books << model.index(b, 0, group).data().toString().mid(root.size());
    groups << group.data().toString() + QStringLiteral(": ") + books.join(QStringLiteral(", "));
  }
  return groups;
}

const QString kAnnaKey = BookKey(QStringLiteral("Толстой"), QStringLiteral("Лев"), QStringLiteral("Анна Каренина"),
                                 QStringLiteral("Романы"), QStringLiteral("1"));

QStringList CorrectionLines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// Makes the row of this book current in the dialog's tree.
bool SelectBook(QTreeView* tree, const QString& path) {
  const QAbstractItemModel* model = tree->model();
  for (int g = 0; g < model->rowCount(); ++g)
    for (int b = 0; b < model->rowCount(model->index(g, 0)); ++b) {
      const QModelIndex book = model->index(b, 0, model->index(g, 0));
      if (book.data(TDuplicatesModel::PathRole).toString() != path) continue;
      tree->setCurrentIndex(book);
      return true;
    }
  return false;
}

}  // namespace

class TestDuplicatesDlg : public QObject {
  Q_OBJECT

  std::unique_ptr<TIndexedLibrary> l_;

  template <class T>
  T* Child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
  }

 private Q_SLOTS:
  void init() {
    l_ = std::make_unique<TIndexedLibrary>();
    QVERIFY(l_->dm->Connect());
    const TIndexSummary summary = l_->Index(l_->lib);
    QCOMPARE(summary.Read, 7);
    QCOMPARE(summary.Failed, 1);
  }
  void cleanup() { l_.reset(); }

  // The groups of the library below its folder in the order of the report: same text,
  // same id, the same author, title and series; every group unfolded, the first book
  // current; nothing to correct.
  void showsTheGroupsOfAFolder() {
    TfrmDuplicatesDlg dialog(l_->dm->pFIBDatabase1, l_->IniFile());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Дубликаты"));
    dialog.SetFolder(l_->lib);
    QVERIFY(dialog.Refresh());
    const QString lib = QStringLiteral("lib/");
    QCOMPARE(Shown(dialog.Model(), l_->root),
             (QStringList{QStringLiteral("Одинаковый текст: ") + lib + "a.fb2, " + lib + "arc.zip!/inner/a.fb2, " +
                              lib + "other-description.fb2, " + lib + "sub/renamed.fb2",
                          QStringLiteral("Одинаковый id id-v: ") + lib + "v1.fb2, " + lib + "v2.fb2",
                          QStringLiteral("Возможные дубликаты: ") + kAnnaKey + ": " + lib + "a.fb2, " + lib +
                              "arc.zip!/inner/a.fb2, " + lib + "edition.fb2, " + lib + "sub/renamed.fb2"}));
    auto* tree = Child<QTreeView>(dialog, "trvGroups");
    for (int g = 0; g < dialog.Model().rowCount(); ++g) QVERIFY(tree->isExpanded(dialog.Model().index(g, 0)));
    QCOMPARE(tree->currentIndex().data(TDuplicatesModel::PathRole).toString(), l_->lib + "a.fb2");
    QCOMPARE(Child<QLabel>(dialog, "lblSummary")->text(), QStringLiteral("Групп дубликатов: 3, книг в них: 7"));
    QCOMPARE(CorrectionLines(Child<QListWidget>(dialog, "lstCorrections")),
             QStringList{QStringLiteral("Исправлять не пришлось")});
    QVERIFY(Child<QPushButton>(dialog, "btnOpen")->isEnabled());
  }

  // An empty folder means the whole index: a copy of a book indexed from elsewhere joins
  // its group there, and only there.
  void folderOrWholeIndex_data() {
    QTest::addColumn<bool>("whole");
    QTest::newRow("the library") << false;
    QTest::newRow("the whole index") << true;
  }
  void folderOrWholeIndex() {
    QFETCH(bool, whole);
    const QString elsewhere = l_->root + QStringLiteral("elsewhere/");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::copy(l_->lib + "v1.fb2", elsewhere + "v1-copy.fb2"));
    QCOMPARE(l_->Index(elsewhere).Read, 1);
    TfrmDuplicatesDlg dialog(l_->dm->pFIBDatabase1, l_->IniFile());
    dialog.SetFolder(whole ? QString() : l_->lib);
    QVERIFY(dialog.Refresh());
    const QStringList shown = Shown(dialog.Model(), l_->root);
    QCOMPARE(shown.contains(QStringLiteral("Одинаковый текст: elsewhere/v1-copy.fb2, lib/v1.fb2")), whole);
    QCOMPARE(shown.filter(QStringLiteral("elsewhere/")).isEmpty(), !whole);
  }

  // Books deleted and changed by hand since indexing: "Обновить" corrects the index, says
  // so below the groups and shows the groups as they are now.
  void refreshShowsCorrections() {
    TfrmDuplicatesDlg dialog(l_->dm->pFIBDatabase1, l_->IniFile());
    dialog.SetFolder(l_->lib);
    QVERIFY(dialog.Refresh());
    QVERIFY(QFile::remove(l_->lib + "sub/renamed.fb2"));
    WriteFile(l_->lib + "v2.fb2", IndexedBook("id-v2", "2.0", "Пушкин", "Повести Белкина", "Новый текст."));
    QTest::mouseClick(Child<QPushButton>(dialog, "btnRefresh"), Qt::LeftButton);
    QCOMPARE(CorrectionLines(Child<QListWidget>(dialog, "lstCorrections")),
             (QStringList{QStringLiteral("больше нет, убрана из индекса: ") + l_->lib + "sub/renamed.fb2",
                          QStringLiteral("изменилась после индексации, прочитана снова: ") + l_->lib + "v2.fb2"}));
    const QStringList shown = Shown(dialog.Model(), l_->root);
    // v2 has another id now: the two versions are only possible duplicates.
    const QString pushkinKey = BookKey(QStringLiteral("Пушкин"), QStringLiteral("Лев"), QStringLiteral("Повести Белкина"),
                                       QStringLiteral("Романы"), QStringLiteral("1"));
    QCOMPARE(shown, (QStringList{
                        QStringLiteral("Одинаковый текст: lib/a.fb2, lib/arc.zip!/inner/a.fb2, lib/other-description.fb2"),
                        QStringLiteral("Возможные дубликаты: ") + kAnnaKey +
                            QStringLiteral(": lib/a.fb2, lib/arc.zip!/inner/a.fb2, lib/edition.fb2"),
                        QStringLiteral("Возможные дубликаты: ") + pushkinKey + QStringLiteral(": lib/v1.fb2, lib/v2.fb2")}));
  }

  // Enter on a book opens it: with the desktop's program when no reader is set, with the
  // reader of the settings (and its parameters) when one is; a book in an archive opens
  // as its archive. "Показать в папке" opens the folder of the file.
  void opensBooksByKeyboard_data() {
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("reader");
    QTest::newRow("loose book, desktop") << "sub/renamed.fb2"
                                         << "sub/renamed.fb2" << false;
    QTest::newRow("book in an archive, desktop") << "arc.zip!/inner/a.fb2"
                                                 << "arc.zip" << false;
    QTest::newRow("loose book, reader") << "v2.fb2"
                                        << "v2.fb2" << true;
    QTest::newRow("book in an archive, reader") << "arc.zip!/inner/a.fb2"
                                                << "arc.zip" << true;
  }
  void opensBooksByKeyboard() {
    QFETCH(QString, book);
    QFETCH(QString, file);
    QFETCH(bool, reader);
    const QString noted = l_->root + QStringLiteral("reader-args.txt");
    const QString script = l_->root + QStringLiteral("reader.sh");
    WriteFile(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(noted).toUtf8());
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    TfrmDuplicatesDlg dialog(l_->dm->pFIBDatabase1, l_->IniFile());
    if (reader) dialog.SetReader(script, QStringLiteral("--одна-страница"));
    dialog.SetFolder(l_->lib);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(dialog.Refresh());
    auto* tree = Child<QTreeView>(dialog, "trvGroups");
    QVERIFY(SelectBook(tree, l_->lib + book));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    QVERIFY(dialog.isVisible());  // Enter opened the book, not closed the dialog
    if (reader) {
      QTRY_COMPARE(QString::fromUtf8(ReadFile(noted)),
                   QStringLiteral("--одна-страница\n") + l_->lib + file + QLatin1Char('\n'));
      QVERIFY(catcher.urls.isEmpty());
    } else {
      QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(l_->lib + file)});
    }
    catcher.urls.clear();
    auto* showFolder = Child<QPushButton>(dialog, "btnShowFolder");
    showFolder->setFocus();
    QTest::keyClick(showFolder, Qt::Key_Space);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(l_->lib + file).absolutePath())});
  }

  // What cannot be opened is said, in Russian, naming what failed; the dialog stays.
  void refusals_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("deleteBook");
    QTest::addColumn<QString>("said");
    QTest::newRow("reader missing") << "/нет/такой/программы"
                                    << false << "Не найдена программа для чтения /нет/такой/программы%1";
    QTest::newRow("book deleted") << ""
                                  << true << "Нет файла %1v1.fb2";
  }
  void refusals() {
    QFETCH(QString, reader);
    QFETCH(bool, deleteBook);
    QFETCH(QString, said);
    TfrmDuplicatesDlg dialog(l_->dm->pFIBDatabase1, l_->IniFile());
    dialog.SetReader(reader, QString());
    dialog.SetFolder(l_->lib);
    QVERIFY(dialog.Refresh());
    QVERIFY(SelectBook(Child<QTreeView>(dialog, "trvGroups"), l_->lib + "v1.fb2"));
    if (deleteBook) QVERIFY(QFile::remove(l_->lib + "v1.fb2"));
    TBoxAnswerer boxes;
    QVERIFY(!dialog.OpenCurrentBook());
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(said.arg(deleteBook ? l_->lib : QString())), qPrintable(boxes.texts.first()));
    QCOMPARE(boxes.icons.first(), QMessageBox::Warning);
  }

  // A database the index cannot be read from: an error naming the reference database
  // and the engine's words, no groups, and the summary says so.
  void databaseFailureSaid() {
    TfrmDuplicatesDlg dialog(l_->dm->pFIBDatabase1, l_->IniFile());
    QVERIFY(l_->dm->Disconnect());
    TBoxAnswerer boxes;
    QVERIFY(!dialog.Refresh());
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("Не удалось прочитать индекс книг в базе данных "
                                                           "справочников.\n\nСообщение Firebird: ")),
             qPrintable(boxes.texts.first()));
    QCOMPARE(boxes.icons.first(), QMessageBox::Critical);
    QCOMPARE(dialog.Model().rowCount(), 0);
    QCOMPARE(Child<QLabel>(dialog, "lblSummary")->text(), QStringLiteral("Индекс книг не прочитан"));
  }

  // The dialog fits a 1024 × 600 screen less a panel and a title bar with every control
  // inside it, every control reachable by Tab, and Escape closes it.
  void fitsSmallScreenAndKeyboard() {
    TfrmDuplicatesDlg dialog(l_->dm->pFIBDatabase1, l_->IniFile());
    dialog.SetFolder(l_->lib);
    const QSize screen(1024, 600 - 32 - 30);
    const QSize minimum = dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
    QVERIFY2(minimum.width() <= screen.width() && minimum.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
    dialog.resize(screen);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(dialog.Refresh());
    for (const QWidget* control : dialog.findChildren<QWidget*>()) {
      if (!control->isVisibleTo(&dialog)) continue;
      const QRect at(control->mapTo(&dialog, QPoint(0, 0)), control->size());
      QVERIFY2(dialog.rect().contains(at), qPrintable(control->objectName()));
    }
    QSet<QString> reached;
    for (int i = 0; i < 12; ++i) {
      if (QWidget* focus = QApplication::focusWidget()) reached << focus->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (const char* name : {"edtFolder", "btnFolder", "btnRefresh", "trvGroups", "lstCorrections", "btnOpen",
                             "btnShowFolder", "btnClose"})
      QVERIFY2(reached.contains(QString::fromLatin1(name)), name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
  }
};

SHELVIX_GUI_TEST_MAIN(TestDuplicatesDlg)
#include "tst_duplicatesdlg.moc"
