// The content search dialog: its controls and captions, settings into the dialog and
// back, the row commands of the condition grid, and the refusals of "Искать".

#include "base/Settings.h"
#include "mainwindow/SearchDlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace shelvix;

namespace {

// The grid as "tag=pattern" per row, rows joined by "|".
QString Rows(const TfrmSearchDlg& d) {
  QStringList rows;
  // Reads through the dialog's accessors, not the widget. An empty tag with pattern "x" reads
  // "=x", and a fully empty row reads "=".
  for (int r = 0; r < d.RowCount(); ++r) rows << d.Cell(r, 0) + "=" + d.Cell(r, 1);
  return rows.join('|');
}

// Writes "tag=pattern" rows, separated by '|', into the grid from row 0. The pattern is everything
// after the first '=', so "=a=b" gives an empty tag and the pattern "a=b".
void Fill(TfrmSearchDlg& d, const QString& rows) {
  const QStringList list = rows.split('|');
  while (d.RowCount() < list.size()) d.btnAuthorAddClick();
  for (int r = 0; r < list.size(); ++r) {
    d.SetCell(r, 0, list[r].section('=', 0, 0));
    d.SetCell(r, 1, list[r].section('=', 1));
  }
}

}  // namespace

class TestSearchDlg : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("cbxWorkSubdir") << "cbxWorkSubdir"
                                   << "Обрабатывать поддиректории";
    QTest::newRow("cbxMove") << "cbxMove"
                             << "Перемещать";
    QTest::newRow("cbxInputDelFromArc") << "cbxInputDelFromArc"
                                        << "Переархивировать оставшиеся";
    QTest::newRow("cbxToZip") << "cbxToZip"
                              << "Архивировать в zip";
    QTest::newRow("cbxLowercase") << "cbxLowercase"
                                  << "Переводить текст в нижний регистр";
    QTest::newRow("cbxModeOr") << "cbxModeOr"
                               << "Шаблоны в режиме \"ИЛИ\"";
    QTest::newRow("Button1") << "Button1"
                             << "Искать";
    QTest::newRow("btnSaveAs") << "btnSaveAs"
                               << "Сохранить";
    QTest::newRow("btnLoad") << "btnLoad"
                             << "Загрузить";
    QTest::newRow("btnCancel") << "btnCancel"
                               << "Отказаться";
    QTest::newRow("lblDirFrom") << "lblDirFrom"
                                << "Искать файлы в директории";
    QTest::newRow("lblPthToValid") << "lblPthToValid"
                                   << "fb2 файлы копировать в";
  }
  // Each row checks the text of one control. The title, the grid headers, the four starting rows,
  // the default button and the presence of the other named widgets are checked again in every row.
  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    TfrmSearchDlg d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Поиск по содержимому"));
    QWidget* w = d.findChild<QWidget*>(name);
    QVERIFY(w);
    QString shown;
    // A control is expected to be a button or a label; any other type leaves shown empty and fails
    // the comparison.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) shown = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
    QCOMPARE(shown, text);
    auto* grid = d.findChild<QTableWidget*>("sgExpr");
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Тег"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Шаблон - регулярное выражение"));
    QCOMPARE(d.RowCount(), 4);
    // As the default button, Button1 is the one Enter activates in the dialog.
    QVERIFY(d.findChild<QPushButton*>("Button1")->isDefault());
    for (const char* b : {"btnAuthorAdd", "btnAuthorDel", "btnUp", "btnDown", "edtDirFrom", "edtPthToValid"})
      QVERIFY2(d.findChild<QWidget*>(b), b);
  }

  // Round trip: LoadSettings fills the controls from one struct, and SaveSettings writes them back
  // into another.
  void loadAndSave() {
    TMySearchSettings in;
    in.InDir = "/books/in/";
    in.OutDir = "/books/found/";
    in.DoSubDir = false;
    in.OutFileMode = 1;
    in.DoDelInpFiles = true;
    in.DoDelInpFromArc = true;
    in.DoLowerCase = false;
    in.DoOrMode = true;
    // The third line holds no "=" and leaves its row; the sixth makes the grid grow.
    in.Expressions = {"description\\title-info\\author\\last-name=^Толстой",
                      "=a=b",
                      "no equals",
                      " ! = ",
                      "!description\\title-info\\annotation=",
                      "=Пушкин"};
    TfrmSearchDlg d;
    // Set before loading to show that a setting line without '=' keeps its row's old contents
    // instead of clearing them.
    d.SetCell(2, 0, "kept");
    d.LoadSettings(in);
    // Six expressions grow the grid from its four starting rows to six.
    QCOMPARE(d.RowCount(), 6);
    // Row 3 keeps " ! " and " " with their spaces, and row 4 has an empty pattern.
    QCOMPARE(Rows(d), QStringLiteral("description\\title-info\\author\\last-name=^Толстой|=a=b|kept=| ! = |"
                                     "!description\\title-info\\annotation=|=Пушкин"));
    // On save, the spaces around the folder are expected to be trimmed and a trailing slash added.
    d.findChild<QLineEdit*>("edtDirFrom")->setText("  /books/in  ");
    TMySearchSettings out;
    d.SaveSettings(out);
    QCOMPARE(out.InDir, QStringLiteral("/books/in/"));
    QCOMPARE(out.OutDir, in.OutDir);
    QCOMPARE(out.OutFileMode, 1);
    QCOMPARE(out.DoSubDir, false);
    QCOMPARE(out.DoDelInpFiles, true);
    QCOMPARE(out.DoDelInpFromArc, true);
    QCOMPARE(out.DoLowerCase, false);
    QCOMPARE(out.DoOrMode, true);
    // " ! = " is no condition; "kept" alone asks for its tag.
    QCOMPARE(out.Expressions, (QStringList{"description\\title-info\\author\\last-name=^Толстой", "=a=b",
                                           "kept=", "!description\\title-info\\annotation=", "=Пушкин"}));
  }

  // Each row fills the grid, sets the current row, runs one command, then checks the grid and the
  // new current row. A trailing "=" is an empty row.
  void rowCommands_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("currentAfter");
    QTest::newRow("add") << "a=1|b=2|c=3|d=4" << 0 << "add"
                         << "a=1|b=2|c=3|d=4|=" << 0;
    // Deleting from four rows appends an empty row so the grid keeps four; deleting from five only
    // removes.
    QTest::newRow("delete keeps four rows") << "a=1|b=2|c=3|d=4" << 1 << "del"
                                            << "a=1|c=3|d=4|=" << 1;
    QTest::newRow("delete removes the last of five") << "a=1|b=2|c=3|d=4|e=5" << 0 << "del"
                                                     << "b=2|c=3|d=4|e=5" << 0;
    QTest::newRow("up swaps") << "a=1|b=2|c=3|d=4" << 2 << "up"
                              << "a=1|c=3|b=2|d=4" << 1;
    // Up and down wrap around, and the current row follows the row that moved: up from row 0 puts
    // it at row 3.
    QTest::newRow("up from the first goes to the end") << "a=1|b=2|c=3|d=4" << 0 << "up"
                                                       << "b=2|c=3|d=4|a=1" << 3;
    QTest::newRow("down swaps") << "a=1|b=2|c=3|d=4" << 1 << "down"
                                << "a=1|c=3|b=2|d=4" << 2;
    QTest::newRow("down from the last goes to the start") << "a=1|b=2|c=3|d=4" << 3 << "down"
                                                          << "d=4|a=1|b=2|c=3" << 0;
  }
  void rowCommands() {
    QFETCH(QString, rows);
    QFETCH(int, current);
    QFETCH(QString, command);
    QFETCH(QString, after);
    QFETCH(int, currentAfter);
    TfrmSearchDlg d;
    Fill(d, rows);
    d.SetCurrentRow(current);
    if (command == "add") d.btnAuthorAddClick();
    if (command == "del") d.btnAuthorDelClick();
    if (command == "up") d.btnUpClick();
    if (command == "down") d.btnDownClick();
    QCOMPARE(Rows(d), after);
    QCOMPARE(d.CurrentRow(), currentAfter);
  }

  // Each row sets which folders exist and what the grid holds, then expects CheckInput's message
  // and the object name of the control it points at. An empty message means the input passes.
  void refusals_data() {
    QTest::addColumn<bool>("inDir");
    QTest::addColumn<bool>("outDir");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("message");
    QTest::newRow("no input folder") << false << true << "a=1"
                                     << "edtDirFrom"
                                     << "Не указана или не существует директория для обработки";
    QTest::newRow("no output folder") << true << false << "a=1"
                                      << "edtPthToValid"
                                      << "Не указана или не существует директория для выходных fb2 файлов";
    // Rows whose tag and pattern hold only spaces or '!' count as no condition.
    QTest::newRow("no condition") << true << true << " = |!= "
                                  << "sgExpr"
                                  << "Не заданы шаблоны поиска";
    // The message quotes the row as typed, then the regular-expression error and its offset.
    QTest::newRow("pattern does not compile")
        << true << true << "a=(x"
        << "sgExpr"
        << "Ошибка в регулярном выражении a=(x : missing closing parenthesis (позиция 3)";
    // A tag with an empty pattern is accepted.
    QTest::newRow("accepted") << true << true << "a="
                              << ""
                              << "";
  }
  void refusals() {
    QFETCH(bool, inDir);
    QFETCH(bool, outDir);
    QFETCH(QString, rows);
    QFETCH(QString, control);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    TfrmSearchDlg d;
    // The input folder either exists or is a child of the temporary folder that was never created.
    d.findChild<QLineEdit*>("edtDirFrom")->setText(inDir ? tmp.path() : tmp.path() + "/missing");
    // With "/" as the output folder, the check is expected to refuse it.
    d.findChild<QLineEdit*>("edtPthToValid")->setText(outDir ? tmp.path() : "/");
    Fill(d, rows);
    QString named;
    // CheckInput returns the message and writes the name of the control at fault through the
    // pointer; named stays empty when the input passes.
    QCOMPARE(d.CheckInput(&named), message);
    QCOMPARE(named, control);
    if (!message.isEmpty()) {
      // "Искать" keeps the dialog open and shows the message.
      QString shown;
      // The message box is modal, so a zero-delay timer reads it and accepts it from inside its
      // event loop.
      QTimer::singleShot(0, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown = box->text();
            box->accept();
          }
      });
      // accept runs the dialog's check. After a refusal the dialog must stay open, and result
      // stays 0, QDialog::Rejected.
      d.accept();
      QCOMPARE(shown, message);
      QCOMPARE(d.result(), 0);
    }
  }
};

QTEST_MAIN(TestSearchDlg)
#include "tst_searchdlg.moc"
