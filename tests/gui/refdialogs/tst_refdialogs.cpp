// The reference dialogs over a real database, driven through their widgets: typed search
// with its delays, edits posted or cancelled, a refused post keeping the dialog open,
// sorting by column title and its restoration, similar names from sound codes, series
// options and links, the plain grid dialogs, and the placement kept in Shelvix.ini.

#include "../refdb/tst_lookup_support.h"
#include "RefDialogSupport.h"
#include "TestFiles.h"
#include "base/IniFile.h"
#include "base/Settings.h"
#include "refdb/RefTables.h"
#include "refdialogs/AuthorDlg.h"
#include "refdialogs/DBNavigator.h"
#include "refdialogs/GenresDlg.h"
#include "refdialogs/PlainRefDlg.h"
#include "refdialogs/RefGridModel.h"
#include "refdialogs/SeriesDlg.h"
#include "ui_AuthorDlg.h"
#include "ui_GenresDlg.h"
#include "ui_PlainRefDlg.h"
#include "ui_SeriesDlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Runs a query over a second connection to the same database and joins the column's values with
// '|'. The tests use it to see what has reached the database, apart from the data module's open
// edit.
QString Db1(TDataModule1& dm, const QString& sql, const QVariantMap& params = {}) {
  TFbConnection second;
  OpenSecond(second, dm.pFIBDatabase1);
  const QString v = Column(second, sql, params).join(QLatin1Char('|'));
  second.Close();
  return v;
}

// Types into the open cell editor of a grid and confirms it with Enter.
void TypeIntoEditor(QTableView* grid, const QString& text) {
  // Depends on the cell editor having focus; it must sit inside the grid and not be the grid
  // itself.
  QWidget* editor = QApplication::focusWidget();
  QVERIFY(editor && editor != grid && grid->isAncestorOf(editor));
  // Selecting everything first makes the typed text replace the cell's value instead of adding to
  // it.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
  TypeKeys(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the view commits the editor from its event loop
}

void FocusColumn(QTableView* grid, int column) {
  // Keeps the current row and moves to the given column, then focuses the grid so that a following
  // F2 edits that cell.
  grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), column));
  grid->setFocus();
}

// A reference dialog by a short name ("authors", "series", "links" — the series
// dialog's grid of author links —, "genres", "names", "exclusions", "vars") and the grid
// the name stands for.
std::pair<std::unique_ptr<TRefTableDlg>, QTableView*> OpenDialog(TDataModule1& dm, const QString& which) {
  // The caller owns the dialog through the unique_ptr. The grid pointer is valid only while that
  // dialog exists.
  if (which == "authors") {
    auto* d = new TFrmAuthorDlg(dm);
    return {std::unique_ptr<TRefTableDlg>(d), d->Form()->DBGrid1};
  }
  if (which == "series" || which == "links") {
    auto* d = new TFrmSeriesDlg(dm);
    return {std::unique_ptr<TRefTableDlg>(d), which == "series" ? d->Form()->DBGrid1 : d->Form()->DBGrid2};
  }
  if (which == "genres") {
    auto* d = new TFrmGenresDlg(dm);
    return {std::unique_ptr<TRefTableDlg>(d), d->Form()->DBGrid1};
  }
  // Any name not matched above opens the script variables dialog.
  TFrmPlainRefDlg* d = which == "names"        ? static_cast<TFrmPlainRefDlg*>(new TfrmNamesDlg(dm))
                       : which == "exclusions" ? static_cast<TFrmPlainRefDlg*>(new TfrmExclusions(dm))
                                               : static_cast<TFrmPlainRefDlg*>(new TFrmScriptVars(dm));
  return {std::unique_ptr<TRefTableDlg>(d), d->Form()->DBGrid1};
}

}  // namespace

// Every case gets a fresh database holding six authors and fresh settings, and cleanup drops it.
class TstRefDialogs : public QObject {
  Q_OBJECT

  std::unique_ptr<TLookupDb> db_;
  TDataModule1& dm() { return *db_->dm; }

 private slots:
  void init() {
    MySettings = TMySettings();
    // Cases wait this delay plus a margin whenever they need the next key to start a new search.
    MySettings.AutoCompleteDelay = 300;
    MySettings.DoShowSimilarAuthors = true;
    db_ = std::make_unique<TLookupDb>();
    QVERIFY(db_->Connect());
    for (const TAuthorRule& a : {Person(QStringLiteral("Абрамов"), QStringLiteral("Алексей")),
                                 Person(QStringLiteral("Иванов"), QStringLiteral("Иван")),
                                 Person(QStringLiteral("Иванов"), QStringLiteral("И.")),
                                 Person(QStringLiteral("Ивашов"), QStringLiteral("Олег")),
                                 Person(QStringLiteral("Петров"), QStringLiteral("Пётр")),
                                 Person(QStringLiteral("Яковлев"), QStringLiteral("Борис"))})
      AddAuthor(dm(), a);
    dm().tblAuthors.First();
  }
  void cleanup() { db_.reset(); }

  // "ива" lands on ИВАНОВ;И., which comes before ИВАНОВ;ИВАН, and the search text is shown in
  // upper case. "ш" moves on to ИВАШОВ. Backspace shortens the text to "ИВА" and, unlike in the
  // combo box, moves back. After the pause, "п" starts a new search at ПЕТРОВ, row 4.
  void authorsTypedSearchWithDelay() {
    TFrmAuthorDlg dlg(dm());
    QStringList seen;
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          TypeKeys(grid, QStringLiteral("ива"));
          seen << dm().tblAuthors.AsString(QStringLiteral("NAMEINDEX")) << dlg.SearchText();
          TypeKeys(grid, QStringLiteral("ш"));
          seen << dm().tblAuthors.AsString(QStringLiteral("NAMEINDEX"));
          QTest::keyClick(grid, Qt::Key_Backspace);
          seen << dlg.SearchText() << dm().tblAuthors.AsString(QStringLiteral("NAMEINDEX"));  // moved back
          // Longer than the delay, so the next key starts a new search.
          QTest::qWait(MySettings.AutoCompleteDelay + 150);
          TypeKeys(grid, QStringLiteral("п"));
          seen << dm().tblAuthors.AsString(QStringLiteral("NAMEINDEX")) << dlg.SearchText();
          // The grid's current row follows the dataset cursor.
          seen << QString::number(grid->currentIndex().row());
          QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(false); });
    QCOMPARE(seen, (QStringList{QStringLiteral("ИВАНОВ;И.;"), QStringLiteral("ИВА"), QStringLiteral("ИВАШОВ;ОЛЕГ;"),
                                QStringLiteral("ИВА"), QStringLiteral("ИВАНОВ;И.;"), QStringLiteral("ПЕТРОВ;ПЁТР;"),
                                QStringLiteral("П"), QStringLiteral("4")}));
  }

  // With the delay set to ten seconds, the genres dialog still starts a new search after a pause
  // of just over a second. Its search text is kept in lower case: "SF_H" is shown as "sf_h".
  void genresSearchRestartsAfterOneSecond() {
    MySettings.AutoCompleteDelay = 10000;
    for (const char* g : {"sf_action", "sf_horror", "prose_classic", "sci_history"}) {
      dm().tblGenres.Append();
      dm().tblGenres.SetValue(QStringLiteral("NAMEINDEX"), QString::fromLatin1(g));
      dm().tblGenres.Post();
    }
    TFrmGenresDlg dlg(dm());
    QStringList seen;
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          TypeKeys(grid, QStringLiteral("SF_H"));
          seen << dm().tblGenres.AsString(QStringLiteral("NAMEINDEX")) << dlg.SearchText();
          // 1.1 s is above the one-second restart and far below the setting.
          QTest::qWait(1100);
          TypeKeys(grid, QStringLiteral("p"));
          seen << dm().tblGenres.AsString(QStringLiteral("NAMEINDEX")) << dlg.SearchText();
        },
        [&] { return dlg.ShowDlg(false); });
    QCOMPARE(seen, (QStringList{QStringLiteral("sf_horror"), QStringLiteral("sf_h"), QStringLiteral("prose_classic"),
                                QStringLiteral("p")}));
  }

  // An edit through F2 and the cell editor: posted with Enter or "Выбрать", dropped with
  // Escape or "Закрыть".
  void authorEditPostedOrCancelled_data() {
    // stored means the new last name reaches the database; chosen means ShowDlg returns true.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("enter posts") << QStringLiteral("enter") << true << false;
    QTest::newRow("navigator post") << QStringLiteral("post") << true << false;
    QTest::newRow("escape cancels") << QStringLiteral("escape") << false << false;
    QTest::newRow("navigator cancel") << QStringLiteral("cancel") << false << false;
    QTest::newRow("choose posts") << QStringLiteral("choose") << true << true;
    QTest::newRow("close cancels") << QStringLiteral("close") << false << false;
  }

  void authorEditPostedOrCancelled() {
    QFETCH(QString, ending);
    QFETCH(bool, stored);
    QFETCH(bool, chosen);
    TFrmAuthorDlg dlg(dm());
    const QString sql = QStringLiteral("select TARGLNAME from AUTHORS where NAMEINDEX = 'ИВАШОВ;ОЛЕГ;'");
    const bool result = RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          TypeKeys(grid, QStringLiteral("ивш"));  // no such record: stays
          // Lets the failed search lapse so "иваш" starts afresh.
          QTest::qWait(MySettings.AutoCompleteDelay + 100);
          TypeKeys(grid, QStringLiteral("иваш"));
          // F2 then edits TARGLNAME of ИВАШОВ;ОЛЕГ;.
          FocusColumn(grid, dlg.Model()->ColumnOf(QStringLiteral("TARGLNAME")));
          QTest::keyClick(grid, Qt::Key_F2);
          TypeIntoEditor(grid, QStringLiteral("Ивашёв"));
          QVERIFY(dlg.Model()->Editing());
          QCOMPARE(Db1(dm(), sql), QStringLiteral("Ивашов"));  // nothing written yet
          if (ending == QLatin1String("enter")) QTest::keyClick(grid, Qt::Key_Return);
          if (ending == QLatin1String("escape")) QTest::keyClick(grid, Qt::Key_Escape);
          if (ending == QLatin1String("post"))
            QTest::mouseClick(dlg.Navigator()->Button(TNavigateBtn::nbPost), Qt::LeftButton);
          if (ending == QLatin1String("cancel"))
            QTest::mouseClick(dlg.Navigator()->Button(TNavigateBtn::nbCancel), Qt::LeftButton);
          if (ending == QLatin1String("choose")) QTest::mouseClick(dlg.Form()->btnChoose, Qt::LeftButton);
          if (ending == QLatin1String("close")) QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
          // Any ending that leaves the dialog open must also have ended the edit; the dialog is
          // then closed without choosing.
          if (dlg.isVisible()) {
            QVERIFY(!dlg.Model()->Editing());
            QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
          }
        },
        [&] { return dlg.ShowDlg(true); });
    QCOMPARE(result, chosen);
    QCOMPARE(Db1(dm(), sql), stored ? QStringLiteral("Ивашёв") : QStringLiteral("Ивашов"));
    // The sound codes follow the posted names.
    const QString codes =
        Db1(dm(), QStringLiteral("select count(*) from SOUNDEX s join AUTHORS a on a.ID = s.AUTHOR_ID "
                                 "where a.NAMEINDEX = 'ИВАШОВ;ОЛЕГ;'"));
    // Checked in every row, whether the edit was posted or dropped.
    QVERIFY(codes.toInt() > 0);
  }

  // Bad input: a refused post shows a Russian message, keeps the dialog and the record in
  // edit, and writes nothing.
  void refusedPostKeepsDialogOpen_data() {
    QTest::addColumn<QString>("nameIndex");
    QTest::addColumn<QString>("message");
    QTest::newRow("duplicate key") << QStringLiteral("ИВАНОВ;ИВАН;") << QStringLiteral("Такая запись уже есть");
    // Empty case: the editor is left with Escape, so the new record has no index at all.
    QTest::newRow("empty name index") << QString() << QStringLiteral("Не заполнено поле «Исходное имя»!");
    QTest::newRow("blank name index") << QStringLiteral("   ") << QStringLiteral("Не заполнено поле «Исходное имя»!");
  }

  void refusedPostKeepsDialogOpen() {
    QFETCH(QString, nameIndex);
    QFETCH(QString, message);
    const QString before = Db1(dm(), QStringLiteral("select count(*) from AUTHORS"));
    TFrmAuthorDlg dlg(dm());
    TBoxAnswerer boxes;
    bool stayed = false;
    bool result = RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          // Insert starts a new record in edit.
          QTest::keyClick(grid, Qt::Key_Insert);
          QVERIFY(dlg.Model()->Editing());
          if (!nameIndex.isEmpty()) TypeIntoEditor(grid, nameIndex);
          else QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
          // Choose tries to post. The refusal must show exactly one box and leave the dialog open
          // with the record still in edit.
          QTest::mouseClick(dlg.Form()->btnChoose, Qt::LeftButton);
          QTRY_COMPARE(boxes.texts.size(), 1);
          stayed = dlg.isVisible() && dlg.Model()->Editing();
          // A second edit while the record is in edit is refused as well.
          QTest::mouseClick(dlg.Navigator()->Button(TNavigateBtn::nbEdit), Qt::LeftButton);
          // Escape drops the new record, so the dialog closes having written nothing.
          QTest::keyClick(grid, Qt::Key_Escape);
          QVERIFY(!dlg.Model()->Editing());
          QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(true); });
    QVERIFY(!result);
    QVERIFY(stayed);
    QVERIFY2(boxes.texts.value(0).contains(message), qPrintable(boxes.texts.value(0)));
    QVERIFY(boxes.texts.value(0).contains(QStringLiteral("не сохранен")));
    // The person's input was refused (a warning); the engine refusing it is an error.
    QCOMPARE(boxes.icons.value(0), nameIndex.trimmed().isEmpty() ? QMessageBox::Warning : QMessageBox::Critical);
    QCOMPARE(Db1(dm(), QStringLiteral("select count(*) from AUTHORS")), before);
  }

  // The database goes away while the dialog is open: every action is refused with a
  // message or does nothing, and the dialog can still be closed.
  void databaseGoneWhileOpen() {
    // The data module is disconnected while the dialog is open, then typing, F2, Insert, the
    // similar-names button and Choose are all tried. Every box must start with the no-connection
    // text and carry the error icon.
    TFrmAuthorDlg dlg(dm());
    TBoxAnswerer boxes;
    bool stillOpen = false;
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          QVERIFY(dm().Disconnect());
          TypeKeys(grid, QStringLiteral("ива"));
          QTest::keyClick(grid, Qt::Key_F2);
          QTest::keyClick(grid, Qt::Key_Insert);
          QTest::mouseClick(dlg.Form()->btnSimilar, Qt::LeftButton);
          QTest::qWait(100);
          stillOpen = dlg.isVisible();
          QTest::mouseClick(dlg.Form()->btnChoose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(true); });
    QVERIFY(stillOpen);
    QVERIFY(!dlg.isVisible());
    QVERIFY(!boxes.texts.isEmpty());
    for (const QString& text : boxes.texts)
      QVERIFY2(text.startsWith(QStringLiteral("Нет связи с базой данных")), qPrintable(text));
    for (const QMessageBox::Icon icon : boxes.icons) QCOMPARE(icon, QMessageBox::Critical);
    // After reconnecting, all six authors are still in the table.
    QVERIFY(dm().Connect());
    QCOMPARE(dm().GetTableCount(QStringLiteral("AUTHORS")), 6);
  }

  // The LANG editor cuts input to ten characters, so "ru-RU-very-long-code" is stored as
  // "ru-RU-very".
  void tooLongValueIsCutByTheEditor() {
    TFrmAuthorDlg dlg(dm());
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          FocusColumn(grid, dlg.Model()->ColumnOf(QStringLiteral("LANG")));
          QTest::keyClick(grid, Qt::Key_F2);
          TypeIntoEditor(grid, QStringLiteral("ru-RU-very-long-code"));
          QTest::keyClick(grid, Qt::Key_Return);
          QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(false); });
    QCOMPARE(Db1(dm(), QStringLiteral("select LANG from AUTHORS where NAMEINDEX = 'АБРАМОВ;АЛЕКСЕЙ;'")),
             QStringLiteral("ru-RU-very"));
  }

  void sortingByTitleAndRestoration() {
    dm().tblAuthors.Edit();
    dm().tblAuthors.SetValue(QStringLiteral("TARGLNAME"), QVariant());  // a NULL sorts as empty
    dm().tblAuthors.Post();
    TFrmAuthorDlg dlg(dm());
    QStringList orders;
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          // Despite its name, lname holds the TARGFNAME column. The first author's TARGLNAME is
          // set to NULL above.
          const int lname = dlg.Model()->ColumnOf(QStringLiteral("TARGFNAME"));
          auto column = [&](int c) {
            QStringList v;
            for (int r = 0; r < dlg.Model()->rowCount(); ++r) v << dlg.Model()->index(r, c).data().toString();
            return v.join(QLatin1Char(','));
          };
          // Clicks 5 px into the column's header section; the section must be scrolled into view
          // first.
          auto clickTitle = [&](int c) {
            QHeaderView* header = grid->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
          };
          grid->scrollTo(dlg.Model()->index(0, lname));
          // The first click sorts ascending and marks the title bold and blue; the second click
          // reverses the order.
          clickTitle(lname);
          orders << column(lname);
          QCOMPARE(dlg.Model()->MarkedColumn(), lname);
          QCOMPARE(dlg.Model()->headerData(lname, Qt::Horizontal, Qt::FontRole).value<QFont>().bold(), true);
          QCOMPARE(dlg.Model()->headerData(lname, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
                   QColor(Qt::blue));
          clickTitle(lname);
          orders << column(lname);
          QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(false); });
    // The expected order comes from EngineCompare and not from QString ordering, so the position
    // of "И." against "Иван" follows that comparison.
    const QString ascending = QStringLiteral("Алексей,Борис,Иван,И.,Олег,Пётр");
    QStringList asc = ascending.split(QLatin1Char(','));
    std::sort(asc.begin(), asc.end(), [](const QString& a, const QString& b) { return EngineCompare(a, b) < 0; });
    QStringList desc = asc;
    std::reverse(desc.begin(), desc.end());
    QCOMPARE(orders, (QStringList{asc.join(QLatin1Char(',')), desc.join(QLatin1Char(','))}));
    // Closed: NAMEINDEX ascending again, the NAMEINDEX title marked.
    QCOMPARE(dm().tblAuthors.SortField(), QStringLiteral("NAMEINDEX"));
    QVERIFY(!dm().tblAuthors.Descending());
    QCOMPARE(dlg.Model()->MarkedColumn(), 0);
    dm().tblAuthors.First();
    QCOMPARE(dm().tblAuthors.AsString(QStringLiteral("NAMEINDEX")), QStringLiteral("АБРАМОВ;АЛЕКСЕЙ;"));
    // LocateAuthor still finds a record after the sort has been restored.
    QCOMPARE(dm().LocateAuthor(QStringLiteral("ПЕТРОВ;ПЁТР;"), QStringLiteral("0")) > 0, true);
  }

  // Typing "иванов;и." lands on ИВАНОВ;И.;. The similar list shows both Иванов rules as
  // "name;[index]", and Return on one of them moves the dataset to it.
  void similarNamesFromSoundCodes() {
    TFrmAuthorDlg dlg(dm());
    QStringList items;
    QString landed;
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          TypeKeys(grid, QStringLiteral("иванов;и."));
          QTest::mouseClick(dlg.Form()->btnSimilar, Qt::LeftButton);
          QListWidget* list = dlg.Form()->lbSimilar;
          for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
          list->setFocus();
          list->setCurrentRow(items.indexOf(QStringLiteral("Иванов;Иван;[ИВАНОВ;ИВАН;]")));
          QTest::keyClick(list, Qt::Key_Return);
          landed = dm().tblAuthors.AsString(QStringLiteral("NAMEINDEX"));
          QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(false); });
    QCOMPARE(items,
             (QStringList{QStringLiteral("Иванов;И.;[ИВАНОВ;И.;]"), QStringLiteral("Иванов;Иван;[ИВАНОВ;ИВАН;]")}));
    QCOMPARE(landed, QStringLiteral("ИВАНОВ;ИВАН;"));
  }

  // With similar names switched off, the list, its button and Choose are hidden, and F4 must show
  // no box.
  void similarListHiddenWhenSwitchedOff() {
    MySettings.DoShowSimilarAuthors = false;
    TFrmAuthorDlg dlg(dm());
    bool listShown = true, buttonShown = true, chooseShown = true;
    TBoxAnswerer boxes;
    RunModal(
        dlg,
        [&] {
          listShown = dlg.Form()->lbSimilar->isVisible();
          buttonShown = dlg.Form()->btnSimilar->isVisible();
          chooseShown = dlg.Form()->btnChoose->isVisible();
          QTest::keyClick(dlg.Form()->DBGrid1, Qt::Key_F4);  // no sound codes shown
          QTest::qWait(100);
        },
        [&] { return dlg.ShowDlg(false); });
    QVERIFY(!listShown);
    QVERIFY(!buttonShown);
    QVERIFY(!chooseShown);
    QVERIFY(boxes.texts.isEmpty());
  }

  // F4 on ПЕТРОВ shows its sound codes. After every code is deleted over a second connection, the
  // recalculate button asks first, then reports, and leaves at least six codes.
  void soundexKeyAndRecalculation() {
    TFrmAuthorDlg dlg(dm());
    TBoxAnswerer boxes;
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          TypeKeys(grid, QStringLiteral("ПЕТ"));
          QTest::keyClick(grid, Qt::Key_F4);
          QTRY_COMPARE(boxes.texts.size(), 1);
          TFbConnection second;
          OpenSecond(second, dm().pFIBDatabase1);
          TFbQuery q(second);
          q.SetSql(QStringLiteral("delete from SOUNDEX"));
          q.ExecQuery();
          // The delete is committed before the recalculation is started.
          second.DefaultTransaction().Commit();
          second.Close();
          QTest::mouseClick(dlg.Form()->btnSoundex, Qt::LeftButton);
          QTRY_COMPARE(boxes.texts.size(), 3);
        },
        [&] { return dlg.ShowDlg(false); });
    QVERIFY(boxes.texts[0].startsWith(QStringLiteral("Петров;Пётр;\n\r")));
    QCOMPARE(boxes.texts[1], QStringLiteral("Пересчитать саундекс-коды для всех записей?"));
    QCOMPARE(boxes.texts[2], QStringLiteral("Саундекс-коды пересчитаны."));
    QCOMPARE(boxes.icons,
             (QList<QMessageBox::Icon>{QMessageBox::Information, QMessageBox::Question, QMessageBox::Information}));
    QVERIFY(Db1(dm(), QStringLiteral("select count(*) from SOUNDEX")).toInt() >= 6);
  }

  // ОБЩАЯ is for all authors; СВОЯ has FORALL cleared. The options are enabled on ОБЩАЯ and
  // disabled on СВОЯ until an author link exists. After the link is added they are enabled, and
  // deleting the link brings the count back to 0.
  void seriesOptionsAndLinks() {
    const int forAll = AddSeries(dm(), QStringLiteral("ОБЩАЯ"));
    const int own = AddSeries(dm(), QStringLiteral("СВОЯ"));
    dm().tblSeries.Locate({QStringLiteral("ID")}, {own});
    dm().tblSeries.Edit();
    dm().tblSeries.SetValue(QStringLiteral("FORALL"), false);
    dm().tblSeries.Post();
    TFrmSeriesDlg dlg(dm());
    TBoxAnswerer boxes;
    QStringList seen;
    RunModal(
        dlg,
        [&] {
          auto* f = dlg.Form();
          QTableView* grid = f->DBGrid1;
          grid->setFocus();
          TypeKeys(grid, QStringLiteral("об"));
          seen << QString::number(f->gbOptions->isEnabled());
          // Options 1 and 4 are saved on ОБЩАЯ, whose NOPTIONS is checked as 5 once the dialog has
          // closed.
          f->cbOpt1->setChecked(true);
          f->cbOpt4->setChecked(true);
          QTest::mouseClick(f->btnSaveOptions, Qt::LeftButton);
          QTest::qWait(MySettings.AutoCompleteDelay + 100);
          TypeKeys(grid, QStringLiteral("св"));
          seen << QString::number(f->gbOptions->isEnabled()) << QString::number(dlg.LinksModel()->rowCount());
          // No link: the options cannot be saved.
          dlg.btnSaveOptionsClick();
          QTRY_COMPARE(boxes.texts.size(), 1);
          // Add a link through the authors dialog with "Выбрать".
          QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<TFrmAuthorDlg*>(QApplication::activeModalWidget()));
            auto* authors = qobject_cast<TFrmAuthorDlg*>(QApplication::activeModalWidget());
            TypeKeys(authors->Form()->DBGrid1, QStringLiteral("пет"));
            QTest::mouseClick(authors->Form()->btnChoose, Qt::LeftButton);
          });
          QTest::mouseClick(f->btnAddLink, Qt::LeftButton);
          seen << QString::number(dlg.LinksModel()->rowCount()) << dlg.LinksModel()->index(0, 0).data().toString()
               << QString::number(f->gbOptions->isEnabled());
          f->cbOpt2->setChecked(true);
          // Saving while the link exists shows no box: only two texts are expected in the end.
          QTest::mouseClick(f->btnSaveOptions, Qt::LeftButton);
          // Delete the link after the question.
          f->DBGrid2->selectRow(0);
          // The delete question is answered and the link goes, as both the row count and
          // SERIES_AUTHOR show.
          QTest::mouseClick(f->btnDelLink, Qt::LeftButton);
          seen << QString::number(dlg.LinksModel()->rowCount());
          QTest::mouseClick(f->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(false); });
    QCOMPARE(seen, (QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"),
                                QStringLiteral("ПЕТРОВ;ПЁТР;"), QStringLiteral("1"), QStringLiteral("0")}));
    QCOMPARE(boxes.texts, (QStringList{QStringLiteral("Не указан автор!"), QStringLiteral("Удалить запись?")}));
    QCOMPARE(Db1(dm(), QStringLiteral("select NOPTIONS from SERIES where ID = :ID"), {{QStringLiteral("ID"), forAll}}),
             QStringLiteral("5"));
    QCOMPARE(Db1(dm(), QStringLiteral("select count(*) from SERIES_AUTHOR")), QStringLiteral("0"));
    // Closed: the links are unfiltered and in key order again.
    QVERIFY(dm().tblSerAuthors.Filter().isEmpty());
    QCOMPARE(dm().tblSerAuthors.SortField(), QStringLiteral("SERIES_ID"));
  }

  // values fill the columns of a new row from left to right, and check reads them back joined by
  // '/'.
  void plainDialogsInsertThroughTheKeyboard_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("check");
    QTest::newRow("names") << QStringLiteral("names") << QStringLiteral("Имена") << QStringList{QStringLiteral("ФЁКЛА")}
                           << QStringLiteral("select NAMEINDEX from FNAMES");
    QTest::newRow("exclusions") << QStringLiteral("exclusions") << QStringLiteral("Слова - исключения")
                                << QStringList{QStringLiteral("ru"), QStringLiteral("ёж")}
                                << QStringLiteral("select LANG || '/' || WORDFORM from EXCLUSIONS");
    QTest::newRow("script variables")
        << QStringLiteral("vars") << QStringLiteral("Переменные скрипта")
        << QStringList{QStringLiteral("Префикс"), QStringLiteral("ru"), QStringLiteral("значение"),
                       QStringLiteral("заметка")}
        << QStringLiteral("select VARNAME || '/' || LANG || '/' || VARVALUE || '/' || VARNOTE from SCRIPTVARS");
  }

  void plainDialogsInsertThroughTheKeyboard() {
    QFETCH(QString, which);
    QFETCH(QString, caption);
    QFETCH(QStringList, values);
    QFETCH(QString, check);
    std::unique_ptr<TFrmPlainRefDlg> dlg;
    if (which == QLatin1String("names")) dlg = std::make_unique<TfrmNamesDlg>(dm());
    if (which == QLatin1String("exclusions")) dlg = std::make_unique<TfrmExclusions>(dm());
    if (which == QLatin1String("vars")) dlg = std::make_unique<TFrmScriptVars>(dm());
    QCOMPARE(dlg->windowTitle(), caption);
    RunModal(
        *dlg,
        [&] {
          QTableView* grid = dlg->Form()->DBGrid1;
          grid->setFocus();
          QTest::keyClick(grid, Qt::Key_Insert);
          for (int i = 0; i < values.size(); ++i) {
            // The first column is edited straight after Insert; every later column needs a move
            // and F2.
            if (i > 0) {
              FocusColumn(grid, i);
              QTest::keyClick(grid, Qt::Key_F2);
            }
            TypeIntoEditor(grid, values[i]);
          }
          QTest::keyClick(grid, Qt::Key_Return);
          QTest::keyClick(grid, Qt::Key_Escape);  // not editing: closes the dialog
        },
        [&] {
          // ShowDlg's result is not used here, so the lambda returns 0.
          dlg->ShowDlg();
          return 0;
        });
    QCOMPARE(Db1(dm(), check), values.join(QLatin1Char('/')));
    if (which == QLatin1String("names"))
      QCOMPARE(dlg->Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Имя"));
  }

  // A rule that replaces must name what it replaces with: a genre or series rule without
  // a target is refused, as it would empty the value of every book it meets.
  void ruleWithoutTargetIsRefused_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("genres") << QStringLiteral("GENRES");
    QTest::newRow("series") << QStringLiteral("SERIES");
  }
  // The record is appended and filled through the dataset directly, then posted through the
  // dialog's navigator. The post must fail with one warning naming the target field; then the
  // record is cancelled and the dialog rejected.
  void ruleWithoutTargetIsRefused() {
    QFETCH(QString, table);
    const bool genres = table == QLatin1String("GENRES");
    std::unique_ptr<TRefTableDlg> dlg;
    if (genres) dlg = std::make_unique<TFrmGenresDlg>(dm());
    else dlg = std::make_unique<TFrmSeriesDlg>(dm());
    TFbDataSet& set = genres ? dm().tblGenres : dm().tblSeries;
    const QString before = Db1(dm(), "select count(*) from " + table);
    TBoxAnswerer boxes;
    RunModal(
        *dlg,
        [&] {
          set.Append();
          set.SetValue(QStringLiteral("NAMEINDEX"),
                       genres ? QStringLiteral("zz_no_target") : QStringLiteral("БЕЗ ЦЕЛИ"));
          set.SetValue(QStringLiteral("CHANGE"), true);
          QVERIFY(dlg->Model()->Editing());
          QVERIFY(!dlg->DoNavigate(TNavigateBtn::nbPost));
          QTRY_COMPARE(boxes.texts.size(), 1);
          set.Cancel();
          dlg->reject();
        },
        [&] { return dlg->Execute(false); });
    QCOMPARE(boxes.texts.value(0),
             QStringLiteral("Не заполнено поле «") +
                 (genres ? QStringLiteral("Жанр для замены") : QStringLiteral("Наименование для замены")) +
                 QStringLiteral("»! Запись не сохранена."));
    QCOMPARE(boxes.icons.value(0), QMessageBox::Warning);
    QCOMPARE(Db1(dm(), "select count(*) from " + table), before);
  }

  void deleteAsksFirst() {
    TFrmGenresDlg dlg(dm());
    dm().tblGenres.Append();
    dm().tblGenres.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("sf"));
    dm().tblGenres.Post();
    TBoxAnswerer boxes;
    // The first question, from Ctrl+Delete, is answered no and the second, from the navigator,
    // yes. Both ask the same thing, and the single genre is gone afterwards.
    boxes.answers = {false, true};
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          grid->setFocus();
          QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
          QTest::mouseClick(dlg.Navigator()->Button(TNavigateBtn::nbDelete), Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(false); });
    QCOMPARE(boxes.texts, (QStringList{QStringLiteral("Удалить запись?"), QStringLiteral("Удалить запись?")}));
    QCOMPARE(Db1(dm(), QStringLiteral("select count(*) from GENRES")), QStringLiteral("0"));
  }

  // On close, the first dialog writes its size and column widths to Shelvix.ini under its class
  // name, and a second instance reads them back.
  void placementKeptInTheSettingsFile() {
    const QRect wanted(40, 50, 700, 450);  // within the offscreen screen of 800 × 600
    {
      TFrmGenresDlg dlg(dm());
      RunModal(
          dlg,
          [&] {
            dlg.setGeometry(wanted);
            dlg.Form()->DBGrid1->setColumnWidth(1, 77);
          },
          [&] { return dlg.ShowDlg(false); });
    }
    const TIniFile ini(dm().CurDir() + QStringLiteral("Shelvix.ini"));
    QCOMPARE(ini.Value(QStringLiteral("TFrmGenresDlg"), QStringLiteral("Width"), QString()), QStringLiteral("700"));
    // Column widths are stored as a comma-separated list; section 1 is column 1.
    QCOMPARE(ini.Value(QStringLiteral("TFrmGenresDlg"), QStringLiteral("DBGrid1Columns"), QString())
                 .section(QLatin1Char(','), 1, 1),
             QStringLiteral("77"));
    TFrmGenresDlg again(dm());
    QSize size;
    int width = 0;
    RunModal(
        again,
        [&] {
          size = again.size();
          width = again.Form()->DBGrid1->columnWidth(1);
        },
        [&] { return again.ShowDlg(false); });
    QCOMPARE(size, wanted.size());
    QCOMPARE(width, 77);
  }

  // Every grid's column titles are Russian words, none the name of a database field.
  void columnTitlesInRussian_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("authors") << "authors" << QStringList{"Исходное имя",  "Язык",      "Заменять",
                                                         "Фамилия",       "Имя",       "Отчество",
                                                         "Прозвище",      "Эл. почта", "Домашняя страница",
                                                         "Идентификатор", "Номер"};
    QTest::newRow("series") << "series" << QStringList{"Исходное наименование",
                                                       "Язык",
                                                       "Для всех авторов",
                                                       "Заменять",
                                                       "Наименование для замены",
                                                       "Наименование для имени файла",
                                                       "Номер"};
    QTest::newRow("series links") << "links"
                                  << QStringList{"Автор", "Наименование для замены", "Наименование для имени файла",
                                                 "Свойства (код)", "Номер автора"};
    QTest::newRow("genres") << "genres" << QStringList{"Исходный жанр", "Заменять", "Жанр для замены"};
    QTest::newRow("names") << "names" << QStringList{"Имя"};
    QTest::newRow("exclusions") << "exclusions" << QStringList{"Язык", "Слово"};
    QTest::newRow("script variables") << "vars" << QStringList{"Переменная", "Язык", "Значение", "Примечание"};
  }
  void columnTitlesInRussian() {
    QFETCH(QString, which);
    QFETCH(QStringList, titles);
    const auto [dlg, grid] = OpenDialog(dm(), which);
    // What the grid's header shows.
    QStringList shown;
    // Read through the header's own model, which is what the header shows.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
      shown << grid->horizontalHeader()->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shown, titles);
    const auto* model = qobject_cast<const TRefGridModel*>(grid->model());
    QVERIFY(model);
    // No title may equal the field name of any of the model's columns.
    for (const TGridColumn& column : model->Columns())
      QVERIFY2(!shown.contains(column.Field), qPrintable(column.Field));
  }

  // Flags are check boxes, no "True"/"False" words: a click on the box ticks or unticks
  // it and puts the record in edit, Enter writes it; in edit the space bar ticks it too.
  // A click beside the box in the same cell changes nothing.
  void flagsAreCheckBoxes_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("field");
    QTest::newRow("authors: replace") << "authors"
                                      << "CHANGE";
    QTest::newRow("series: for all authors") << "series"
                                             << "FORALL";
    QTest::newRow("series: replace") << "series"
                                     << "CHANGE";
    QTest::newRow("genres: replace") << "genres"
                                     << "CHANGE";
  }
  void flagsAreCheckBoxes() {
    QFETCH(QString, which);
    QFETCH(QString, field);
    // The first record of each table, with a target so that a replacing rule may be posted.
    QString table = which == "authors" ? "AUTHORS" : which == "series" ? "SERIES" : "GENRES";
    // Series and genres get a record, АААА or aaa, that the dialog is expected to open on, with a
    // target set below so a replacing rule can be posted.
    if (which == "series") AddSeries(dm(), QStringLiteral("АААА"));
    if (which == "genres") {
      dm().tblGenres.Append();
      dm().tblGenres.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("aaa"));
      dm().tblGenres.SetValue(QStringLiteral("CHANGE"), false);
      dm().tblGenres.Post();
    }
    const QString key = which == "authors" ? "АБРАМОВ;АЛЕКСЕЙ;" : which == "series" ? "АААА" : "aaa";
    auto stored = [&] {
      return Db1(dm(), "select " + field + " from " + table + " where NAMEINDEX = :K", {{QStringLiteral("K"), key}});
    };
    auto target = which == "authors" ? QString() : QStringLiteral("TARGNAME");
    if (!target.isEmpty()) {
      TFbDataSet& set = which == "series" ? dm().tblSeries : dm().tblGenres;
      set.Locate({QStringLiteral("NAMEINDEX")}, {key});
      set.Edit();
      set.SetValue(target, QStringLiteral("Цель"));
      set.Post();
    }
    const QString before = stored();
    // The stored flag may come back as "true"/"false" or "1"/"0", and both spellings are accepted.
    const bool wasOn = before.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || before == "1";
    const auto [dlg, grid] = OpenDialog(dm(), which);
    QStringList seen;
    RunModal(
        *dlg,
        [&] {
          TRefGridModel* model = dlg->Model();
          const QModelIndex cell = model->index(model->CurrentRow(), model->ColumnOf(field));
          // A flag cell shows no text, only a check state.
          QCOMPARE(model->data(cell, Qt::DisplayRole), QVariant());
          QCOMPARE(model->data(cell, Qt::CheckStateRole).toInt(), int(wasOn ? Qt::Checked : Qt::Unchecked));
          grid->scrollTo(cell);
          const QRect rect = grid->visualRect(cell);
          // A click 2 px from the cell's left edge falls beside the box and must not start an
          // edit.
          QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                            QPoint(rect.left() + 2, rect.center().y()));
          seen << QString::number(model->Editing());
          // A click in the cell's centre hits the box: the record goes into edit and the state
          // flips. Return then posts it.
          QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
          seen << QString::number(model->Editing()) << QString::number(model->data(cell, Qt::CheckStateRole).toInt());
          QTest::keyClick(grid, Qt::Key_Return);
          seen << QString::number(model->Editing()) << stored();
          // Again in edit with F2 on the box, the space bar ticks it back.
          grid->setCurrentIndex(cell);
          // F2 puts the record back in edit, Space flips the flag back, and Return stores it.
          QTest::keyClick(grid, Qt::Key_F2);
          QTest::keyClick(grid, Qt::Key_Space);
          QTest::keyClick(grid, Qt::Key_Return);
          seen << stored();
        },
        [&] { return dlg->Execute(false); });
    const QString on = QStringLiteral("true"), off = QStringLiteral("false");
    // Expected stored values use the same spelling the flag had before.
    auto text = [&](bool value) { return before == "1" || before == "0" ? QString::number(value) : value ? on : off; };
    QCOMPARE(seen, (QStringList{"0", "1", QString::number(wasOn ? Qt::Unchecked : Qt::Checked), "0", text(!wasOn),
                                text(wasOn)}));
  }

  // Opened to look through, the authors start at the first record in their order,
  // wherever an import or a lookup left the cursor; opened to choose, at the caller's.
  void authorsOpenAtTheFirstRecord_data() {
    QTest::addColumn<bool>("choosing");
    QTest::newRow("from the menu") << false;
    QTest::newRow("to choose") << true;
  }
  void authorsOpenAtTheFirstRecord() {
    QFETCH(bool, choosing);
    // An import of many authors through the data module, as Файл → Импорт does it.
    QByteArray xml = "<shelvix><authors>";
    for (int i = 0; i < 400; ++i)
      xml += "<data><NAMEINDEX>" + QStringLiteral("МЕДВЕДЕВА;%1;").arg(i, 3, 10, QLatin1Char('0')).toUtf8() +
             "</NAMEINDEX><LANG>0</LANG></data>";
    const QString file = dm().CurDir() + QStringLiteral("authors.xml");
    WriteFile(file, xml + "</authors></shelvix>");
    QVERIFY(dm().ImportData(file, rtAuthors, 0));
    // A lookup leaves the cursor in the middle.
    QVERIFY(dm().LocateAuthor(QStringLiteral("МЕДВЕДЕВА;200;"), QStringLiteral("0")) > 0);
    TFrmAuthorDlg dlg(dm());
    QString current;
    int row = -1, topRow = -1;
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.Form()->DBGrid1;
          // Lets queued positioning run before the cursor and the grid are read.
          QApplication::processEvents();
          current = dm().tblAuthors.AsString(QStringLiteral("NAMEINDEX"));
          row = grid->currentIndex().row();
          // A top row of 0 shows the grid has scrolled back to the top, not just moved its current
          // row.
          topRow = grid->rowAt(0);
          QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(choosing); });
    if (choosing) {
      QCOMPARE(current, QStringLiteral("МЕДВЕДЕВА;200;"));
      return;
    }
    QCOMPARE(current, QStringLiteral("АБРАМОВ;АЛЕКСЕЙ;"));
    QCOMPARE(row, 0);
    QCOMPARE(topRow, 0);
  }

  // The authors grid takes the room; the similar names stay a smaller pane under it, also
  // when the dialog grows, and keep the height the person gave them.
  void similarNamesPaneSmallerThanTheGrid() {
    // heights holds the grid and list at 440 px, again at 580 px, then the list after setSizes.
    // The extra 140 px go to the grid alone and the list keeps its height. A second dialog must
    // open with the list height that the splitter gave.
    TFrmAuthorDlg dlg(dm());
    QList<int> heights;
    RunModal(
        dlg,
        [&] {
          auto* f = dlg.Form();
          dlg.resize(780, 440);
          QApplication::processEvents();
          heights << f->DBGrid1->height() << f->lbSimilar->height();
          dlg.resize(780, 580);
          QApplication::processEvents();
          heights << f->DBGrid1->height() << f->lbSimilar->height();
          f->Splitter1->setSizes({250, 150});
          QApplication::processEvents();
          heights << f->lbSimilar->height();
        },
        [&] { return dlg.ShowDlg(false); });
    QVERIFY2(heights[0] >= 2 * heights[1], qPrintable(QStringLiteral("%1 / %2").arg(heights[0]).arg(heights[1])));
    QCOMPARE(heights[3], heights[1]);
    QCOMPARE(heights[2], heights[0] + 140);
    TFrmAuthorDlg again(dm());
    int kept = 0;
    RunModal(
        again, [&] { kept = again.Form()->lbSimilar->height(); }, [&] { return again.ShowDlg(false); });
    QCOMPARE(kept, heights[4]);
  }

  void everyDialogFitsTheSmallScreen() {
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<TFrmAuthorDlg>(dm()));
    dialogs.push_back(std::make_unique<TFrmSeriesDlg>(dm()));
    dialogs.push_back(std::make_unique<TFrmGenresDlg>(dm()));
    dialogs.push_back(std::make_unique<TfrmNamesDlg>(dm()));
    dialogs.push_back(std::make_unique<TfrmExclusions>(dm()));
    dialogs.push_back(std::make_unique<TFrmScriptVars>(dm()));
    for (auto& d : dialogs) {
      // Both the minimum size hint and the actual size must fit within 1280 × 720.
      const QSize hint = d->sizeHint().expandedTo(d->minimumSizeHint());
      QVERIFY2(d->minimumSizeHint().width() <= 1280 && d->minimumSizeHint().height() <= 720,
               d->metaObject()->className());
      QVERIFY2(d->width() <= 1280 && d->height() <= 720, d->metaObject()->className());
      QVERIFY(hint.isValid());
      QVERIFY(!d->windowTitle().isEmpty());
    }
  }
};

SHELVIX_GUI_TEST_MAIN(TstRefDialogs)
#include "tst_refdialogs.moc"
