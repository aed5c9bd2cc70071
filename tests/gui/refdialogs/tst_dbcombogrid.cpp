// The grid combo box over a real authors table: incremental search with the delay,
// Backspace, the drop-down grid with keys and mouse, and a control without data.

#include "../refdb/tst_lookup_support.h"
#include "RefDialogSupport.h"
#include "refdialogs/DBComboGrid.h"
#include "refdialogs/RefGridModel.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <QWidget>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Six index strings. The cases rely on their order in the dataset: both ИВАНОВ rows come before
// ИВАШОВ, and ШИЛОВ is row 5.
const QStringList kNames = {QStringLiteral("АБРАМОВ;АЛЕКСЕЙ;"), QStringLiteral("ИВАНОВ;ИВАН;"),
                            QStringLiteral("ИВАНОВ;ПЁТР;"),     QStringLiteral("ИВАШОВ;ОЛЕГ;"),
                            QStringLiteral("ПЕТРОВ;ПАВЕЛ;"),    QStringLiteral("ШИЛОВ;ЮРИЙ;")};

}  // namespace

// A single combo box on a single form, shared by every case; init resets its record and its search
// before each one.
class TstDbComboGrid : public QObject {
  Q_OBJECT

  TLookupDb db_;
  std::unique_ptr<QWidget> form_;
  TDBComboGrid* combo_ = nullptr;
  // Delay passed to the combo box. A pause longer than this makes the next key start a new search.
  static constexpr int kDelay = 250;

  // The record the dataset cursor is on, which the combo box moves as it searches.
  QString Current() { return db_.dm->tblAuthors.AsString(QStringLiteral("NAMEINDEX")); }

 private slots:
  void initTestCase() {
    QVERIFY(db_.Connect());
    for (const QString& n : kNames) {
      TAuthorRule a;
      a.NameIndex = n;
      // Besides the index, only the last name is set: the part before the first ';'.
      a.LName = n.section(QLatin1Char(';'), 0, 0);
      AddAuthor(*db_.dm, a);
    }
    form_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(form_.get());
    combo_ = new TDBComboGrid(form_.get());
    layout->addWidget(combo_);
    combo_->SetFieldName(QStringLiteral("NAMEINDEX"));
    combo_->SetDataSet(&db_.dm->tblAuthors);
    combo_->SetAutoCompleteDelay(kDelay);
    // Drop-down is off so typing does not open the grid. One case turns it on and back off again.
    combo_->SetAutoDropDown(false);
    form_->resize(400, 60);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void init() {
    db_.dm->tblAuthors.First();
    combo_->ComboRefresh();
    combo_->setFocus();
    QTest::qWait(kDelay + 100);  // every case starts a new search
  }

  // In keys, '|' is a pause longer than the delay, '<' is Backspace, and every other character is
  // typed. expected is the record and the text after the keys; filter is the search text the
  // control keeps.
  void typedSearch_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("filter");
    QTest::newRow("three letters quickly")
        << QStringLiteral("ива") << QStringLiteral("ИВАНОВ;ИВАН;") << QStringLiteral("ива");
    QTest::newRow("longer prefix") << QStringLiteral("иваш") << QStringLiteral("ИВАШОВ;ОЛЕГ;")
                                   << QStringLiteral("иваш");
    // After the pause, "ш" starts a fresh search, so the record goes to ШИЛОВ rather than ИВАШОВ.
    QTest::newRow("pause starts anew") << QStringLiteral("ива|ш") << QStringLiteral("ШИЛОВ;ЮРИЙ;")
                                       << QStringLiteral("ш");
    QTest::newRow("semicolon and second word")
        << QStringLiteral("иванов;п") << QStringLiteral("ИВАНОВ;ПЁТР;") << QStringLiteral("иванов;п");
    // No index matches "пz", so the record stays where "п" put it, while the filter keeps both
    // letters.
    QTest::newRow("no match keeps the record")
        << QStringLiteral("пz") << QStringLiteral("ПЕТРОВ;ПАВЕЛ;") << QStringLiteral("пz");
    // Backspace shortens the filter to "ива" but leaves the record on ИВАШОВ.
    QTest::newRow("backspace does not move")
        << QStringLiteral("иваш<") << QStringLiteral("ИВАШОВ;ОЛЕГ;") << QStringLiteral("ива");
    QTest::newRow("backspace then letter")
        << QStringLiteral("иваш<н") << QStringLiteral("ИВАНОВ;ИВАН;") << QStringLiteral("иван");
  }

  void typedSearch() {
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(QString, filter);
    for (const QChar c : keys) {
      if (c == QLatin1Char('|')) QTest::qWait(kDelay + 150);
      else if (c == QLatin1Char('<')) QTest::keyClick(combo_, Qt::Key_Backspace);
      else TypeKeys(combo_, QString(c));
    }
    QCOMPARE(Current(), expected);
    QCOMPARE(combo_->Text(), expected);
    QCOMPARE(combo_->Filter(), filter);
  }

  // Return opens the grid on the current record, row 1. Two Downs in the grid move the dataset to
  // row 3, and Escape closes the grid without moving it back.
  void dropDownKeysAndEscape() {
    TypeKeys(combo_, QStringLiteral("ива"));
    QCOMPARE(Current(), QStringLiteral("ИВАНОВ;ИВАН;"));
    QTest::keyClick(combo_, Qt::Key_Return);
    QVERIFY(combo_->DroppedDown());
    QVERIFY(combo_->Grid()->isVisible());
    QCOMPARE(combo_->Grid()->currentIndex().row(), 1);
    QTest::keyClick(combo_->Grid(), Qt::Key_Down);
    QTest::keyClick(combo_->Grid(), Qt::Key_Down);
    QCOMPARE(Current(), QStringLiteral("ИВАШОВ;ОЛЕГ;"));
    QCOMPARE(combo_->Text(), QStringLiteral("ИВАШОВ;ОЛЕГ;"));
    QTest::keyClick(combo_->Grid(), Qt::Key_Escape);
    QVERIFY(!combo_->DroppedDown());
    QVERIFY(!combo_->Grid()->isVisible());
    QCOMPARE(Current(), QStringLiteral("ИВАШОВ;ОЛЕГ;"));
    QCOMPARE(combo_->Text(), QStringLiteral("ИВАШОВ;ОЛЕГ;"));
    // The keys of the closed control move the record too.
    QTest::keyClick(combo_, Qt::Key_End);
    // End and Home jump to the last and first records, and Down moves one record.
    QCOMPARE(combo_->Text(), QStringLiteral("ШИЛОВ;ЮРИЙ;"));
    QTest::keyClick(combo_, Qt::Key_Home);
    QCOMPARE(combo_->Text(), QStringLiteral("АБРАМОВ;АЛЕКСЕЙ;"));
    QTest::keyClick(combo_, Qt::Key_Down);
    QCOMPARE(Current(), QStringLiteral("ИВАНОВ;ИВАН;"));
  }

  // Typing while the grid has focus searches the same way: "пе" reaches row 4, and Return in the
  // grid closes it.
  void typingInTheGridSearches() {
    QTest::keyClick(combo_, Qt::Key_Return);
    QVERIFY(combo_->DroppedDown());
    TypeKeys(combo_->Grid(), QStringLiteral("пе"));
    QCOMPARE(Current(), QStringLiteral("ПЕТРОВ;ПАВЕЛ;"));
    QCOMPARE(combo_->Grid()->currentIndex().row(), 4);
    QTest::keyClick(combo_->Grid(), Qt::Key_Return);
    QVERIFY(!combo_->DroppedDown());
    QCOMPARE(combo_->Text(), QStringLiteral("ПЕТРОВ;ПАВЕЛ;"));
  }

  void mouseOpensAndChooses() {
    QTest::mouseClick(combo_, Qt::LeftButton);
    QVERIFY(combo_->DroppedDown());
    QTableView* grid = combo_->Grid();
    int shown = 0;
    while (grid->isColumnHidden(shown)) ++shown;
    // Row 5 is the last record, ШИЛОВ.
    const QRect cell = grid->visualRect(grid->model()->index(5, shown));
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(!combo_->DroppedDown());
    QCOMPARE(Current(), QStringLiteral("ШИЛОВ;ЮРИЙ;"));
    QCOMPARE(combo_->Text(), QStringLiteral("ШИЛОВ;ЮРИЙ;"));
  }

  // With automatic drop-down, the first letter opens the grid and Tab in the grid closes it. The
  // setting is put back because the control is shared.
  void typingOpensTheDropDownWhenAutomatic() {
    combo_->SetAutoDropDown(true);
    TypeKeys(combo_, QStringLiteral("ш"));
    QVERIFY(combo_->DroppedDown());
    QCOMPARE(Current(), QStringLiteral("ШИЛОВ;ЮРИЙ;"));
    QTest::keyClick(combo_->Grid(), Qt::Key_Tab);
    QVERIFY(!combo_->DroppedDown());
    combo_->SetAutoDropDown(false);
  }

  // A control with no dataset: keys and a refresh must leave its item text unchanged.
  void withoutDataTheTextStays() {
    TDBComboGrid lonely(form_.get());
    lonely.SetFieldName(QStringLiteral("NAMEINDEX"));
    lonely.addItem(QStringLiteral("как было"));
    for (int key : {Qt::Key_Down, Qt::Key_End, Qt::Key_A}) QTest::keyClick(&lonely, static_cast<Qt::Key>(key));
    lonely.ComboRefresh();
    QCOMPARE(lonely.Text(), QStringLiteral("как было"));
    // A closed dataset: the same.
    TDBComboGrid closed(form_.get());
    closed.SetFieldName(QStringLiteral("NAMEINDEX"));
    closed.SetDataSet(&db_.dm->tblFNames);
    // Closed after being set as the dataset, and reopened at the end so later cases find the table
    // open.
    db_.dm->tblFNames.Close();
    closed.addItem(QStringLiteral("как было"));
    TypeKeys(&closed, QStringLiteral("аб"));
    QTest::keyClick(&closed, Qt::Key_Down);
    QCOMPARE(closed.Text(), QStringLiteral("как было"));
    db_.dm->tblFNames.Open();
  }

  // Rules for the same name in different languages tell apart in the drop-down: each
  // row shows its language beside the name, in a column of its own inside the grid.
  // (Last: it adds records the cases above do not expect.)
  void dropDownShowsTheLanguage() {
    // Two records with the same index that differ only in language. End lands on one of them, so
    // they come after ШИЛОВ.
    const QString name = QStringLiteral("ЯКОВЛЕВ;БОРИС;");
    for (const char* lang : {"ru", "en"}) {
      TAuthorRule a;
      a.NameIndex = name;
      a.Lang = QString::fromLatin1(lang);
      AddAuthor(*db_.dm, a);
    }
    // LANG is expected to be shown next to NAMEINDEX.
    QCOMPARE(combo_->ShownFields(), (QStringList{QStringLiteral("NAMEINDEX"), QStringLiteral("LANG")}));
    QTest::keyClick(combo_, Qt::Key_End);
    QCOMPARE(combo_->Text(), name);
    QTest::keyClick(combo_, Qt::Key_Return);
    QVERIFY(combo_->DroppedDown());
    QTableView* grid = combo_->Grid();
    const auto* model = qobject_cast<const TRefGridModel*>(grid->model());
    QVERIFY(model);
    const int nameColumn = model->ColumnOf(QStringLiteral("NAMEINDEX"));
    const int langColumn = model->ColumnOf(QStringLiteral("LANG"));
    QStringList languages;
    QList<int> rows;
    // Collects the rows carrying this name in grid order; "en" is expected before "ru".
    for (int r = 0; r < model->rowCount(); ++r) {
      if (model->index(r, nameColumn).data().toString() != name) continue;
      languages << model->index(r, langColumn).data().toString();
      rows << r;
    }
    QCOMPARE(languages, (QStringList{QStringLiteral("en"), QStringLiteral("ru")}));
    for (const int r : rows) {
      const QRect nameCell = grid->visualRect(model->index(r, nameColumn));
      const QRect langCell = grid->visualRect(model->index(r, langColumn));
      QVERIFY(nameCell.isValid() && langCell.isValid());
      // The language cell must start right of the middle of the name cell, end inside the
      // viewport, and be at least as wide as "ru-RU" in the grid's font.
      QVERIFY(langCell.left() > nameCell.left() + nameCell.width() / 2);
      QVERIFY2(langCell.right() <= grid->viewport()->width(), "the language is cut off");
      QVERIFY(langCell.width() >= grid->fontMetrics().horizontalAdvance(QStringLiteral("ru-RU")));
    }
    // Escape leaves the shared control closed for whatever runs after.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(!combo_->DroppedDown());
  }
};

SHELVIX_GUI_TEST_MAIN(TstDbComboGrid)
#include "tst_dbcombogrid.moc"
