// A reference grid over more records than its window of fetched rows: a typed search puts
// the found record at the top with the records that follow it below, the jumps to the
// last and first record show them in the last and first row, and moving up from a found
// record shows its neighbours, all as a person sees them in the genres dialog.

#include "../refdb/tst_lookup_support.h"
#include "RefDialogSupport.h"
#include "base/Settings.h"
#include "db/FbQuery.h"
#include "refdialogs/GenresDlg.h"
#include "refdialogs/RefGridModel.h"
#include "ui_GenresDlg.h"

#include <QTableView>
#include <algorithm>

using namespace shelvix;
using namespace shelvix::test;

class TestRefGridScale : public QObject {
  Q_OBJECT

  std::unique_ptr<TLookupDb> db_;
  QStringList sorted_;
  TDataModule1& dm() { return *db_->dm; }

  // The genre code shown in a grid row.
  QString CodeAt(TRefGridModel* model, int row) {
    return model->RowValues(row).value(dm().tblGenres.FieldIndex(QStringLiteral("NAMEINDEX"))).toString();
  }
  // Whether the rows from `row` on show the sorted codes from `index` on, `n` of them.
  bool ShowsInOrder(TRefGridModel* model, int row, qsizetype index, int n) {
    for (int i = 0; i < n && index + i < sorted_.size(); ++i)
      if (CodeAt(model, row + i) != sorted_[index + i]) return false;
    return true;
  }

 private slots:
  void init() {
    MySettings = TMySettings();
    db_ = std::make_unique<TLookupDb>();
    QVERIFY(db_->Connect());
    // 600 codes of two letters and a number, spread over the alphabet.
    TFbQuery insert(dm().pFIBDatabase1);
    insert.SetSql(QStringLiteral("insert into GENRES (NAMEINDEX, CHANGE, TARGNAME) values (:N, false, 'sf')"));
    sorted_.clear();
    for (int i = 0; i < 600; ++i) {
      const QString code = QString(QChar(u'a' + (i * 7) % 26)) + QChar(u'a' + (i * 11) % 26) + QString::number(i);
      insert.SetParam(QStringLiteral("N"), code);
      insert.ExecQuery();
      sorted_ << code;
    }
    insert.Close();
    dm().pFIBTransaction1.CommitRetaining();
    std::sort(sorted_.begin(), sorted_.end());  // ASCII: the engine's order
    dm().tblGenres.Refresh();
    dm().tblGenres.First();
  }
  void cleanup() { db_.reset(); }

  void searchAndEnds() {
    TFrmGenresDlg dlg(dm());
    // The first two letters of a code in the middle, typed: the first code so beginning.
    const QString typed = sorted_[300].left(2);
    const qsizetype target =
        std::find_if(sorted_.begin(), sorted_.end(), [&](const QString& c) { return c.startsWith(typed); }) -
        sorted_.begin();
    RunModal(
        dlg,
        [&] {
          QTableView* grid = dlg.GridView();
          TRefGridModel* model = dlg.Model();
          grid->setFocus();
          QCOMPARE(model->rowCount(), sorted_.size());

          TypeKeys(grid, typed);
          QCOMPARE(dm().tblGenres.AsString(QStringLiteral("NAMEINDEX")), sorted_[target]);
          const int row = grid->currentIndex().row();
          QCOMPARE(grid->rowAt(0), row);  // at the top
          QVERIFY(ShowsInOrder(model, row, target, 20));

          for (int i = 0; i < 3; ++i) QTest::keyClick(grid, Qt::Key_Up);
          QCOMPARE(dm().tblGenres.AsString(QStringLiteral("NAMEINDEX")), sorted_[target - 3]);
          QCOMPARE(grid->currentIndex().row(), row - 3);
          QVERIFY(ShowsInOrder(model, row - 3, target - 3, 6));

          QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
          QCOMPARE(dm().tblGenres.AsString(QStringLiteral("NAMEINDEX")), sorted_.last());
          QCOMPARE(grid->currentIndex().row(), sorted_.size() - 1);
          QVERIFY(ShowsInOrder(model, static_cast<int>(sorted_.size()) - 20, sorted_.size() - 20, 20));

          QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
          QCOMPARE(dm().tblGenres.AsString(QStringLiteral("NAMEINDEX")), sorted_.first());
          QCOMPARE(grid->currentIndex().row(), 0);
          QVERIFY(ShowsInOrder(model, 0, 0, 20));
          QTest::mouseClick(dlg.Form()->btnClose, Qt::LeftButton);
        },
        [&] { return dlg.ShowDlg(false); });
  }
};

SHELVIX_GUI_TEST_MAIN(TestRefGridScale)
#include "tst_refgridscale.moc"
