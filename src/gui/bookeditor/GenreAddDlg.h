#pragma once
// "Добавить жанр": a known genre chosen from the list and its match text, for a genre the
// user adds to a book. The book editor fills the list, empties the match, shows the
// dialog and reads the choice back.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QComboBox;

namespace Ui {
class TfrmGenreAdd;
}

namespace shelvix {

class TGenreList;

// The items of a known-genre choice: the Russian description, a blank and the code, sorted,
// with the code.
QList<QPair<QString, QString>> KnownGenreItems(const TGenreList& genres);
// Fills a choice with those items; each item's data is the code.
void FillGenreChoice(QComboBox* box, const TGenreList& genres);

class TfrmGenreAdd : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGenreAdd(QWidget* parent = nullptr);
  ~TfrmGenreAdd() override;

  void SetGenres(const TGenreList& genres);
  // The code of the chosen genre; empty while none is chosen.
  QString GenreCode() const;
  QString Match() const;
  void SetMatch(const QString& match);
  Ui::TfrmGenreAdd* Form() const { return ui.get(); }

 private:
  void UpdateSaveButton();
  std::unique_ptr<Ui::TfrmGenreAdd> ui;
};

}  // namespace shelvix
