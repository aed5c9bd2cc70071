// The book editor window in a real run of the window program: the pipeline stops at a
// doubtful book and shows the window; a scripted person answers through its controls.
// The reference database is the real embedded one of a program folder made for the test.

#include "EditorAuthors.h"
#include "EditorGenres.h"
#include "GenreUpdateDlg.h"
#include "MainWindow.h"
#include "NameDlg.h"
#include "RunFixture.h"
#include "SeriesUpdateDlg.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/Settings.h"
#include "editor/EditorState.h"
#include "refdb/DataModule.h"
#include "refdb/RuleLookup.h"
#include "ui_GenreUpdateDlg.h"
#include "ui_NameDlg.h"
#include "ui_SeriesUpdateDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>

using namespace shelvix;
using namespace shelvix::test;

namespace {

struct TBookSpec {
  QString last = QStringLiteral("Толстой");
  QString first = QStringLiteral("Лев");
  QString title = QStringLiteral("Война и мир");
  QString genre = QStringLiteral("prose_classic");
  QString sequence;  // none when empty
};

QByteArray BookBytes(const TBookSpec& b) {
  const QString sequence =
      b.sequence.isEmpty() ? QString() : QStringLiteral("<sequence name=\"%1\" number=\"1\"/>").arg(b.sequence);
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
             "<description><title-info><genre>%1</genre>"
             "<author><first-name>%2</first-name><last-name>%3</last-name></author>"
             "<book-title>%4</book-title><lang>ru</lang>%5</title-info></description>"
             "<body><section><p>Текст книги.</p></section></body></FictionBook>\n")
      .arg(b.genre, b.first, b.last, b.title, sequence)
      .toUtf8();
}

}  // namespace

Q_DECLARE_METATYPE(TBookSpec)
Q_DECLARE_METATYPE(std::function<void(TForm2&)>)

namespace {

// The person at the window: steps, each a condition and an action, run one after the
// other; message boxes are answered (and recorded) whenever they show. Actions run from
// queued calls, so the dialogs they open get the next steps from the timer.
class TPerson : public QObject {
 public:
  QStringList messages;
  int editorShown = 0;
  struct TStep {
    std::function<bool()> ready;
    std::function<void()> act;
    bool inEditor = false;  // waits while another action is still at work
  };
  std::deque<TStep> steps;

  TPerson() {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }
  // Waits for the editor window (active, so that its keys work), then acts on it.
  void OnEditor(std::function<void(TForm2&)> act) {
    steps.push_back({[] {
                       auto* form = qobject_cast<TForm2*>(QApplication::activeModalWidget());
                       if (!form || !form->isVisible()) return false;
                       if (!form->isActiveWindow()) form->activateWindow();
                       return form->isActiveWindow();
                     },
                     [this, act] {
                       ++editorShown;
                       act(*qobject_cast<TForm2*>(QApplication::activeModalWidget()));
                     },
                     true});
  }
  // Waits for a dialog of a class, then acts on it.
  template <class D>
  void OnDialog(std::function<void(D&)> act) {
    steps.push_back({[] {
                       auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
                       return dialog && dialog->isVisible();
                     },
                     [act] { act(*qobject_cast<D*>(QApplication::activeModalWidget())); }, false});
  }

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (answering_ == box) return;
      answering_ = box;
      messages << box->text();
      QAbstractButton* answer = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
      QMetaObject::invokeMethod(
          this, [answer] { answer->click(); }, Qt::QueuedConnection);
      return;
    }
    if (steps.empty() || (running_ > 0 && steps.front().inEditor) || !steps.front().ready()) return;
    TStep step = std::move(steps.front());
    steps.pop_front();
    ++running_;
    QMetaObject::invokeMethod(
        this,
        [this, step] {
          step.act();
          --running_;
        },
        Qt::QueuedConnection);
  }
  QTimer timer_;
  int running_ = 0;
  QPointer<QMessageBox> answering_;
};

void PressKey(TForm2& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(form.Form().edtBookTitle, key, modifiers);
}

}  // namespace

class TestNameEditor : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString prog_;
  QString root_;
  std::unique_ptr<TForm1> form_;

  // A fresh window over the shared program folder and new run folders with the books.
  void StartWindow(const QString& settings, const QList<QPair<QString, TBookSpec>>& books) {
    CloseWindow();
    root_ = dir_.path() + QStringLiteral("/run%1/").arg(++runs_);
    for (const char* d : {"in", "out", "invalid", "warn", "trash", "backup", "other"}) QDir().mkpath(root_ + d);
    for (const auto& [name, spec] : books) WriteFile(root_ + QStringLiteral("in/") + name, BookBytes(spec));
    const QString profile = root_ + QStringLiteral("profile.ini");
    WriteRunProfile(
        profile, root_,
        QStringLiteral("DoValidation=0\nDoRename=1\nDoRenameExtendedMode=0\nDoDelInpFiles=0\nDoAppendNames=0\n") +
            settings);
    form_ = std::make_unique<TForm1>(prog_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->Start({QStringLiteral("/I=") + profile});
  }
  void CloseWindow() {
    if (form_) form_->close();
    form_.reset();
  }
  int Count(const char* folder) const { return int(FilesBelow(root_ + QLatin1String(folder)).size()); }
  QStringList Files(const char* folder) const {
    return QDir(root_ + QLatin1String(folder)).entryList(QDir::Files, QDir::Name);
  }
  QString OnlyFile(const char* folder) const {
    const QStringList files = FilesBelow(root_ + QLatin1String(folder));
    return files.size() == 1 ? QString::fromUtf8(ReadFile(root_ + QLatin1String(folder) + QLatin1Char('/') + files[0]))
                             : QString();
  }
  int runs_ = 0;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    prog_ = dir_.path() + QStringLiteral("/prog/");
    PrepareRunProgramFolder(prog_);
    QVERIFY(CopyTree(ProgramDir() + QStringLiteral("LM"), prog_ + QStringLiteral("LM")));
  }
  void cleanup() { CloseWindow(); }

  // Every way out of the window gives the book its fate; the window program stops at
  // every book in mode 3, and the command line's packet mode never shows it.
  void decisionButtonsGiveFates_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("F9 accepts") << int(Qt::Key_F9) << "out" << false;
    QTest::newRow("F5 suspicious folder") << int(Qt::Key_F5) << "warn" << false;
    QTest::newRow("F8 trash") << int(Qt::Key_F8) << "trash" << false;
    QTest::newRow("Escape stops the run") << int(Qt::Key_Escape) << "in" << true;
  }
  void decisionButtonsGiveFates() {
    QFETCH(int, key);
    QFETCH(QString, folder);
    QFETCH(bool, stopped);
    TBookSpec other;
    other.title = QStringLiteral("Анна Каренина");
    StartWindow(QStringLiteral("BadNameMode=3\n"),
                {{QStringLiteral("a.fb2"), TBookSpec{}}, {QStringLiteral("b.fb2"), other}});
    TPerson person;
    QString title;
    person.OnEditor([key, &title](TForm2& f) {
      title = f.windowTitle();
      PressKey(f, Qt::Key(key));
    });
    // The second book: shown again unless the run was stopped.
    if (!stopped) person.OnEditor([](TForm2& f) { PressKey(f, Qt::Key_F8); });
    form_->btnGoClick();
    QVERIFY2(person.steps.empty(), "the window did not show for every book");
    QCOMPARE(person.editorShown, stopped ? 1 : 2);
    QVERIFY2(title.startsWith(root_ + QStringLiteral("in/")), qPrintable(title));  // the book's path
    QCOMPARE(Count("in"), 2);                                                      // the inputs are copied
    if (stopped) {
      QCOMPARE(Count("out") + Count("warn") + Count("trash"), 0);
    } else {
      // The first book where its key sent it, the second one in the trash.
      const QByteArray folderName = folder.toUtf8();
      QCOMPARE(Count(folderName.constData()), folder == QLatin1String("trash") ? 2 : 1);
      QCOMPARE(Count("trash"), 2 - (folder == QLatin1String("trash") ? 0 : 1));
    }
  }

  // Books far beyond the usual: 500 authors and a title of 5,000 characters, a cover that
  // does not decode. The window opens, fits the screen, and the book leaves it whole.
  void unusualBooksOpenAndLeaveWhole() {
    StartWindow(QStringLiteral("BadNameMode=3\n"), {});
    QString authors;
    for (int i = 0; i < 500; ++i)
      authors += QStringLiteral("<author><first-name>Имя%1</first-name><last-name>Фамилия</last-name></author>").arg(i);
    const QByteArray crowded =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
            "<genre>prose_classic</genre>%1<book-title>%2</book-title><lang>ru</lang></title-info>"
            "</description><body><section><p>Текст.</p></section></body></FictionBook>\n")
            .arg(authors, QString(5000, QChar(u'ж')))
            .toUtf8();
    WriteFile(root_ + QStringLiteral("in/crowded.fb2"), crowded);
    const QByteArray brokenCover = ReadFile(CorpusBooksDir() + QStringLiteral("fbe-next_fb2-cover-broken.fb2"));
    QVERIFY(!brokenCover.isEmpty());
    WriteFile(root_ + QStringLiteral("in/cover.fb2"), brokenCover);
    TPerson person;
    QList<QSize> sizes;
    for (int i = 0; i < 2; ++i)
      person.OnEditor([&sizes](TForm2& f) {
        sizes << f.frameGeometry().size();
        PressKey(f, Qt::Key_F5);
      });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    for (const QSize& size : sizes)
      QVERIFY2(size.width() <= 1366 && size.height() <= 768, qPrintable(QString::number(size.width())));
    QCOMPARE(Count("warn"), 2);
    QString written;
    for (const QString& file : FilesBelow(root_ + QStringLiteral("warn")))
      if (ReadFile(root_ + QStringLiteral("warn/") + file).contains("Имя499"))
        written = QString::fromUtf8(ReadFile(root_ + QStringLiteral("warn/") + file));
    QCOMPARE(written.count(QStringLiteral("<author>")), 500);
    QVERIFY(written.contains(QString(5000, QChar(u'ж'))));
  }

  // The accept checks keep the window open with their message until the person decides.
  void acceptChecksBlock_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<TBookSpec>("book");
    QTest::addColumn<std::function<void(TForm2&)>>("spoil");
    QTest::addColumn<QString>("message");
    const auto nothing = [](TForm2&) {};
    QTest::newRow("undecided author") << QStringLiteral("BadNameMode=2\nDoCheckName=1\n") << TBookSpec{}
                                      << std::function<void(TForm2&)>(nothing)
                                      << QStringLiteral("Не принято решение по автору!");
    TBookSpec noTitle;
    noTitle.title = QStringLiteral("Без названия");
    QTest::newRow("empty title") << QStringLiteral("BadNameMode=3\n") << noTitle
                                 << std::function<void(TForm2&)>([](TForm2& f) { f.Form().edtBookTitle->clear(); })
                                 << QStringLiteral("Пустое название книги!");
    QTest::newRow("file name typed, not confirmed")
        << QStringLiteral("BadNameMode=3\n") << TBookSpec{}
        << std::function<void(TForm2&)>([](TForm2& f) { QTest::keyClicks(f.Form().edtNewFN, QStringLiteral("x")); })
        << QStringLiteral("Не принято решение по имени файла!");
  }
  void acceptChecksBlock() {
    QFETCH(QString, settings);
    QFETCH(TBookSpec, book);
    QFETCH(std::function<void(TForm2&)>, spoil);
    QFETCH(QString, message);
    TPerson person;
    StartWindow(settings, {{QStringLiteral("a.fb2"), book}});
    bool stayedOpen = false;
    person.OnEditor([&](TForm2& f) {
      spoil(f);
      f.Form().btnSave->click();  // refused: the message box shows while the window stays
    });
    person.OnEditor([&](TForm2& f) {
      stayedOpen = f.isVisible() && f.LastMessage() == message;
      PressKey(f, Qt::Key_F5);
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.messages, QStringList({message}));
    QVERIFY(stayedOpen);
    QCOMPARE(Count("warn"), 1);
    QCOMPARE(Count("out"), 0);
  }

  // "Всегда оставлять исходные ФИО" stores an AUTHORS rule; the next book of that author
  // is settled by the rule and goes through without asking (mode 2).
  void authorDecisionIsStoredAsRule() {
    StartWindow(QStringLiteral("BadNameMode=2\nDoCheckName=1\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    TPerson person;
    QString shownLast;
    bool canKeepAlways = false;
    int codeAfter = 0;
    person.OnEditor([&](TForm2& f) {
      Ui::TForm2& ui = f.Form();
      shownLast = ui.edtLastName->text();
      canKeepAlways = ui.rbSetAlways->isEnabled();
      ui.rbSetAlways->setChecked(true);
      ui.cbxAuthorForCurLang->setChecked(false);  // for every language: the book's is not confirmed
      ui.btnNameWork->click();
      codeAfter = f.State().fb2Data.BookAuthors[0]->CheckErrorCode();
      ui.btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.messages, QStringList());
    QCOMPARE(shownLast, QStringLiteral("Толстой"));
    QVERIFY(canKeepAlways);
    QCOMPARE(codeAfter, 20102);
    QCOMPARE(Count("out"), 1);
    QVERIFY(form_->Core().DataModule().LocateAuthor(QStringLiteral("ТОЛСТОЙ;ЛЕВ;"), QStringLiteral("0")) >= 0);

    // A second run with another book of the same author: no window.
    StartWindow(QStringLiteral("BadNameMode=2\nDoCheckName=1\n"), {{QStringLiteral("b.fb2"), TBookSpec{}}});
    TPerson nobody;
    form_->btnGoClick();
    QCOMPARE(nobody.editorShown, 0);
    QCOMPARE(Count("out"), 1);
  }

  // A series decided through the series dialog ("Заменять", "Всегда") renames the series
  // in the written book and leaves both SERIES rules.
  void seriesDecisionLandsInBookAndReference() {
    TBookSpec book;
    book.sequence = QStringLiteral("Мир");
    StartWindow(QStringLiteral("BadNameMode=3\nDoCheckSeries=1\nDoCheckSeriesAlways=1\nDoRename=0\n"),
                {{QStringLiteral("a.fb2"), book}});
    TPerson person;
    person.OnEditor([](TForm2& f) { f.Form().btnSave->click(); });  // refused: no decision on the series
    person.OnEditor([](TForm2& f) { f.Form().btnSerEdit->click(); });
    person.OnDialog<TFrmSeriesUpdate>([](TFrmSeriesUpdate& d) {
      Ui::TFrmSeriesUpdate& ui = *d.Form();
      ui.edtNewName->setText(QStringLiteral("Война и мир"));
      ui.rbReplace->setChecked(true);
      ui.rbAlways->setChecked(true);
      ui.cbCurLang->setChecked(false);
      ui.btnOk->click();
    });
    person.OnEditor([](TForm2& f) { f.Form().btnSave->click(); });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.messages, QStringList({QStringLiteral("Не принято решение по серии!")}));
    const QString written = OnlyFile("out");
    QVERIFY2(written.contains(QStringLiteral("name=\"Война и мир\"")), qPrintable(written));
    QVERIFY2(!written.contains(QStringLiteral("name=\"Мир\"")), qPrintable(written));
    TDataModule1& dm = form_->Core().DataModule();
    QVERIFY(dm.LocateSeries(QStringLiteral("МИР"), QStringLiteral("0")) >= 0);
    QVERIFY(dm.tblSeries.AsBoolean(QStringLiteral("CHANGE")));
    QCOMPARE(dm.tblSeries.AsString(QStringLiteral("TARGNAME")), QStringLiteral("Война и мир"));
    QVERIFY(dm.LocateSeries(QStringLiteral("ВОЙНА И МИР"), QStringLiteral("0")) >= 0);
    QVERIFY(!dm.tblSeries.AsBoolean(QStringLiteral("CHANGE")));
  }

  // An unknown genre is decided through the genre dialog ("Заменять", "Всегда"): the
  // written book has the new genre and GENRES the rule.
  void genreDecisionLandsInBookAndReference() {
    TBookSpec book;
    book.genre = QStringLiteral("no_such_genre");
    StartWindow(QStringLiteral("BadNameMode=3\nDoCheckGenres=1\nDoRename=0\n"), {{QStringLiteral("a.fb2"), book}});
    TPerson person;
    QStringList shown;
    person.OnEditor([&](TForm2& f) {
      shown << f.Form().lbxGenres->item(0)->text();
      f.Form().btnSave->click();  // refused, opens the genre dialog
    });
    person.OnDialog<TFrmGenreUpdate>([](TFrmGenreUpdate& d) {
      QComboBox* choice = d.Form()->cobGenges;
      choice->setCurrentIndex(choice->findText(QStringLiteral(" sf"), Qt::MatchEndsWith));
      d.SetUpgateMode(2);
      d.Form()->btnOk->click();
    });
    person.OnEditor([&](TForm2& f) {
      shown << f.Form().lbxGenres->item(0)->text();
      f.Form().btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.messages, QStringList({QStringLiteral("Не принято решение по жанру!")}));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], QStringLiteral("no_such_genre (!)"));
    QVERIFY2(!shown[1].endsWith(QStringLiteral(" (!)")), qPrintable(shown[1]));
    const QString written = OnlyFile("out");
    QVERIFY2(written.contains(QStringLiteral("<genre>sf</genre>")), qPrintable(written));
    const auto rule = form_->Core().DataModule().Rules().Genre(QStringLiteral("no_such_genre"));
    QVERIFY(rule.has_value());
    QVERIFY(rule->Change);
    QCOMPARE(rule->TargName, QStringLiteral("sf"));
  }

  // A replacement chosen for the rest of the run ("в текущей сессии") settles the same
  // genre of the same author's next book without a question and without a rule.
  void genreDecisionForTheRun() {
    TBookSpec book;
    book.genre = QStringLiteral("genre_of_this_run");
    TBookSpec next = book;
    next.title = QStringLiteral("Анна Каренина");
    StartWindow(QStringLiteral("BadNameMode=0\nDoCheckGenres=1\nDoRename=0\n"),
                {{QStringLiteral("a.fb2"), book}, {QStringLiteral("b.fb2"), next}});
    TPerson person;
    person.OnEditor([](TForm2& f) { f.Form().btnSave->click(); });  // refused, opens the genre dialog
    person.OnDialog<TFrmGenreUpdate>([](TFrmGenreUpdate& d) {
      QComboBox* choice = d.Form()->cobGenges;
      choice->setCurrentIndex(choice->findText(QStringLiteral(" sf"), Qt::MatchEndsWith));
      d.SetUpgateMode(10);
      d.Form()->btnOk->click();
    });
    person.OnEditor([](TForm2& f) { f.Form().btnSave->click(); });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.editorShown, 2);  // the first book twice (refused, then accepted); the second not at all
    QCOMPARE(Count("out"), 2);
    for (const QString& file : FilesBelow(root_ + QStringLiteral("out")))
      QVERIFY(ReadFile(root_ + QStringLiteral("out/") + file).contains("<genre>sf</genre>"));
    const QStringList lines = form_->Core().Log().Lines().filter(QStringLiteral("сессии"));
    QCOMPARE(lines.size(), 1);  // the book that came second, whichever of the two it was
    QVERIFY2(lines[0].endsWith(QStringLiteral(".fb2: Жанр изменен по справочнику сессии с genre_of_this_run на sf")),
             qPrintable(lines[0]));
    QVERIFY(!form_->Core().DataModule().Rules().Genre(QStringLiteral("genre_of_this_run")).has_value());
  }

  // The external editor (a small script) edits a copy of the book; the copy comes back
  // into the window and is what the run writes. A copy that no longer parses is dropped.
  void editedCopyRoundTrip_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("changed copy") << QStringLiteral("sed -i 's/Война и мир/Анна Каренина/' \"$1\"\n")
                                  << QStringLiteral("Анна Каренина") << QStringList();
    QTest::newRow("garbage") << QStringLiteral("printf 'not a book <' > \"$1\"\n") << QStringLiteral("Война и мир")
                             << QStringList({QStringLiteral("Файл испорчен! Оставляю старую копию.")});
  }
  void editedCopyRoundTrip() {
    QFETCH(QString, script);
    QFETCH(QString, title);
    QFETCH(QStringList, messages);
    const QString editor = dir_.path() + QStringLiteral("/editor%1.sh").arg(runs_);
    WriteFile(editor, ("#!/bin/sh\n" + script).toUtf8());
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    form_->findChild<QLineEdit*>(QStringLiteral("edtEditorText"))->setText(editor);
    TPerson person;
    QString shownTitle;
    person.OnEditor([&](TForm2& f) {
      PressKey(f, Qt::Key_F4);
      shownTitle = f.Form().edtBookTitle->text();
      f.Form().btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.messages, messages);
    QCOMPARE(shownTitle, title);
    const QString written = OnlyFile("out");
    QVERIFY2(written.contains(QStringLiteral("<book-title>") + title + QStringLiteral("</book-title>")),
             qPrintable(written));
  }
};

QTEST_MAIN(TestNameEditor)
#include "tst_nameeditor.moc"
