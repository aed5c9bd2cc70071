// The decision dialogs the book editor opens, filled, changed through their controls and
// read back: the genre decision with its action codes and refusals, the added genre, the
// new series entry, and the series name decision with reference series and its checks.

#include "../refdb/tst_lookup_support.h"
#include "RefDialogSupport.h"
#include "base/Settings.h"
#include "bookeditor/GenreAddDlg.h"
#include "bookeditor/GenreUpdateDlg.h"
#include "bookeditor/SeriesAddDlg.h"
#include "bookeditor/SeriesUpdateDlg.h"
#include "model/GenreList.h"
#include "refdialogs/DBComboGrid.h"
#include "ui_GenreAddDlg.h"
#include "ui_GenreUpdateDlg.h"
#include "ui_SeriesAddDlg.h"
#include "ui_SeriesUpdateDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace shelvix;
using namespace shelvix::test;

// Each test gets a fresh reference database: init resets the global settings, builds a TLookupDb
// and connects it, cleanup drops it, so dm() may only be used between the two.
class TstDecisionDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<TLookupDb> db_;
  TDataModule1& dm() { return *db_->dm; }

 private slots:
  void init() {
    // The global settings go back to defaults first so no value set by an earlier test leaks in;
    // then AutoCompleteDelay is fixed at 300.
    MySettings = TMySettings();
    MySettings.AutoCompleteDelay = 300;
    db_ = std::make_unique<TLookupDb>();
    QVERIFY(db_->Connect());
  }
  void cleanup() { db_.reset(); }

  // radio names the option button to click, empty leaving the default; genre is the genre decided,
  // replace the text typed into the choice, initial the InitialValue, code the expected
  // GetUpgateMode and message the first box text.
  void genreDecision_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");  // empty: accepted
    // With no option clicked the dialog returns code 4.
    QTest::newRow("default keeps once") << QString() << QStringLiteral("sf") << QString() << QString() << 4
                                        << QString();
    QTest::newRow("keep always") << QStringLiteral("rbSetAlways") << QStringLiteral("sf") << QString() << QString() << 0
                                 << QString();
    QTest::newRow("replace always") << QStringLiteral("rbRepAlways") << QStringLiteral("sf")
                                    << QStringLiteral("sf_action") << QString() << 2 << QString();
    // A refused row still carries the code of its option, 2 here; the refusal only keeps the
    // dialog open until RunModal rejects it.
    QTest::newRow("replace always an empty genre")
        << QStringLiteral("rbRepAlways") << QString() << QStringLiteral("sf_action") << QString() << 2
        << QStringLiteral("Нельзя автоматически заменять пустое наименование!");
    QTest::newRow("replace once with nothing") << QStringLiteral("rbRepOnce") << QStringLiteral("sf") << QString()
                                               << QString() << 5 << QStringLiteral("Пустое наименование!");
    QTest::newRow("add once") << QStringLiteral("rbAddOnce") << QStringLiteral("sf") << QStringLiteral("prose")
                              << QString() << 9 << QString();
    // Giving back the original is refused while InitialValue is empty and accepted once it holds a
    // name, both as code 6.
    QTest::newRow("give back an empty initial")
        << QStringLiteral("rbReturnOriginal") << QStringLiteral("sf") << QString() << QString() << 6
        << QStringLiteral("Не могу вернуть пустое имя!");
    QTest::newRow("give back") << QStringLiteral("rbReturnOriginal") << QStringLiteral("sf") << QString()
                               << QStringLiteral("sf_old") << 6 << QString();
    QTest::newRow("standard of the session") << QStringLiteral("rbRepStandCurSession") << QStringLiteral("sf")
                                             << QStringLiteral("x") << QString() << 10 << QString();
    // The record appended in genreDecision is sf_horror, so matching SF_Horror against it ignores
    // letter case and the all-authors record is found; the author check still runs once before
    // this refusal.
    QTest::newRow("genre stored for all authors")
        << QStringLiteral("rbRepCurAuthors") << QStringLiteral("SF_Horror") << QStringLiteral("sf") << QString() << 3
        << QStringLiteral("В таблице существует запись для всех авторов");
    QTest::newRow("add for current authors") << QStringLiteral("rbAddCurAuthors") << QStringLiteral("sf_new")
                                             << QStringLiteral("adv_history") << QString() << 8 << QString();
  }

  // The program's genre list, one genre chosen by typing its text, a match typed, then
  // "Сохранить" or Escape.
  void genreAdd_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
  }
  void genreAdd() {
    QFETCH(bool, save);
    TGenreList genres;
    // The list comes from genres.rus.txt in the program folder; each combo item is the genre's
    // name followed by its code, as in the sf_space item checked below.
    QVERIFY(genres.LoadFromFile(QStringLiteral(SHELVIX_PROGRAM_DIR "/genres.rus.txt")));
    TfrmGenreAdd dlg;
    dlg.SetGenres(genres);
    Ui::TfrmGenreAdd* ui = dlg.Form();
    QCOMPARE(ui->cobGenre->count(), genres.Count());
    QStringList texts;
    for (int i = 0; i < ui->cobGenre->count(); ++i) texts << ui->cobGenre->itemText(i);
    QVERIFY(std::is_sorted(texts.begin(), texts.end()));
    QVERIFY(texts.contains(QStringLiteral("Космическая фантастика sf_space")));
    QCOMPARE(dlg.GenreCode(), QString());
    QVERIFY(!ui->btnSave->isEnabled());  // nothing chosen, nothing to add

    dlg.SetMatch(QString());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    ui->cobGenre->setFocus();
    // Typing the start of an item's text selects that item, so GenreCode becomes sf_space without
    // a click.
    TypeKeys(ui->cobGenre, QStringLiteral("Космическая"));
    QCOMPARE(dlg.GenreCode(), QStringLiteral("sf_space"));
    QVERIFY(ui->btnSave->isEnabled());
    QTest::keyClick(ui->cobGenre, Qt::Key_Tab);
    QVERIFY(ui->edtMatch->hasFocus());
    QTest::keyClicks(ui->edtMatch, QStringLiteral("75"));
    if (save) QTest::keyClick(ui->edtMatch, Qt::Key_Return);  // "Сохранить" is the default button
    else QTest::keyClick(&dlg, Qt::Key_Escape);
    // The chosen code and the typed match read back the same whether the dialog was accepted or
    // rejected.
    QCOMPARE(dlg.result(), save ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dlg.GenreCode(), QStringLiteral("sf_space"));
    QCOMPARE(dlg.Match(), QStringLiteral("75"));
  }

  void genreDecision() {
    QFETCH(QString, radio);
    QFETCH(QString, genre);
    QFETCH(QString, replace);
    QFETCH(QString, initial);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Each case adds the same sf_horror record so the all-authors lookup of the SF_Horror row has
    // something to find.
    dm().tblGenres.Append();
    dm().tblGenres.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("sf_horror"));
    dm().tblGenres.Post();
    TFrmGenreUpdate dlg(dm());
    dlg.SetGenre(genre, QStringLiteral("75"));
    dlg.SetKnownGenres({QStringLiteral("sf_action"), QStringLiteral("prose")});
    dlg.InitialValue = initial;
    int authorChecks = 0;
    // The callback always returns true and only counts its calls; the last check expects one call
    // for codes 1, 3 and 8 and none for any other.
    dlg.CheckAuthors = [&] { return ++authorChecks > 0; };
    // Created before RunModal so its polling timer is already running inside the dialog's exec
    // loop.
    TBoxAnswerer boxes;
    const int result = RunModal(
        dlg,
        [&] {
          if (!radio.isEmpty())
            QTest::mouseClick(dlg.findChild<QRadioButton*>(radio), Qt::LeftButton, {}, QPoint(5, 5));
          QComboBox* box = dlg.Form()->cobGenges;
          box->setFocus();
          // Cleared first so the combo's current text does not stay in front of what is typed; an
          // empty replace types nothing and leaves the edit empty.
          box->lineEdit()->clear();
          TypeKeys(box->lineEdit(), replace);
          QTest::mouseClick(dlg.Form()->btnOk, Qt::LeftButton);
          // A refused OK leaves the dialog visible behind the answered box; RunModal then rejects
          // it, which is why such rows expect Rejected.
          if (!message.isEmpty()) {
            QTRY_COMPARE(boxes.texts.size(), 1);
            QVERIFY(dlg.isVisible());
          }
        },
        [&] { return dlg.exec(); });
    QCOMPARE(dlg.GetUpgateMode(), code);
    QCOMPARE(dlg.Match(), QStringLiteral("75"));
    // value(0) is an empty string when no box showed, which equals the empty message of the
    // accepted rows.
    QCOMPARE(boxes.texts.value(0), message);
    QCOMPARE(result, message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (message.isEmpty()) QCOMPARE(dlg.ReplaceWith(), replace);
    QCOMPARE(authorChecks, (code == 1 || code == 3 || code == 8) ? 1 : 0);
  }

  // With the genres table closed, mode 0 is refused with one box and the dialog stays open; mode 4
  // then needs no table and accepts, so exactly one text is recorded.
  void genreDecisionNeedsTheTable() {
    TFrmGenreUpdate dlg(dm());
    dlg.SetGenre(QStringLiteral("sf"), QStringLiteral("10"));
    dm().tblGenres.Close();
    TBoxAnswerer boxes;
    RunModal(
        dlg,
        [&] {
          dlg.SetUpgateMode(0);
          QTest::mouseClick(dlg.Form()->btnOk, Qt::LeftButton);
          QTRY_COMPARE(boxes.texts.size(), 1);
          dlg.SetUpgateMode(4);  // once: no table needed
          QTest::mouseClick(dlg.Form()->btnOk, Qt::LeftButton);
        },
        [&] { return dlg.exec(); });
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Автоматическая обработка выключена!")});
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
  }

  void seriesAddEntry() {
    TfrmSeriesAddDlg dlg(dm());
    TBoxAnswerer boxes;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Добавить серию"));
    QVERIFY(!dlg.InsertBefore());
    const int result = RunModal(
        dlg,
        [&] {
          // Add with an empty name shows one box and then puts the focus back into the name field.
          QTest::mouseClick(dlg.Form()->btnAdd, Qt::LeftButton);
          QTRY_COMPARE(boxes.texts.size(), 1);
          dlg.activateWindow();  // back from the message box
          QVERIFY(QTest::qWaitForWindowActive(&dlg));
          QCOMPARE(QApplication::focusWidget(), dlg.Form()->edtName);
          TypeKeys(dlg.Form()->edtName, QStringLiteral("Хроники"));
          QTest::keyClick(dlg.Form()->edtName, Qt::Key_Tab);  // to "..."
          // The second Tab reaches the number field, where 3 is typed.
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
          TypeKeys(QApplication::focusWidget(), QStringLiteral("3"));
          QTest::mouseClick(dlg.Form()->rbBefore, Qt::LeftButton, {}, QPoint(5, 5));
          // Return in the name field accepts the dialog, which then reports the typed name and
          // number and InsertBefore true from the rbBefore click.
          QTest::keyClick(dlg.Form()->edtName, Qt::Key_Return);
        },
        [&] { return dlg.exec(); });
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Наименование серии пустое!")});
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dlg.SeriesName(), QStringLiteral("Хроники"));
    QCOMPARE(dlg.SeriesNumber(), QStringLiteral("3"));
    QVERIFY(dlg.InsertBefore());
  }

  void seriesDecisionTakesReferenceData() {
    // Two series: ДОЗОРЫ, with target name Дозоры and options 4, and ЗВЁЗДЫ, not for all authors,
    // linked to the author with options 2, name Звёзды Петрова and name data звезды.
    const int aid = AddAuthor(dm(), Person(QStringLiteral("Петров"), QStringLiteral("Пётр")));
    const int shared = AddSeries(dm(), QStringLiteral("ДОЗОРЫ"));
    dm().tblSeries.Edit();
    dm().tblSeries.SetValue(QStringLiteral("TARGNAME"), QStringLiteral("Дозоры"));
    dm().tblSeries.SetValue(QStringLiteral("NOPTIONS"), 4);
    dm().tblSeries.Post();
    const int own = AddSeries(dm(), QStringLiteral("ЗВЁЗДЫ"));
    dm().tblSeries.Edit();
    dm().tblSeries.SetValue(QStringLiteral("FORALL"), false);
    dm().tblSeries.SetValue(QStringLiteral("TARGNAME"), QStringLiteral("Звёзды общие"));
    dm().tblSeries.Post();
    dm().SerAutLinkAdd(own, aid, 2, QStringLiteral("Звёзды Петрова"), QStringLiteral("звезды"));
    // Only the record is needed; its id is not used.
    Q_UNUSED(shared);

    TFrmSeriesUpdate dlg(dm());
    dlg.SetInitialName(QStringLiteral("Звезды"));
    // The list holds an id the test never added, one hundred past the author's, then the author's
    // own; id 7 gives "107,7". The author series list still has one entry, the linked series.
    dlg.SetAuthors(QString::number(aid + 100) + QLatin1Char(',') + QString::number(aid), QStringLiteral("ru"));
    QStringList seen;
    TBoxAnswerer boxes;
    RunModal(
        dlg,
        [&] {
          auto* f = dlg.Form();
          // Recorded first: the keep option checked ("1") and one author series ("1").
          seen << QString::number(f->rbKeep->isChecked()) << QString::number(f->cobAuthorSeries->count());
          f->ComboSeries->setFocus();
          // Typing дозо into the grid combo and pressing Return picks ДОЗОРЫ; taking the reference
          // then gives its target name, its options 4 and Replace 1.
          TypeKeys(f->ComboSeries, QStringLiteral("дозо"));
          QTest::keyClick(f->ComboSeries->Grid(), Qt::Key_Return);
          QTest::mouseClick(f->btnTakeRef, Qt::LeftButton);
          seen << dlg.NewName() << QString::number(dlg.Options()) << QString::number(dlg.Replace());
          // The author's series: the link's values.
          f->cobAuthorSeries->setCurrentIndex(0);
          QTest::mouseClick(f->btnTakeAuthorSeries, Qt::LeftButton);
          // Taking the author's series gives the link's name, its options 2 and its name data; the
          // name edit's tooltip is MarkCyrillicRuns of that name.
          seen << dlg.NewName() << QString::number(dlg.Options()) << dlg.NameData();
          seen << f->edtNewName->toolTip();
          QTest::mouseClick(f->btnRevert, Qt::LeftButton);
          // Revert gives back the initial name Звезды and clears Replace.
          seen << dlg.NewName() << QString::number(dlg.Replace());
          // Text tools on the selection.
          f->edtNewName->setSelection(0, 3);
          // The first three characters, Зве, are upper-cased by Ctrl+Alt+U, giving ЗВЕзды.
          QTest::keyClick(f->edtNewName, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
          seen << dlg.NewName();
          QTest::mouseClick(f->btnOk, Qt::LeftButton);
        },
        [&] { return dlg.exec(); });
    QCOMPARE(seen, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Дозоры"), QStringLiteral("4"),
                                QStringLiteral("1"), QStringLiteral("Звёзды Петрова"), QStringLiteral("2"),
                                QStringLiteral("звезды"), MarkCyrillicRunsForTest(QStringLiteral("Звёзды Петрова")),
                                QStringLiteral("Звезды"), QStringLiteral("0"), QStringLiteral("ЗВЕзды")}));
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // No mode button was clicked, so the mode stays the one-time one.
    QCOMPARE(dlg.Mode(), TFrmSeriesUpdate::smOnce);
  }

  void seriesDecisionChecks_data() {
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("curLang");
    QTest::addColumn<int>("langCode");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("message");
    // rbOnce skips every check: empty names and an 18-character language are accepted.
    QTest::newRow("once skips every check") << QString() << QString() << QStringLiteral("rbOnce") << true << 0
                                            << QStringLiteral("very-long-language") << QString();
    QTest::newRow("always with an empty initial")
        << QString() << QStringLiteral("Новая") << QStringLiteral("rbAlways") << false << 20102 << QStringLiteral("ru")
        << QStringLiteral("Нельзя автоматически заменять пустое наименование!");
    QTest::newRow("always with an empty new name")
        << QStringLiteral("Старая") << QString() << QStringLiteral("rbAlways") << false << 20102 << QStringLiteral("ru")
        << QStringLiteral("Пустое наименование!");
    // With the current-language box clicked, check code 20110 is refused while 20102, as in the
    // all fine row, passes.
    QTest::newRow("language not decided")
        << QStringLiteral("Старая") << QStringLiteral("Новая") << QStringLiteral("rbAlways") << true << 20110
        << QStringLiteral("ru") << QStringLiteral("Не принято решение по языку");
    // very-long-language has 18 characters, over the limit of 10 that the message names.
    QTest::newRow("language too long") << QStringLiteral("Старая") << QStringLiteral("Новая")
                                       << QStringLiteral("rbCurAuthors") << true << 20102
                                       << QStringLiteral("very-long-language")
                                       << QStringLiteral("Длина обозначения языка больше допустимой (10)!");
    QTest::newRow("all fine") << QStringLiteral("Старая") << QStringLiteral("Новая") << QStringLiteral("rbAlways")
                              << true << 20102 << QStringLiteral("ru") << QString();
    // The o in the new name is Latin, so one word mixes alphabets; the first answer No keeps the
    // dialog open, and the second OK is answered Yes and accepts.
    QTest::newRow("mixed alphabets kept") << QStringLiteral("Старая") << QStringLiteral("Нoвая")  // Latin o
                                          << QStringLiteral("rbOnce") << false << 0 << QString()
                                          << QStringLiteral("В одном слове и латиница, и кириллица Оставить?");
  }

  void seriesDecisionChecks() {
    QFETCH(QString, initial);
    QFETCH(QString, newName);
    QFETCH(QString, mode);
    QFETCH(bool, curLang);
    QFETCH(int, langCode);
    QFETCH(QString, lang);
    QFETCH(QString, message);
    TFrmSeriesUpdate dlg(dm());
    dlg.SetInitialName(initial);
    dlg.BookLang = lang;
    dlg.BookLangCheckCode = langCode;
    TBoxAnswerer boxes;
    const bool mixed = message.startsWith(QStringLiteral("В одном слове"));
    // Consumed in order by the boxes that show; rows with at most one box use only the first,
    // false.
    boxes.answers = {false, true};
    const int result = RunModal(
        dlg,
        [&] {
          auto* f = dlg.Form();
          // Select all and Delete empty the edit first, so only newName is in it whatever
          // SetInitialName put there.
          f->edtNewName->selectAll();
          QTest::keyClick(f->edtNewName, Qt::Key_Delete);
          TypeKeys(f->edtNewName, newName);
          QTest::mouseClick(dlg.findChild<QRadioButton*>(mode), Qt::LeftButton, {}, QPoint(5, 5));
          // A click toggles the box from the state the dialog gave it.
          if (curLang) QTest::mouseClick(f->cbCurLang, Qt::LeftButton, {}, QPoint(5, 5));
          QTest::mouseClick(f->btnOk, Qt::LeftButton);
          if (!message.isEmpty()) {
            QTRY_COMPARE(boxes.texts.size(), 1);
            QVERIFY(dlg.isVisible());
            if (mixed) QTest::mouseClick(f->btnOk, Qt::LeftButton);  // now "yes"
          }
        },
        [&] { return dlg.exec(); });
    QCOMPARE(boxes.texts.value(0), message);
    QCOMPARE(result, (message.isEmpty() || mixed) ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // Replace follows only whether the typed name differs from the initial one, refused rows
    // included.
    QCOMPARE(dlg.Replace(), newName != initial);
  }

 private:
  // A private wrapper, defined once text/Util.h is included, that gives the expected tooltip of
  // the author series name.
  static QString MarkCyrillicRunsForTest(const QString& s);
};

#include "text/Util.h"
QString TstDecisionDialogs::MarkCyrillicRunsForTest(const QString& s) { return MarkCyrillicRuns(s); }

// The main function from RefDialogSupport.h, which gives the run its own XDG_RUNTIME_DIR folder
// when none is set.
SHELVIX_GUI_TEST_MAIN(TstDecisionDialogs)
#include "tst_decisiondialogs.moc"
