/*
 * Builds a sorted choice of known genres and runs the small dialog that picks one and edits its
 * match text. KnownGenreItems pairs each genre's display text with its code, and FillGenreChoice
 * loads those pairs into a combo box with nothing selected. The dialog keeps its save button
 * disabled until a genre is chosen, and reads the code back from the selected item's data.
 */
#include "bookeditor/GenreAddDlg.h"

#include "model/GenreList.h"
#include "ui_GenreAddDlg.h"

#include <QComboBox>
#include <QPushButton>
#include <algorithm>

namespace shelvix {

QList<QPair<QString, QString>> KnownGenreItems(const TGenreList& genres) {
  QList<QPair<QString, QString>> items;
  // The shown text is DescRu, a blank, then Name, and the item data is Name alone. For example, a
  // genre with DescRu "Фантастика" and Name "sf" shows as "Фантастика sf" and carries "sf".
  for (const TGenre* g : genres) items.append({g->DescRu + QLatin1Char(' ') + g->Name, g->Name});
  // Items are sorted by the shown text only, using QString's operator<, which compares code units
  // rather than following locale order.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return items;
}

void FillGenreChoice(QComboBox* box, const TGenreList& genres) {
  // Signals stay blocked while the box is refilled, so currentIndexChanged does not fire for each
  // item; that is why SetGenres calls UpdateSaveButton itself afterwards.
  const QSignalBlocker block(box);
  box->clear();
  for (const auto& [text, code] : KnownGenreItems(genres)) box->addItem(text, code);
  // Index -1 leaves no genre chosen, so currentData is invalid and GenreCode returns an empty
  // string until the user picks one.
  box->setCurrentIndex(-1);
}

TfrmGenreAdd::TfrmGenreAdd(QWidget* parent) : QDialog(parent), ui(new Ui::TfrmGenreAdd) {
  ui->setupUi(this);
  connect(ui->btnSave, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->cobGenre, &QComboBox::currentIndexChanged, this, &TfrmGenreAdd::UpdateSaveButton);
  // The combo box is still empty at this point, so the save button starts out disabled.
  UpdateSaveButton();
}

TfrmGenreAdd::~TfrmGenreAdd() = default;

void TfrmGenreAdd::SetGenres(const TGenreList& genres) {
  FillGenreChoice(ui->cobGenre, genres);
  UpdateSaveButton();
}

QString TfrmGenreAdd::GenreCode() const { return ui->cobGenre->currentData().toString(); }

QString TfrmGenreAdd::Match() const { return ui->edtMatch->text(); }

void TfrmGenreAdd::SetMatch(const QString& match) { ui->edtMatch->setText(match); }

// Without a chosen genre there is nothing to add.
void TfrmGenreAdd::UpdateSaveButton() { ui->btnSave->setEnabled(ui->cobGenre->currentIndex() >= 0); }

}  // namespace shelvix
