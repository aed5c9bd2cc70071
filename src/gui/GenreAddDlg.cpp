/*
 * Fills a genre choice from the known genre list and reads back the chosen code and the trimmed
 * match text. Save closes the dialog only while a genre is chosen, and Cancel rejects it.
 */
#include "GenreAddDlg.h"

#include "model/GenreList.h"
#include "ui_GenreAddDlg.h"

#include <QIntValidator>
#include <QPushButton>
#include <algorithm>

namespace shelvix {

QList<QPair<QString, QString>> KnownGenreItems(const TGenreList& genres) {
  QList<QPair<QString, QString>> items;
  for (qsizetype i = 0; i < genres.Count(); ++i) {
    const TGenre* g = genres.Items(i);
    items.append({g->DescRu + QLatin1Char(' ') + g->Name, g->Name});
  }
  // Items compare by their whole shown text, so they order by description first, and the code only
  // breaks ties between equal descriptions.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return items;
}

TfrmGenreAdd::TfrmGenreAdd(const TGenreList& genres, QWidget* parent) : QDialog(parent), ui(new Ui::TfrmGenreAdd) {
  ui->setupUi(this);
  for (const auto& [text, code] : KnownGenreItems(genres)) ui->cobGenre->addItem(text, code);
  // The validator limits typing to whole numbers from 0 to 100. It does not block Save, so Match
  // can still return an empty string.
  ui->edtMatch->setValidator(new QIntValidator(0, 100, ui->edtMatch));
  connect(ui->btnSave, &QPushButton::clicked, this, [this] {
    if (!GenreCode().isEmpty()) accept();
  });
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmGenreAdd::~TfrmGenreAdd() = default;

QString TfrmGenreAdd::GenreCode() const { return ui->cobGenre->currentData().toString(); }
QString TfrmGenreAdd::Match() const { return ui->edtMatch->text().trimmed(); }

}  // namespace shelvix
