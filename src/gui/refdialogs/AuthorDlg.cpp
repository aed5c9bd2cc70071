/*
 * Builds the authors reference dialog on top of TRefTableDlg. The constructor sets up the grid
 * over dm.tblAuthors with upper-case typed search on NAMEINDEX, wires the buttons and installs a
 * key filter on the similar-names list. The Opening and Closed overrides restore and save the
 * splitter position, and Closed also sorts the table by NAMEINDEX ascending again. Database calls
 * are wrapped in Guard; where its result is used, a false result skips the step that would follow.
 */
#include "refdialogs/AuthorDlg.h"

#include "base/Settings.h"
#include "db/DatabaseError.h"
#include "refdb/DataModule.h"
#include "refdialogs/RefGridModel.h"
#include "ui_AuthorDlg.h"
#include "widgets/DialogPlacement.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>

namespace shelvix {

namespace {

// The similar-names list's first height: four lines or so.
constexpr int kSimilarHeight = 84;

// The rule's key (the name as books give it, and its language), whether it replaces,
// the name it puts in place, and the record's number.
QList<TGridColumn> AuthorColumns() {
  // Column 0 must be NAMEINDEX: the constructor widens it and marks it as the sort column.
  QList<TGridColumn> c{TGridColumn::Text(QStringLiteral("NAMEINDEX"), QStringLiteral("Исходное имя")),
                       TGridColumn::Text(QStringLiteral("LANG"), QStringLiteral("Язык")),
                       TGridColumn::Check(QStringLiteral("CHANGE"), QStringLiteral("Заменять"))};
  const std::pair<const char*, const char*> targets[] = {{"TARGLNAME", "Фамилия"},   {"TARGFNAME", "Имя"},
                                                         {"TARGMNAME", "Отчество"},  {"TARGNNAME", "Прозвище"},
                                                         {"TARGEMAIL", "Эл. почта"}, {"TARGHPAGE", "Домашняя страница"},
                                                         {"TARGID", "Идентификатор"}};
  // The targets follow CHANGE in the listed order, so columns 3 to 9 are the seven targets and ID
  // is column 10.
  for (const auto& [field, caption] : targets)
    c << TGridColumn::Text(QString::fromLatin1(field), QString::fromUtf8(caption), true);
  c << TGridColumn::Shown(QStringLiteral("ID"), QStringLiteral("Номер"));
  return c;
}

}  // namespace

TFrmAuthorDlg::TFrmAuthorDlg(TDataModule1& dm, QWidget* parent) : TRefTableDlg(dm, parent), ui(new Ui::TFrmAuthorDlg) {
  ui->setupUi(this);
  SetUpGrid(ui->DBGrid1, ui->DBNavigator1, dm.tblAuthors, AuthorColumns(), QStringLiteral("NAMEINDEX"),
            TSearchCase::Upper, MySettings.AutoCompleteDelay, false);
  SetChooseButton(ui->btnChoose);
  ui->DBGrid1->setColumnWidth(0, 260);
  ui->DBGrid1->horizontalHeader()->setSectionsClickable(true);
  connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFrmAuthorDlg::TitleClick);
  connect(ui->btnChoose, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnSimilar, &QPushButton::clicked, this, &TFrmAuthorDlg::btnSimilarClick);
  connect(ui->btnSoundex, &QPushButton::clicked, this, &TFrmAuthorDlg::btnSoundexClick);
  connect(ui->lbSimilar, &QListWidget::itemDoubleClicked, this, &TFrmAuthorDlg::lbSimilarChoose);
  // The grid takes the room; the similar names keep a few lines under it, also when the
  // dialog grows.
  ui->Splitter1->setStretchFactor(0, 1);
  ui->Splitter1->setStretchFactor(1, 0);
  // Starts with 336 pixels for the grid and 84 for the list; RestoreSplitters in Opening may
  // replace this.
  ui->Splitter1->setSizes({4 * kSimilarHeight, kSimilarHeight});
  // With this filter, Return or Enter on the list chooses the item (see eventFilter).
  ui->lbSimilar->installEventFilter(this);
  Model()->SetMarkedColumn(0);
}

TFrmAuthorDlg::~TFrmAuthorDlg() = default;

bool TFrmAuthorDlg::ShowDlg(bool ShowChooseButton) { return Execute(ShowChooseButton); }

void TFrmAuthorDlg::Opening() {
  // Where the person moved the splitter, it stays.
  RestoreSplitters(this, dm_.CurDir() + QStringLiteral("Shelvix.ini"), {ui->Splitter1});
  const bool similar = MySettings.DoShowSimilarAuthors;
  ui->lbSimilar->setVisible(similar);
  ui->btnSimilar->setVisible(similar);
  Guard([this] {
    dataSet_->Refresh();
    if (dataSet_->IsEmpty()) dataSet_->First();
  });
  // The list is filled only when it is shown, and it uses the record that is current after the
  // refresh.
  if (similar) btnSimilarClick();
}

void TFrmAuthorDlg::Closed() {
  SaveSplitters(this, dm_.CurDir() + QStringLiteral("Shelvix.ini"), {ui->Splitter1});
  // Each close puts the table back in NAMEINDEX ascending order, whatever column the person sorted
  // by.
  RestoreNameIndexOrder();
}

void TFrmAuthorDlg::RestoreNameIndexOrder() {
  Guard([this] {
    // Re-sorts only when the order differs from NAMEINDEX ascending.
    if (dataSet_->SortField() != QStringLiteral("NAMEINDEX") || dataSet_->Descending())
      dataSet_->SetSortField(QStringLiteral("NAMEINDEX"), false);
  });
  dm_.IsDescSort = false;
  Model()->SetMarkedColumn(Model()->ColumnOf(QStringLiteral("NAMEINDEX")));
}

void TFrmAuthorDlg::TitleClick(int column) {
  const TGridColumn& c = Model()->Columns().value(column);
  if (c.Field.isEmpty()) return;
  // Example: clicking the marked column while it is ascending sorts it descending; clicking any
  // other column sorts that column ascending.
  const bool same = column == Model()->MarkedColumn();
  const bool descending = same ? !dataSet_->Descending() : false;
  // A pending edit is posted first; if posting fails, the sort is not done.
  if (Model()->Editing() && !DoNavigate(TNavigateBtn::nbPost)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = Guard([&] { dataSet_->SetSortField(c.Field, descending, c.EmptyForNull); });
  QApplication::restoreOverrideCursor();
  // When the sort fails, the marked column and IsDescSort keep their old values.
  if (!ok) return;
  dm_.IsDescSort = descending;
  Model()->SetMarkedColumn(column);
  FollowDataSet();
}

void TFrmAuthorDlg::btnSimilarClick() {
  ui->lbSimilar->clear();
  // The list is cleared first, so an inactive or empty table leaves it empty.
  if (!dataSet_->Active() || dataSet_->IsEmpty()) return;
  QStringList found;
  auto v = [this](const char* f) { return dataSet_->AsString(QString::fromLatin1(f)); };
  Guard([&] {
    dm_.LoadSimilarList(v("TARGLNAME"), v("TARGFNAME"), v("TARGMNAME"), v("TARGNNAME"), v("TARGEMAIL"), v("TARGHPAGE"),
                        v("TARGID"), true, found);
  });
  ui->lbSimilar->addItems(found);
  ui->lbSimilar->sortItems();
}

void TFrmAuthorDlg::btnSoundexClick() {
  if (!AskYesNo(QStringLiteral("Пересчитать саундекс-коды для всех записей?"))) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = Guard([this] { dm_.ReCalcSoundex(); });
  QApplication::restoreOverrideCursor();
  if (ok) ShowMessageBox(QMessageBox::Information, QStringLiteral("Саундекс-коды пересчитаны."));
}

void TFrmAuthorDlg::lbSimilarChoose(QListWidgetItem* item) {
  if (!item) return;
  const QString text = item->text();
  // The key is the text between the last "[" and the next "]": "Smith John [SMITH JOHN]" gives
  // "SMITH JOHN". An item without both brackets is ignored.
  const int open = text.lastIndexOf(QLatin1Char('['));
  const int close = text.indexOf(QLatin1Char(']'), open + 1);
  if (open < 0 || close < 0) return;
  const QString nameIndex = text.mid(open + 1, close - open - 1);
  Guard([&] { dataSet_->Locate({QStringLiteral("NAMEINDEX")}, {nameIndex}); });
  FollowDataSet();
}

bool TFrmAuthorDlg::HandleGridKey(QKeyEvent* key) {
  // F4 shows the current record's soundex code. The key is consumed even when nothing is shown,
  // but it is left to the grid while a cell is being edited.
  if (key->key() != Qt::Key_F4 || Model()->Editing()) return false;
  if (MySettings.DoShowSimilarAuthors && dataSet_->Active() && !dataSet_->IsEmpty()) {
    QString text;
    if (Guard([&] { text = dm_.GetCurSoundex(); })) ShowMessageBox(QMessageBox::Information, text);
  }
  return true;
}

bool TFrmAuthorDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->lbSimilar && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and Enter are consumed on the list; every other event goes on to the base class
    // filter.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      lbSimilarChoose(ui->lbSimilar->currentItem());
      return true;
    }
  }
  return TRefTableDlg::eventFilter(watched, event);
}

}  // namespace shelvix
