// The book editor window in a real run of the window program: the pipeline stops at a
// doubtful book and shows the window; a scripted person answers through its controls.
// The reference database is the real embedded one of a program folder made for the test.

#include "InputTree.h"
#include "RunFixture.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/Settings.h"
#include "bookeditor/EditorAuthors.h"
#include "bookeditor/EditorGenres.h"
#include "bookeditor/GenreUpdateDlg.h"
#include "bookeditor/NameDlg.h"
#include "bookeditor/SeriesUpdateDlg.h"
#include "editor/EditorRules.h"
#include "editor/EditorState.h"
#include "mainwindow/MainWindow.h"
#include "refdb/DataModule.h"
#include "refdb/RuleLookup.h"
#include "ui_GenreUpdateDlg.h"
#include "ui_NameDlg.h"
#include "ui_SeriesUpdateDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QRegularExpression>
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
  QString genreMatch;  // no "match" attribute when empty
  QString sequence;    // none when empty
  QString sequences;   // the title-info sequences as XML, when set (instead of sequence)
  QString publish;     // the content of publish-info; none when empty
  QString lang = QStringLiteral("ru");
  QString body = QStringLiteral("Текст книги.");
};

QByteArray BookBytes(const TBookSpec& b) {
  QString sequence =
      b.sequence.isEmpty() ? QString() : QStringLiteral("<sequence name=\"%1\" number=\"1\"/>").arg(b.sequence);
  if (!b.sequences.isEmpty()) sequence = b.sequences;
  const QString genre =
      (b.genreMatch.isEmpty() ? QStringLiteral("<genre>") : QStringLiteral("<genre match=\"%1\">").arg(b.genreMatch)) +
      b.genre + QStringLiteral("</genre>");
  const QString publish = b.publish.isEmpty()
                              ? QString()
                              : QStringLiteral("<publish-info>") + b.publish + QStringLiteral("</publish-info>");
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
             "<description><title-info>%1"
             "<author><first-name>%2</first-name><last-name>%3</last-name></author>"
             "<book-title>%4</book-title><lang>%5</lang>%6</title-info>%7</description>"
             "<body><section><p>%8</p></section></body></FictionBook>\n")
      .arg(genre, b.first, b.last, b.title, b.lang, sequence, publish, b.body)
      .toUtf8();
}

// The sequences of one section of a written book, nested: "name{sub{}}next{}".
QString SequencesOf(const QString& xml, const QString& section) {
  QXmlStreamReader r(xml);
  QString out;
  bool inside = false;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == section) inside = true;
    if (r.isEndElement() && r.name() == section) inside = false;
    if (!inside || r.name() != QLatin1String("sequence")) continue;
    if (r.isStartElement()) out += r.attributes().value(QLatin1String("name")).toString() + QLatin1Char('{');
    if (r.isEndElement()) out += QLatin1Char('}');
  }
  return out;
}

// Opens the context menu of a widget as a right click at pos does; answers the menu's
// items (object name: caption, disabled ones marked "-") and triggers the named one.
QMap<QString, QString> UseMenu(QWidget* widget, const QPoint& pos, const QString& item) {
  QMap<QString, QString> items;
  QTimer chooser;
  chooser.setInterval(10);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    if (!menu) return;
    chooser.stop();
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      items.insert(a->objectName(), a->isEnabled() ? a->text() : QStringLiteral("-"));
      if (a->objectName() == item && a->isEnabled()) chosen = a;
    }
    menu->close();
    if (chosen) chosen->trigger();
  });
  chooser.start(0);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
  QApplication::sendEvent(widget, &event);
  return items;
}

// A small shell script as an external program, made executable.
QString WriteProgram(const QString& path, const QString& body) {
  WriteFile(path, ("#!/bin/sh\n" + body).toUtf8());
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// The body of a program that writes the files it has open into "$0.fds" and the
// arguments it got, one a line, into "$0.args".
const QString kArgsProgram = QStringLiteral(
    "ls -l /proc/$$/fd > \"$0.fds\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.part\"; done\n"
    "mv \"$0.part\" \"$0.args\"\n");

// The program inherited none of the files the window program holds open (its reference
// database above all, which a program left running would keep locked).
bool InheritedNothing(const QString& program) {
  const QByteArray fds = ReadFile(program + QStringLiteral(".fds"));
  return !fds.isEmpty() && !fds.contains(".fdb") && !fds.contains("firebird");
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
  // Answers to questions by their text; any other box is answered with its escape button.
  QMap<QString, QMessageBox::StandardButton> replies;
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
      if (replies.contains(box->text())) answer = box->button(replies.value(box->text()));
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

// Types any text key by key (QTest::keyClicks knows only ASCII).
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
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
    person.replies.insert(QStringLiteral("Прервать обработку?"), QMessageBox::Yes);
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

  // "Предпросмотр" in a mode that asks about every book: no editor opens, each book is
  // named as one that would ask, and nothing leaves the input.
  void previewOpensNoEditor() {
    TBookSpec other;
    other.title = QStringLiteral("Анна Каренина");
    StartWindow(QStringLiteral("BadNameMode=3\nDoDelInpFiles=1\n"),
                {{QStringLiteral("a.fb2"), TBookSpec{}}, {QStringLiteral("b.fb2"), other}});
    TPerson person;
    form_->btnPreviewClick();
    QCOMPARE(person.editorShown, 0);
    QCOMPARE(Count("in"), 2);
    QCOMPARE(Count("out") + Count("warn") + Count("trash"), 0);
    const QStringList lines = form_->Core().Log().Lines();
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("(^|\\s)(a|b)\\.fb2: спросит$"))).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral(", спросит - 2")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("Это был предпросмотр")).size(), 1);
  }

  // Books far beyond the usual: 500 authors and a title of 5,000 characters, a cover that
  // does not decode. The window opens, fits the screen, and the book leaves it whole.
  void unusualBooksOpenAndLeaveWhole() {
    SHELVIX_NEEDS_CORPUS();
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
    QList<QPair<QSize, QSize>> sizes;  // the window's, the screen's room
    for (int i = 0; i < 2; ++i)
      person.OnEditor([&sizes](TForm2& f) {
        sizes << qMakePair(f.frameGeometry().size(), f.screen()->availableGeometry().size());
        PressKey(f, Qt::Key_F5);
      });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    for (const auto& [size, room] : sizes)
      QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
               qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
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
  // into the window and is what the run writes. A copy that no longer parses, or that is
  // no book at all, is dropped. An editor that hangs is given up on through the waiting
  // box: the program is ended, the window and the run go on, and what it had saved into
  // the copy before is still taken back.
  void editedCopyRoundTrip_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("changed copy") << QStringLiteral("sed -i 's/Война и мир/Анна Каренина/' \"$1\"\n") << false
                                  << QStringLiteral("Анна Каренина") << QStringList();
    QTest::newRow("garbage") << QStringLiteral("printf 'not a book <' > \"$1\"\n") << false
                             << QStringLiteral("Война и мир")
                             << QStringList({QStringLiteral("Файл испорчен! Оставляю старую копию.")});
    QTest::newRow("well-formed, but no book")
        << QStringLiteral("printf '<?xml version=\"1.0\"?>\\n<html><body>x</body></html>\\n' > \"$1\"\n") << false
        << QStringLiteral("Война и мир") << QStringList({QStringLiteral("Файл испорчен! Оставляю старую копию.")});
    QTest::newRow("hangs without saving")
        << QStringLiteral("ls -l /proc/$$/fd > \"$0.fds\"\necho $$ > \"$0.pid\"\nexec sleep 300\n") << true
        << QStringLiteral("Война и мир") << QStringList();
    QTest::newRow("saves, then hangs")
        << QStringLiteral(
               "sed -i 's/Война и мир/Анна Каренина/' \"$1\"\nls -l /proc/$$/fd > \"$0.fds\"\n"
               "echo $$ > \"$0.pid\"\nexec sleep 300\n")
        << true << QStringLiteral("Анна Каренина") << QStringList();
  }
  void editedCopyRoundTrip() {
    QFETCH(QString, script);
    QFETCH(bool, hangs);
    QFETCH(QString, title);
    QFETCH(QStringList, messages);
    const QString editor = WriteProgram(dir_.path() + QStringLiteral("/editor%1.sh").arg(runs_), script);
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\nDoSaveOrigFileTime=1\n"),
                {{QStringLiteral("a.fb2"), TBookSpec{}}});
    // The book's own time stamp, which a copy taken back keeps.
    const QDateTime bookTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
      QFile input(root_ + QStringLiteral("in/a.fb2"));
      QVERIFY(input.open(QIODevice::ReadWrite));
      QVERIFY(input.setFileTime(bookTime, QFileDevice::FileModificationTime));
    }
    form_->findChild<QLineEdit*>(QStringLiteral("edtEditorText"))->setText(editor);
    TPerson person;
    QString shownTitle;
    QString waitText;
    person.OnEditor([&](TForm2& f) {
      PressKey(f, Qt::Key_F4);
      shownTitle = f.Form().edtBookTitle->text();
      f.Form().btnSave->click();
    });
    if (hangs)
      person.OnDialog<QProgressDialog>([&](QProgressDialog& d) {
        waitText = d.labelText();
        QTest::qWait(200);  // the program is well under way
        QPushButton* stop = d.findChild<QPushButton*>();
        QVERIFY(stop);
        QCOMPARE(stop->text(), QStringLiteral("Прекратить ожидание"));
        stop->click();
      });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.messages, messages);
    QCOMPARE(shownTitle, title);
    const QString written = OnlyFile("out");
    QVERIFY2(written.contains(QStringLiteral("<book-title>") + title + QStringLiteral("</book-title>")),
             qPrintable(written));
    const QStringList started =
        form_->Core().Log().Lines().filter(QStringLiteral("Запуск внешнего редактора для копии "));
    QCOMPARE(started.size(), 1);
    const QString copy = started[0].section(QStringLiteral("копии файла "), 1);
    if (title != QStringLiteral("Война и мир"))  // taken back
      QCOMPARE(QFileInfo(copy).lastModified(), bookTime);
    const QStringList given = form_->Core().Log().Lines().filter(QStringLiteral("Ожидание внешнего редактора"));
    QCOMPARE(given.size(), hangs ? 1 : 0);
    if (hangs) {
      QVERIFY2(waitText.contains(QFileInfo(editor).fileName()), qPrintable(waitText));
      QVERIFY2(InheritedNothing(editor), ReadFile(editor + QStringLiteral(".fds")).constData());
      const QByteArray pid = ReadFile(editor + QStringLiteral(".pid")).trimmed();
      QVERIFY(!pid.isEmpty());
      QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), "the program still runs");
    }
  }

  // The case commands and quoting of the text menu, by their keys and by the menu itself:
  // on the selection when there is one, else on the whole text; the title lands in the
  // book's model at once.
  void caseCommandsAndQuoting_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("command");  // a key sequence, or the name of a menu item
    QTest::addColumn<QString>("expected");
    const QString title = QStringLiteral("edtBookTitle");
    QTest::newRow("sentence case by key") << title << "вОйНа И мИр" << -1 << 0 << "Ctrl+Alt+S"
                                          << "Война и мир";
    QTest::newRow("sentence case by menu") << title << "вОйНа И мИр" << -1 << 0 << "miSentence"
                                           << "Война и мир";
    QTest::newRow("capitalize the selection by key") << title << "война и мир" << 6 << 5 << "Ctrl+Alt+C"
                                                     << "война И Мир";
    QTest::newRow("upper case of the selection by menu") << title << "война и мир" << 0 << 5 << "miUppercase"
                                                         << "ВОЙНА и мир";
    QTest::newRow("lower case by key") << title << "ВОЙНА И МИР" << -1 << 0 << "Ctrl+Alt+L"
                                       << "война и мир";
    QTest::newRow("upper case by key in an author field") << "edtLastName"
                                                          << "толстой" << -1 << 0 << "Ctrl+Alt+U"
                                                          << "ТОЛСТОЙ";
    QTest::newRow("quoting the whole text") << title << "Война и мир" << -1 << 0 << "miQuoting"
                                            << "«Война и мир»";
    QTest::newRow("quoting the selection") << title << "книга мастер" << 6 << 6 << "miQuoting"
                                           << "книга «мастер»";
    QTest::newRow("quoting an empty edit does nothing") << "edtVersion"
                                                        << "" << -1 << 0 << "miQuoting"
                                                        << "";
  }
  void caseCommandsAndQuoting() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    TPerson person;
    QString shown, model;
    person.OnEditor([&](TForm2& f) {
      auto* edit = f.findChild<QLineEdit*>(field);
      QVERIFY(edit);
      edit->setFocus();
      edit->setText(text);
      if (selStart >= 0) edit->setSelection(selStart, selLength);
      if (command.startsWith(QLatin1String("mi"))) UseMenu(edit, QPoint(5, 5), command);
      else QTest::keySequence(edit, QKeySequence(command));
      shown = edit->text();
      model = f.State().fb2Data.BookTitle.NewValue();
      f.Form().btnMoveTrashDir->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(shown, expected);
    if (field == QLatin1String("edtBookTitle")) QCOMPARE(model, expected);
  }

  // A title or a series name whose letter case the spelling dictionary doubts: the
  // text menu of the title and the menu of the series trees offer the suggestion and the
  // doubted word for the exception words; either settles the name.
  void spellingSuggestion_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("title replaced by the suggestion") << "title"
                                                      << "поездка в москву"
                                                      << "miReplace"
                                                      << "Заменить на \"Поездка в Москву\""
                                                      << "<book-title>Поездка в Москву</book-title>" << QStringList();
    QTest::newRow("title word becomes an exception word")
        << "title"
        << "История ссср"
        << "miToExlusions"
        << "Добавить \"ссср\" в слова-исключения"
        << "<book-title>История ссср</book-title>"
        << QStringList({QStringLiteral("\"ссср\" добавлено в слова-исключения для языка ru")});
    QTest::newRow("series replaced by the suggestion")
        << "series"
        << "поездка в москву"
        << "miSReplace"
        << "Заменить на \"Поездка в Москву\""
        << "<sequence name=\"Поездка в Москву\" number=\"1\"/>" << QStringList();
    QTest::newRow("series word becomes an exception word")
        << "series"
        << "История кпсс"
        << "miSToExclusions"
        << "Добавить \"кпсс\" в слова-исключения"
        << "<sequence name=\"История кпсс\" number=\"1\"/>"
        << QStringList({QStringLiteral("\"кпсс\" добавлено в слова-исключения для языка ru")});
  }
  void spellingSuggestion() {
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, written);
    QFETCH(QStringList, messages);
    const bool title = where == QLatin1String("title");
    TBookSpec book;
    if (title) book.title = name;
    else book.sequence = name;
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\nSpellCheckCaseMode=2\nDoCheckSeries=1\n"),
                {{QStringLiteral("a.fb2"), book}});
    TPerson person;
    QMap<QString, QString> items;
    QString doubt, after;
    person.OnEditor([&](TForm2& f) {
      Ui::TForm2& ui = f.Form();
      if (title) {
        doubt = ui.lblBookTitle->toolTip();
        ui.edtBookTitle->setFocus();
        ui.edtBookTitle->end(false);
        items = UseMenu(ui.edtBookTitle, QPoint(5, 5), item);
      } else {
        QTreeWidgetItem* node = ui.trvSeries->topLevelItem(0);
        doubt = node ? node->text(0) : QString();
        if (!node) return ui.btnMoveTrashDir->click();
        ui.trvSeries->setCurrentItem(node);
        items = UseMenu(ui.trvSeries->viewport(), ui.trvSeries->visualItemRect(node).center(), item);
        node = ui.trvSeries->topLevelItem(0);
        after = node ? node->text(0) : QString();
      }
      ui.btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    if (title) QVERIFY2(doubt.startsWith(QStringLiteral("Ожидается по регистру: ")), qPrintable(doubt));
    else
      QVERIFY2(doubt.endsWith(QStringLiteral("(!)")) && !after.endsWith(QStringLiteral("(!)")),
               qPrintable(doubt + QStringLiteral(" / ") + after));
    QCOMPARE(items.value(item), caption);
    QCOMPARE(person.messages, messages);
    QVERIFY2(OnlyFile("out").contains(written), qPrintable(OnlyFile("out")));
  }

  // A book whose text is Russian but whose description says English: the language line
  // shows the detected language; replacing takes it, keeping confirms the book's own.
  void languageLine_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("logged");
    QTest::newRow("replaced by the detected language") << "btnLangReplace"
                                                       << "ru" << true;
    QTest::newRow("the book's own kept") << "btnLangSkip"
                                         << "en" << false;
  }
  void languageLine() {
    QFETCH(QString, button);
    QFETCH(QString, lang);
    QFETCH(bool, logged);
    TBookSpec book;
    book.lang = QStringLiteral("en");
    book.body = QStringLiteral(
        "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему. Все "
        "смешалось в доме Облонских. Жена узнала, что муж был в связи с бывшею в их доме француженкою-"
        "гувернанткой, и объявила мужу, что не может жить с ним в одном доме. Положение это продолжалось уже "
        "третий день и мучительно чувствовалось и самими супругами, и всеми членами семьи, и домочадцами.");
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\nLangDetectMode=2\n"), {{QStringLiteral("a.fb2"), book}});
    TPerson person;
    QString before, chosen, after, afterDesc;
    person.OnEditor([&](TForm2& f) {
      Ui::TForm2& ui = f.Form();
      before = ui.lblLanngDesc->text();
      chosen = ui.cbxLang->currentText();
      f.findChild<QAbstractButton*>(button)->click();
      after = ui.lblLang->text();
      afterDesc = ui.lblLanngDesc->text();
      ui.btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(person.messages, QStringList());
    QVERIFY2(!before.isEmpty(), "the language's doubt is not shown");
    QVERIFY2(chosen.endsWith(QStringLiteral(" (ru)")), qPrintable(chosen));  // the detected language
    QVERIFY2(after.endsWith(QStringLiteral("(") + lang + QStringLiteral(")")), qPrintable(after));
    QCOMPARE(afterDesc, QString());
    QVERIFY2(OnlyFile("out").contains(QStringLiteral("<lang>") + lang + QStringLiteral("</lang>")),
             qPrintable(OnlyFile("out")));
    QCOMPARE(form_->Core().Log().Lines().filter(QStringLiteral("Изменен язык с en на ru")).size(), logged ? 1 : 0);
  }

  // The reader and the compare program are started with argument lists: the parameter
  // text split as a command line (no shell sees it), then the copies. The reader gets the
  // book with the window's changes or as found; the compare program the copy as found
  // (".Old") and the one with the changes (".New").
  void readerAndCompareGetArguments_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("withChanges");
    QTest::addColumn<QStringList>("copyMarks");  // what each copy's name holds, in order
    QTest::addColumn<QStringList>("copyTitles");
    QTest::newRow("reader, with changes")
        << int(Qt::Key_F3) << int(Qt::NoModifier) << true << QStringList({QStringLiteral("a.fb2")})
        << QStringList({QStringLiteral("Анна Каренина")});
    QTest::newRow("reader, as found") << int(Qt::Key_F3) << int(Qt::NoModifier) << false
                                      << QStringList({QStringLiteral("a.fb2")})
                                      << QStringList({QStringLiteral("Война и мир")});
    QTest::newRow("compare") << int(Qt::Key_F3) << int(Qt::ControlModifier) << true
                             << QStringList({QStringLiteral("a.Old"), QStringLiteral("a.New")})
                             << QStringList({QStringLiteral("Война и мир"), QStringLiteral("Анна Каренина")});
  }
  void readerAndCompareGetArguments() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, withChanges);
    QFETCH(QStringList, copyMarks);
    QFETCH(QStringList, copyTitles);
    const QString program = WriteProgram(dir_.path() + QStringLiteral("/program%1.sh").arg(runs_), kArgsProgram);
    const QString parameters = QStringLiteral("-p \"два слова\" $(touch PWNED) ;");
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    // The programs are options of the program folder, set on the page "Настройки".
    for (const char* edit : {"edtEditorRead", "edtProgramCompare"})
      form_->findChild<QLineEdit*>(QLatin1String(edit))->setText(program);
    for (const char* edit : {"edtParamViewer", "edtParamCompare"})
      form_->findChild<QLineEdit*>(QLatin1String(edit))->setText(parameters);
    TPerson person;
    bool started = false;
    person.OnEditor([&](TForm2& f) {
      f.Form().edtBookTitle->setText(QStringLiteral("Анна Каренина"));
      f.Form().cbxReadWithChanges->setChecked(withChanges);
      PressKey(f, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      started = QTest::qWaitFor([&] { return QFileInfo::exists(program + QStringLiteral(".args")); }, 10000);
      PressKey(f, Qt::Key_F8);
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QVERIFY2(started, "the program did not run");
    QCOMPARE(person.messages, QStringList());
    QStringList args = QString::fromUtf8(ReadFile(program + QStringLiteral(".args"))).split(QLatin1Char('\n'));
    args.removeLast();  // after the last line end
    QVERIFY2(InheritedNothing(program), ReadFile(program + QStringLiteral(".fds")).constData());
    QCOMPARE(args.mid(0, 5), QStringList({QStringLiteral("-p"), QStringLiteral("два слова"), QStringLiteral("$(touch"),
                                          QStringLiteral("PWNED)"), QStringLiteral(";")}));
    const QStringList copies = args.mid(5);
    QCOMPARE(copies.size(), copyMarks.size());
    const QByteArray input = ReadFile(root_ + QStringLiteral("in/a.fb2"));
    for (int i = 0; i < copies.size(); ++i) {
      QVERIFY2(QFileInfo(copies[i]).fileName().startsWith(copyMarks[i]), qPrintable(copies[i]));
      QVERIFY2(!copies[i].startsWith(root_), "a copy in the book's own folder");
      const QByteArray copy = ReadFile(copies[i]);
      QVERIFY2(copy.contains(("<book-title>" + copyTitles[i] + "</book-title>").toUtf8()), copy.constData());
      // A copy as found is the input byte for byte.
      if (copyTitles[i] == QStringLiteral("Война и мир")) QCOMPARE(copy, input);
      QVERIFY(!QFileInfo::exists(QFileInfo(copies[i]).absolutePath() + QStringLiteral("/PWNED")));
    }
  }

  // Similar names of the author from the reference: the list offers the stored spelling,
  // and taking it fills the replacement fields; replacing once writes it into the book.
  void similarAuthorName() {
    TBookSpec book;
    book.last = QStringLiteral("Достаевский");
    book.first = QStringLiteral("Федор");
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\nDoShowSimilarAuthors=1\n"),
                {{QStringLiteral("a.fb2"), book}});
    TAuthorName stored;
    stored.LName = QStringLiteral("Достоевский");
    stored.FName = QStringLiteral("Федор");
    stored.MName = QStringLiteral("Михайлович");
    StoreAuthorRule(form_->Core().DataModule(), QStringLiteral("ДОСТОЕВСКИЙ;ФЕДОР;МИХАЙЛОВИЧ"), QStringLiteral("0"),
                    false, stored, {});
    TPerson person;
    QStringList offered;
    QStringList taken;
    bool replaceOnce = false;
    person.OnEditor([&](TForm2& f) {
      Ui::TForm2& ui = f.Form();
      for (int i = 0; i < ui.cobSimilar->count(); ++i) offered << ui.cobSimilar->itemText(i);
      const int at = ui.cobSimilar->findText(QStringLiteral("Достоевский"), Qt::MatchContains);
      if (at < 0) return f.Form().btnMoveTrashDir->click();
      ui.cobSimilar->setCurrentIndex(at);
      ui.btnSimilarUp->click();
      taken = {ui.edtLastName->text(), ui.edtFirstName->text(), ui.edtMiddleName->text()};
      replaceOnce = ui.rbRepOnce->isChecked();
      ui.btnNameWork->click();
      ui.btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QVERIFY2(!offered.filter(QStringLiteral("Достоевский")).isEmpty(), qPrintable(offered.join(QLatin1Char('|'))));
    QCOMPARE(taken,
             QStringList({QStringLiteral("Достоевский"), QStringLiteral("Федор"), QStringLiteral("Михайлович")}));
    QVERIFY(replaceOnce);
    const QString written = OnlyFile("out");
    QVERIFY2(written.contains(QStringLiteral("<last-name>Достоевский</last-name>")), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("<middle-name>Михайлович</middle-name>")), qPrintable(written));
    QCOMPARE(form_->Core().Log().Lines().filter(QStringLiteral("Изменен автор с ")).size(), 1);
  }

  // Series move between the book's series and the publisher's, and in and out of a
  // series as its sub-series; the written book has them where they were put.
  void seriesMoveBetweenTrees_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("titleInfo");
    QTest::addColumn<QString>("publishInfo");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("first book series up: to the end of the publisher's") << "trvSeries"
                                                                         << "Альфа"
                                                                         << "btnSerUp"
                                                                         << "Бета{}"
                                                                         << "Гамма{}Альфа{Дочь{}}"
                                                                         << "Серия Альфа перемещена в publish-info";
    QTest::newRow("last book series down: to the front of the publisher's") << "trvSeries"
                                                                            << "Бета"
                                                                            << "btnSerDown"
                                                                            << "Альфа{Дочь{}}"
                                                                            << "Бета{}Гамма{}"
                                                                            << "Серия Бета перемещена в publish-info";
    QTest::newRow("last publisher's series down: to the front of the book's") << "trvSeriesPublish"
                                                                              << "Гамма"
                                                                              << "btnSerPubDown"
                                                                              << "Гамма{}Альфа{Дочь{}}Бета{}"
                                                                              << ""
                                                                              << "Серия Гамма перемещена в title-info";
    QTest::newRow("into the series before it") << "trvSeries"
                                               << "Бета"
                                               << "btnSerRiight"
                                               << "Альфа{Дочь{}Бета{}}"
                                               << "Гамма{}"
                                               << "";
    QTest::newRow("out of its parent") << "trvSeries"
                                       << "Дочь"
                                       << "btnSerLeft"
                                       << "Альфа{}Дочь{}Бета{}"
                                       << "Гамма{}"
                                       << "";
    QTest::newRow("order within the book's series") << "trvSeries"
                                                    << "Бета"
                                                    << "btnSerUp"
                                                    << "Бета{}Альфа{Дочь{}}"
                                                    << "Гамма{}"
                                                    << "Изменен порядок серий в title-info";
  }
  void seriesMoveBetweenTrees() {
    QFETCH(QString, tree);
    QFETCH(QString, series);
    QFETCH(QString, button);
    QFETCH(QString, titleInfo);
    QFETCH(QString, publishInfo);
    QFETCH(QString, logLine);
    TBookSpec book;
    book.sequences = QStringLiteral(
        "<sequence name=\"Альфа\" number=\"1\"><sequence name=\"Дочь\" number=\"2\"/></sequence>"
        "<sequence name=\"Бета\" number=\"3\"/>");
    book.publish = QStringLiteral("<sequence name=\"Гамма\" number=\"4\"/>");
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\n"), {{QStringLiteral("a.fb2"), book}});
    TPerson person;
    bool found = false;
    person.OnEditor([&](TForm2& f) {
      auto* view = f.findChild<QTreeWidget*>(tree);
      const auto items = view->findItems(series + QStringLiteral(" # "), Qt::MatchStartsWith | Qt::MatchRecursive);
      found = items.size() == 1;
      if (found) view->setCurrentItem(items[0]);
      f.findChild<QAbstractButton*>(button)->click();
      f.Form().btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QVERIFY(found);
    QCOMPARE(person.messages, QStringList());
    const QString written = OnlyFile("out");
    QCOMPARE(SequencesOf(written, QStringLiteral("title-info")), titleInfo);
    QCOMPARE(SequencesOf(written, QStringLiteral("publish-info")), publishInfo);
    if (!logLine.isEmpty()) QCOMPARE(form_->Core().Log().Lines().filter(logLine).size(), 1);
  }

  // The genre decision opened from the editor shows the book's genre as a fixed text and
  // its match in an edit, with the reference genres at the genre; the edited match lands
  // in the written book.
  void genreDialogShowsGenreAndEditsMatch() {
    TBookSpec book;
    book.genre = QStringLiteral("genre_with_match");
    book.genreMatch = QStringLiteral("80");
    StartWindow(QStringLiteral("BadNameMode=3\nDoCheckGenres=1\nDoRename=0\n"), {{QStringLiteral("a.fb2"), book}});
    // Rules on either side of the genre: the reference genres stand at the next one.
    TDataModule1& dm = form_->Core().DataModule();
    for (const char* key : {"genre_zz_after", "genre_a_before"})
      StoreGenreRule(dm, QLatin1String(key), false, QLatin1String(key));
    TPerson person;
    QString genreShown, matchShown, matchCaption, referenceAt;
    bool genreEditable = true;
    person.OnEditor([](TForm2& f) { f.Form().btnSave->click(); });  // refused, opens the genre dialog
    person.OnDialog<TFrmGenreUpdate>([&](TFrmGenreUpdate& d) {
      Ui::TFrmGenreUpdate& ui = *d.Form();
      genreShown = ui.lblGenre->text();
      referenceAt = dm.tblGenres.AsString(QStringLiteral("NAMEINDEX"));
      genreEditable = (ui.lblGenre->textInteractionFlags() & Qt::TextEditable) ||
                      d.findChild<QLineEdit*>(QStringLiteral("lblGenre"));
      matchShown = ui.edtGenreMatch->text();
      matchCaption = ui.lblMatchCaption->text().remove(QLatin1Char('&'));
      ui.edtGenreMatch->selectAll();
      QTest::keyClicks(ui.edtGenreMatch, QStringLiteral("95"));
      ui.cobGenges->setCurrentIndex(ui.cobGenges->findText(QStringLiteral(" sf"), Qt::MatchEndsWith));
      d.SetUpgateMode(5);
      ui.btnOk->click();
    });
    person.OnEditor([](TForm2& f) { f.Form().btnSave->click(); });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(genreShown, QStringLiteral("genre_with_match"));
    QVERIFY(!genreEditable);
    QCOMPARE(matchShown, QStringLiteral("80"));
    QCOMPARE(matchCaption, QStringLiteral("Соответствие (%)"));
    QCOMPARE(referenceAt, QStringLiteral("genre_zz_after"));
    const QString written = OnlyFile("out");
    QVERIFY2(written.contains(QStringLiteral("<genre match=\"95\">sf</genre>")), qPrintable(written));
  }

  // A file name typed but not confirmed goes with the book when the person sends it to
  // the suspicious folder or the trash; a name typed away to nothing keeps the built one.
  void typedFileNameKeptOnLeaving_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("typed");
    QTest::newRow("F5, suspicious folder") << int(Qt::Key_F5) << "warn"
                                           << "Мое имя";
    QTest::newRow("F8, trash") << int(Qt::Key_F8) << "trash"
                               << "Мое имя";
    QTest::newRow("F5, the name typed away") << int(Qt::Key_F5) << "warn"
                                             << "";
  }
  void typedFileNameKeptOnLeaving() {
    QFETCH(int, key);
    QFETCH(QString, folder);
    QFETCH(QString, typed);
    StartWindow(QStringLiteral("BadNameMode=3\nDoCutPathOnSpecDir=1\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    TPerson person;
    QString built;
    person.OnEditor([&](TForm2& f) {
      QLineEdit* name = f.Form().edtNewFN;
      built = name->text();
      name->setFocus();
      name->selectAll();
      QTest::keyClick(name, Qt::Key_Backspace);
      TypeText(name, typed);
      PressKey(f, Qt::Key(key));
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QVERIFY(!built.isEmpty());
    QString expected = typed.isEmpty() ? built.section(QLatin1Char('\\'), -1) : typed;
    if (!expected.endsWith(QLatin1String(".fb2"))) expected += QStringLiteral(".fb2");
    const QByteArray folderName = folder.toUtf8();
    QCOMPARE(Files(folderName.constData()), QStringList({expected}));
  }

  // The window fits a 1024 × 600 screen less a 32-pixel panel and a title bar: at that
  // size the decision row and the file name are in view and the description scrolls up
  // and down, never sideways; on a large screen the grids and the warning list take the
  // room.
  void editorFitsSmallScreen() {
    StartWindow(QStringLiteral("BadNameMode=3\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    TPerson person;
    QSize minimum;
    QStringList outside;
    bool sideways = true;
    int gridSmall = 0, gridLarge = 0, genresSmall = 0, genresLarge = 0;
    person.OnEditor([&](TForm2& f) {
      Ui::TForm2& ui = f.Form();
      minimum = f.minimumSizeHint().expandedTo(f.minimumSize());
      f.setWindowState(Qt::WindowNoState);
      f.resize(1024, 600 - 32 - 30);
      QApplication::processEvents();
      const QWidget* const actionRow[] = {ui.btnSave, ui.btnMoveSpecDir, ui.btnMoveTrashDir, ui.btnAbort,
                                          ui.edtNewFN,  ui.btnFNSave,      ui.cmbCurMode};
      for (const QWidget* w : actionRow) {
        const QRect at(w->mapTo(&f, QPoint(0, 0)), w->size());
        if (!f.rect().contains(at)) outside << w->objectName();
      }
      sideways = ui.saBook->horizontalScrollBar()->isVisible();
      gridSmall = ui.AuthGrid->height();
      genresSmall = ui.lbxGenres->height();
      f.resize(1920, 1080 - 60);
      QApplication::processEvents();
      gridLarge = ui.AuthGrid->height();
      genresLarge = ui.lbxGenres->height();
      PressKey(f, Qt::Key_F8);
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QVERIFY2(minimum.width() <= 1024 && minimum.height() <= 600 - 32 - 30,
             qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char(' '))));
    QVERIFY(!sideways);
    QVERIFY2(gridLarge > gridSmall && genresLarge > genresSmall,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(gridSmall).arg(gridLarge).arg(genresSmall).arg(genresLarge)));
  }

  // The glance at the book: the cover decoded off the window's thread and scaled to the
  // pane (a picture that does not decode and a book without a cover said so), the
  // annotation and the opening; a book from an archive is named by archive and entry.
  void previewShowsCoverAndOpening() {
    StartWindow(QStringLiteral("BadNameMode=3\n"), {});
    QImage picture(400, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const auto book = [](const QString& cover, const QString& binary) {
      return QStringLiteral(
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                 "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
                 "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info><genre>prose_classic</genre>"
                 "<author><first-name>Лев</first-name><last-name>Толстой</last-name></author>"
                 "<book-title>Война и мир</book-title><annotation><p>Роман-эпопея.</p></annotation>%1"
                 "<lang>ru</lang></title-info></description><body><title><p>Том первый</p></title>"
                 "<section><p>— Eh bien, mon prince.</p></section></body>%2</FictionBook>\n")
          .arg(cover, binary);
    };
    const QString coverPage = QStringLiteral("<coverpage><image l:href=\"#c.png\"/></coverpage>");
    WriteFile(root_ + QStringLiteral("in/a.fb2"),
              book(coverPage, QStringLiteral("<binary id=\"c.png\" content-type=\"image/png\">%1</binary>")
                                  .arg(QString::fromLatin1(png.toBase64())))
                  .toUtf8());
    WriteFile(root_ + QStringLiteral("in/b.fb2"),
              book(coverPage, QStringLiteral("<binary id=\"c.png\" content-type=\"image/png\">AAAAAAAA</binary>")).toUtf8());
    CreateDescribed(root_ + QStringLiteral("in/c.zip"),
                    QStringLiteral("zip{inner/c.fb2=text:") + book(QString(), QString()) + QLatin1Char('}'));
    TPerson person;
    QMap<QString, QString> covers;  // by the window's title
    QString text;
    QList<bool> paneShown;  // on the narrow test screen: hidden, F2 shows it, and it stays
    for (int i = 0; i < 3; ++i)
      person.OnEditor([&](TForm2& f) {
        Ui::TForm2& ui = f.Form();
        paneShown << ui.pnlPreview->isVisible();
        if (paneShown.size() == 1) {
          PressKey(f, Qt::Key_F2);
          paneShown << ui.pnlPreview->isVisible();
        }
        QTest::qWaitFor([&] { return ui.lblPreviewCover->text() != QStringLiteral("обложка читается…"); }, 5000);
        const QPixmap shown = ui.lblPreviewCover->pixmap();
        covers.insert(f.windowTitle(), shown.isNull() ? ui.lblPreviewCover->text()
                                                      : QStringLiteral("picture, upright: %1").arg(shown.height() > shown.width()));
        text = ui.txtPreview->toPlainText();
        PressKey(f, Qt::Key_F8);
      });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(covers.value(root_ + QStringLiteral("in/a.fb2")), QStringLiteral("picture, upright: 1"));
    QCOMPARE(covers.value(root_ + QStringLiteral("in/b.fb2")), QStringLiteral("обложка не читается"));
    QCOMPARE(covers.value(root_ + QStringLiteral("in/c.zip → inner/c.fb2")), QStringLiteral("нет обложки"));
    QVERIFY2(text.contains(QStringLiteral("Роман-эпопея.")) && text.contains(QStringLiteral("Том первый")) &&
                 text.contains(QStringLiteral("— Eh bien, mon prince.")),
             qPrintable(text));
    QCOMPARE(paneShown, QList<bool>({false, true, true, true}));
    QCOMPARE(Count("in"), 3);  // the books only read
  }

  // Escape asks before it stops the run: "Нет" leaves the window open with the book in
  // hand, "Да" stops the run and leaves the books where they were.
  void escapeAsksBeforeStopping() {
    StartWindow(QStringLiteral("BadNameMode=3\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    TPerson person;
    bool openAfterNo = false;
    person.OnEditor([&](TForm2& f) {
      person.replies.insert(QStringLiteral("Прервать обработку?"), QMessageBox::No);
      PressKey(f, Qt::Key_Escape);
      openAfterNo = f.isVisible();
      person.replies.insert(QStringLiteral("Прервать обработку?"), QMessageBox::Yes);
      PressKey(f, Qt::Key_Escape);
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QVERIFY(openAfterNo);
    QCOMPARE(person.messages, QStringList({QStringLiteral("Прервать обработку?"), QStringLiteral("Прервать обработку?")}));
    QCOMPARE(Count("in"), 1);
    QCOMPARE(Count("out") + Count("warn") + Count("trash"), 0);
  }

  // A typed, unconfirmed file name survives whatever rebuilds the name (here the title's
  // ✓ and a changed title): F9 refuses until the person confirms it, and the confirmed
  // name is written. ⟳ is the person's way back to the built name.
  void typedFileNameSurvivesRebuilding() {
    StartWindow(QStringLiteral("BadNameMode=3\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    TPerson person;
    QString afterCheck, afterTitle, afterReload, built, refusal;
    bool markedAfterTitle = false;
    person.OnEditor([&](TForm2& f) {
      Ui::TForm2& ui = f.Form();
      built = ui.edtNewFN->text();
      ui.edtNewFN->setFocus();
      ui.edtNewFN->selectAll();
      TypeText(ui.edtNewFN, QStringLiteral("Мое имя"));
      ui.btnSetCurTitle->click();
      afterCheck = ui.edtNewFN->text();
      ui.edtBookTitle->setText(QStringLiteral("Война и мир. Том 1"));
      afterTitle = ui.edtNewFN->text();
      markedAfterTitle = !ui.lblNewFileName->toolTip().isEmpty();
      ui.btnSave->click();
      refusal = f.LastMessage();
      ui.btnReloadPerl->click();
      afterReload = ui.edtNewFN->text();
      ui.edtNewFN->setFocus();
      ui.edtNewFN->selectAll();
      TypeText(ui.edtNewFN, QStringLiteral("Мое имя"));
      ui.btnFNSave->click();
      ui.edtBookTitle->setText(QStringLiteral("Война и мир. Том 2"));
      f.DataChanged(true);  // what a change of the authors, series or genres does
      ui.btnSave->click();
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(afterCheck, QStringLiteral("Мое имя"));
    QCOMPARE(afterTitle, QStringLiteral("Мое имя"));
    QVERIFY(markedAfterTitle);
    QCOMPARE(refusal, QStringLiteral("Не принято решение по имени файла!"));
    QVERIFY2(afterReload != QStringLiteral("Мое имя") && afterReload.contains(QStringLiteral("Том 1")),
             qPrintable(afterReload + QStringLiteral(" / ") + built));
    QCOMPARE(Files("out"), QStringList({QStringLiteral("Мое имя.fb2")}));
  }

  // The author's "Действие" opens at the one-time choice for every book: a permanent
  // choice made for one book is not carried to the next.
  void authorActionStartsOneTimeForEveryBook() {
    TBookSpec other;
    other.last = QStringLiteral("Чехов");
    other.first = QStringLiteral("Антон");
    StartWindow(QStringLiteral("BadNameMode=3\n"),
                {{QStringLiteral("a.fb2"), TBookSpec{}}, {QStringLiteral("b.fb2"), other}});
    TPerson person;
    QList<bool> oneTime;
    for (int i = 0; i < 2; ++i)
      person.OnEditor([&oneTime](TForm2& f) {
        Ui::TForm2& ui = f.Form();
        oneTime << (ui.rbSetOnce->isChecked() && !ui.rbSetAlways->isChecked() && !ui.rbRepAlways->isChecked());
        ui.rbSetAlways->setChecked(true);
        PressKey(f, Qt::Key_F8);
      });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(oneTime, QList<bool>({true, true}));
  }

  // The editor a run opens for an invalid book before any window: one that hangs is given
  // up on with the run's stop button; the book in progress is finished and the run stops.
  void hangingEditorOfInvalidBookStopsWithTheRun() {
    const QString editor = WriteProgram(dir_.path() + QStringLiteral("/invalid-editor%1.sh").arg(runs_),
                                        QStringLiteral("echo $$ > \"$0.pid\"\nexec sleep 300\n"));
    TBookSpec invalid;
    invalid.genre = QStringLiteral("no_such_genre");  // outside the schema's genre list
    StartWindow(QStringLiteral("BadNameMode=1\nDoValidation=1\nDoEditInvalidFile=1\nDoRename=0\n"),
                {{QStringLiteral("a.fb2"), invalid}, {QStringLiteral("b.fb2"), invalid}});
    form_->findChild<QLineEdit*>(QStringLiteral("edtEditorText"))->setText(editor);
    TPerson person;
    person.steps.push_back({[editor] { return QFileInfo::exists(editor + QStringLiteral(".pid")); },
                            [this] { form_->findChild<QAction*>(QStringLiteral("btnStopScan"))->trigger(); }, false});
    QElapsedTimer clock;
    clock.start();
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QVERIFY2(clock.elapsed() < 60000, "the run waited for the program");
    const QByteArray pid = ReadFile(editor + QStringLiteral(".pid")).trimmed();
    QVERIFY(!pid.isEmpty());
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), "the program still runs");
    const QStringList lines = form_->Core().Log().Lines();
    QCOMPARE(lines.filter(QStringLiteral("Запуск внешнего редактора для копии файла ")).size(), 1);
    QVERIFY2(!lines.filter(QStringLiteral("Прервано ")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(Count("in"), 2);  // the inputs are copied, never lost
  }

  // A reader path that names no file asks for the program with a file dialog: cancelling
  // ends the command, a picked program runs and names its button.
  void missingProgramIsAskedFor_data() {
    QTest::addColumn<bool>("pick");
    QTest::newRow("cancelled") << false;
    QTest::newRow("picked") << true;
  }
  void missingProgramIsAskedFor() {
    QFETCH(bool, pick);
    const QString program = WriteProgram(dir_.path() + QStringLiteral("/reader%1.sh").arg(runs_), kArgsProgram);
    StartWindow(QStringLiteral("BadNameMode=3\nDoRename=0\n"), {{QStringLiteral("a.fb2"), TBookSpec{}}});
    form_->findChild<QLineEdit*>(QStringLiteral("edtEditorRead"))->setText(dir_.path() + QStringLiteral("/no-reader"));
    TPerson person;
    QString captionBefore, captionAfter, askedIn, question;
    bool ran = false;
    person.OnEditor([&](TForm2& f) {
      captionBefore = f.Form().btnViewer->text();
      PressKey(f, Qt::Key_F3);
      captionAfter = f.Form().btnViewer->text();
      if (pick) ran = QTest::qWaitFor([&] { return QFileInfo::exists(program + QStringLiteral(".args")); }, 10000);
      f.Form().btnSave->click();
    });
    person.OnDialog<QFileDialog>([&](QFileDialog& d) {
      askedIn = d.directory().absolutePath();
      question = d.windowTitle();
      if (!pick) return d.reject();
      auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(program);
      QTest::keyClick(name, Qt::Key_Return);
    });
    form_->btnGoClick();
    QVERIFY(person.steps.empty());
    QCOMPARE(askedIn, QDir(dir_.path()).absolutePath());  // the folder of the path given
    QCOMPARE(question, QStringLiteral("Выберите программу для чтения книг"));
    QCOMPARE(person.messages, QStringList());
    QCOMPARE(captionAfter, pick ? QFileInfo(program).completeBaseName() : captionBefore);
    QCOMPARE(ran, pick);
    QCOMPARE(Count("out"), 1);
  }
};

QTEST_MAIN(TestNameEditor)
#include "tst_nameeditor.moc"

