/*
 * Manages the series reference: a series grid set up through TRefTableDlg, and a second grid of
 * author links filtered to the current series. The series cursor moves through SeriesMoved, which
 * refilters the links only when the series ID changes and then refreshes the option check boxes.
 * The options are a bit mask stored on the series when its FORALL field is true, and on the
 * current author link otherwise. The filter and sort of tblSerAuthors are set in Opening and
 * undone in Closed, so they apply only while the dialog is shown.
 */
#include "refdialogs/SeriesDlg.h"

#include "base/Settings.h"
#include "db/DatabaseError.h"
#include "refdb/DataModule.h"
#include "refdialogs/AuthorDlg.h"
#include "refdialogs/RefGridModel.h"
#include "ui_SeriesDlg.h"

#include <QHeaderView>
#include <set>

namespace shelvix {

namespace {

const QString kSeriesId = QStringLiteral("SERIES_ID");
const QString kAuthorId = QStringLiteral("AUTHOR_ID");
const QString kNOptions = QStringLiteral("NOPTIONS");

}  // namespace

TFrmSeriesDlg::TFrmSeriesDlg(TDataModule1& dm, QWidget* parent) : TRefTableDlg(dm, parent), ui(new Ui::TFrmSeriesDlg) {
  ui->setupUi(this);
  // Column 0 is NAMEINDEX and column 4 is TARGNAME, which are the two columns widened below.
  // TARGNAME is required whenever CHANGE is ticked.
  SetUpGrid(ui->DBGrid1, ui->DBNavigator1, dm.tblSeries,
            {TGridColumn::Text(QStringLiteral("NAMEINDEX"), QStringLiteral("Исходное наименование")),
             TGridColumn::Text(QStringLiteral("LANG"), QStringLiteral("Язык")),
             TGridColumn::Check(QStringLiteral("FORALL"), QStringLiteral("Для всех авторов")),
             TGridColumn::Check(QStringLiteral("CHANGE"), QStringLiteral("Заменять")),
             TGridColumn::Text(QStringLiteral("TARGNAME"), QStringLiteral("Наименование для замены")),
             TGridColumn::Text(QStringLiteral("NAMEDATA"), QStringLiteral("Наименование для имени файла")),
             TGridColumn::Shown(QStringLiteral("ID"), QStringLiteral("Номер"))},
            QStringLiteral("NAMEINDEX"), TSearchCase::Upper, MySettings.AutoCompleteDelay, false);
  SetChooseButton(ui->btnChoose);
  RequireTarget(QStringLiteral("TARGNAME"), QStringLiteral("CHANGE"));
  ui->DBGrid1->setColumnWidth(0, 260);
  ui->DBGrid1->setColumnWidth(4, 220);

  // The link grid gets no delegate, event filter or typed search; only the series grid goes
  // through SetUpGrid.
  links_ = std::make_unique<TRefGridModel>(
      dm.tblSerAuthors,
      QList<TGridColumn>{TGridColumn::Shown(QStringLiteral("AUTHORNAME"), QStringLiteral("Автор")),
                         TGridColumn::Text(QStringLiteral("TARGNAME"), QStringLiteral("Наименование для замены")),
                         TGridColumn::Text(QStringLiteral("NAMEDATA"), QStringLiteral("Наименование для имени файла")),
                         TGridColumn::Text(kNOptions, QStringLiteral("Свойства (код)")),
                         TGridColumn::Shown(kAuthorId, QStringLiteral("Номер автора"))});
  ui->DBGrid2->setModel(links_.get());
  ui->DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Extended row selection lets btnDelLinkClick remove several links at once.
  ui->DBGrid2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ui->DBGrid2->setTabKeyNavigation(false);
  FitColumnsToTitles(ui->DBGrid2);
  ui->DBGrid2->setColumnWidth(0, 240);
  ui->DBGrid2->verticalHeader()->setFixedWidth(14);
  AddPlacementGrid(ui->DBGrid2);
  // A link cell edit is written at once.
  connect(links_.get(), &QAbstractItemModel::dataChanged, this, [this] {
    // An edit of a link is posted right away. If the post fails, the edit is cancelled so the link
    // dataset never stays in edit mode.
    if (dm_.tblSerAuthors.State() == TDataSetState::Edit) {
      if (!Guard([this] { dm_.tblSerAuthors.Post(); })) Guard([this] { dm_.tblSerAuthors.Cancel(); });
      links_->Reset();
    }
  });
  connect(ui->DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // Ignored while the dialog is closed or a link is in edit. Otherwise the link dataset
            // follows the selected row, and the options show that link's values.
            if (!open_ || !current.isValid() || links_->Editing()) return;
            if (current.row() != links_->CurrentRow()) Guard([&] { links_->SetCurrentRow(current.row()); });
            ShowOptions();
          });
  connect(Model(), &TRefGridModel::CurrentChanged, this, [this] { SeriesMoved(); });
  connect(ui->btnChoose, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnSaveOptions, &QPushButton::clicked, this, &TFrmSeriesDlg::btnSaveOptionsClick);
  connect(ui->btnAddLink, &QPushButton::clicked, this, &TFrmSeriesDlg::btnAddLinkClick);
  connect(ui->btnDelLink, &QPushButton::clicked, this, &TFrmSeriesDlg::btnDelLinkClick);
  connect(ui->btnDelAll, &QPushButton::clicked, this, &TFrmSeriesDlg::btnDelAllClick);
}

// The grid is detached before links_ is destroyed with the members.
TFrmSeriesDlg::~TFrmSeriesDlg() { ui->DBGrid2->setModel(nullptr); }

bool TFrmSeriesDlg::ShowDlg(bool ShowChooseButton, bool DoEnable) {
  // Stored before Execute, because Opening calls SeriesMoved, which reads doEnable_.
  doEnable_ = DoEnable;
  return Execute(ShowChooseButton);
}

int TFrmSeriesDlg::CurrentSeriesId() const {
  const TFbDataSet& s = dm_.tblSeries;
  // A record being inserted counts as no series, like an empty or inactive table.
  if (!s.Active() || s.IsEmpty() || s.State() == TDataSetState::Insert) return -1;
  return static_cast<int>(s.AsInteger(QStringLiteral("ID")));
}

void TFrmSeriesDlg::Opening() {
  open_ = true;
  // -2 matches no ID and differs from the -1 of "no series", so the first SeriesMoved always sets
  // the filter.
  filteredId_ = -2;
  Guard([this] {
    dm_.tblSeries.Refresh();
    dm_.tblSerAuthors.SetSortField(QStringLiteral("AUTHORNAME"), false, true);
  });
  SeriesMoved();
}

void TFrmSeriesDlg::Closed() {
  open_ = false;
  Guard([this] {
    dm_.tblSerAuthors.ClearFilter();
    dm_.tblSerAuthors.SetSortField(kSeriesId, false);
  });
  filteredId_ = -2;
}

void TFrmSeriesDlg::SeriesMoved() {
  // Without DoEnable, the links are neither filtered nor shown for the current series.
  if (!open_ || !doEnable_) return;
  const int id = CurrentSeriesId();
  if (id != filteredId_) {
    filteredId_ = id;
    Guard([&] { dm_.tblSerAuthors.SetFilter(QStringLiteral("SA.SERIES_ID = :SERIES_ID"), {{kSeriesId, id}}); });
    links_->Reset();
  }
  ShowOptions();
}

void TFrmSeriesDlg::ShowOptions() {
  const TFbDataSet& s = dm_.tblSeries;
  const TFbDataSet& l = dm_.tblSerAuthors;
  const bool exists = CurrentSeriesId() >= 0;
  // The group box is enabled only for an existing series that keeps its options for all authors or
  // has at least one link.
  const bool forAll = exists && s.AsBoolean(QStringLiteral("FORALL"));
  const bool hasLinks = exists && l.Active() && !l.IsEmpty();
  ui->gbOptions->setEnabled(exists && (forAll || hasLinks));
  int options = 0;
  if (forAll) options = static_cast<int>(s.AsInteger(kNOptions));
  else if (hasLinks) options = static_cast<int>(l.AsInteger(kNOptions));
  // Each check box is one bit of the mask. For example, 5 checks cbOpt1 and cbOpt4 and leaves
  // cbOpt2 unticked.
  ui->cbOpt1->setChecked(options & 1);
  ui->cbOpt2->setChecked(options & 2);
  ui->cbOpt4->setChecked(options & 4);
  ui->btnAddLink->setEnabled(exists);
  ui->btnDelLink->setEnabled(hasLinks);
}

void TFrmSeriesDlg::btnSaveOptionsClick() {
  const int options =
      (ui->cbOpt1->isChecked() ? 1 : 0) | (ui->cbOpt2->isChecked() ? 2 : 0) | (ui->cbOpt4->isChecked() ? 4 : 0);
  TFbDataSet& s = dm_.tblSeries;
  TFbDataSet& l = dm_.tblSerAuthors;
  const int sid = CurrentSeriesId();
  if (sid < 0) return;
  // With FORALL set, the mask goes on the series record. A failed post is cancelled and rethrown,
  // so the record leaves edit mode and Guard still shows the error.
  if (s.AsBoolean(QStringLiteral("FORALL"))) {
    Guard([&] {
      s.Edit();
      s.SetValue(kNOptions, options);
      try {
        s.Post();
      } catch (...) {
        s.Cancel();
        throw;
      }
    });
    return;
  }
  // Without FORALL, the options belong to the current link, which must name an author.
  if (!l.Active() || l.IsEmpty() || l.IsNull(kAuthorId) || l.AsString(QStringLiteral("AUTHORNAME")).isEmpty()) {
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Не указан автор!"));
    return;
  }
  const int aid = static_cast<int>(l.AsInteger(kAuthorId));
  Guard([&] {
    // The link's current TARGNAME and NAMEDATA are passed along, so only the options change.
    dm_.SerAutLinkAdd(sid, aid, options, l.AsString(QStringLiteral("TARGNAME")),
                      l.AsString(QStringLiteral("NAMEDATA")));
  });
  links_->Reset();
  ShowOptions();
}

int TFrmSeriesDlg::ChooseAuthor() {
  TFrmAuthorDlg dialog(dm_, this);
  // The author dialog opens with its choose button; closing it without choosing gives -1.
  if (!dialog.ShowDlg(true)) return -1;
  return dm_.tblAuthors.IsEmpty() ? -1 : static_cast<int>(dm_.tblAuthors.AsInteger(QStringLiteral("ID")));
}

void TFrmSeriesDlg::btnAddLinkClick() {
  const int sid = CurrentSeriesId();
  if (sid < 0) return;
  const int aid = ChooseAuthor();
  if (aid < 0) return;
  // A new link starts with options 0 and empty names.
  Guard([&] { dm_.SerAutLinkAdd(sid, aid, 0, QString(), QString()); });
  links_->Reset();
  ShowOptions();
}

void TFrmSeriesDlg::btnDelLinkClick() {
  TFbDataSet& l = dm_.tblSerAuthors;
  if (!l.Active() || l.IsEmpty()) return;
  std::set<int> rows;
  // The set keeps the rows sorted and unique; with no selection, the current row is used.
  for (const QModelIndex& index : ui->DBGrid2->selectionModel()->selectedRows()) rows.insert(index.row());
  if (rows.empty()) rows.insert(links_->CurrentRow());
  QList<QPair<int, int>> keys;
  for (int row : rows) {
    const QVariantList r = links_->RowValues(row);
    // RowValues holds every field of the dataset, so the key values are found by dataset field
    // index, not grid column. A row with no values is skipped.
    const int si = l.FieldIndex(kSeriesId), ai = l.FieldIndex(kAuthorId);
    if (!r.isEmpty()) keys.append({r.value(si).toInt(), r.value(ai).toInt()});
  }
  if (keys.isEmpty()) return;
  const QString question = keys.size() > 1 ? QStringLiteral("Удалить записи?") : QStringLiteral("Удалить запись?");
  if (!AskYesNo(question)) return;
  // The keys are collected before any delete, so rows shifting after a removal cannot change which
  // links go. A failing delete stops the rest.
  Guard([&] {
    for (const auto& [sid, aid] : keys) dm_.SerAutLinkDel(sid, aid);
    l.Refresh();
  });
  links_->Reset();
  ShowOptions();
}

void TFrmSeriesDlg::btnDelAllClick() {
  if (!AskYesNo(QStringLiteral("Удалить все записи?"))) return;
  Guard([this] { dm_.DeleteSeriesAll(); });
  // Resetting filteredId_ makes SeriesMoved refilter the links even if the current ID reads the
  // same.
  filteredId_ = -2;
  Model()->Reset();
  SeriesMoved();
}

}  // namespace shelvix
