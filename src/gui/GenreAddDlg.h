#pragma once
// "Добавить жанр": a known genre and its match for a new genre entry of a book.

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmGenreAdd;
}

namespace shelvix {

class TGenreList;

class TfrmGenreAdd : public QDialog {
  Q_OBJECT
 public:
  // The choice lists every known genre as its description and code, sorted.
  explicit TfrmGenreAdd(const TGenreList& genres, QWidget* parent = nullptr);
  ~TfrmGenreAdd() override;

  // The code of the chosen genre; empty when none is chosen.
  QString GenreCode() const;
  QString Match() const;
  Ui::TfrmGenreAdd* Form() const { return ui.get(); }

 private:
  std::unique_ptr<Ui::TfrmGenreAdd> ui;
};

// The choice items of the known genres: "description code", sorted, the code as data.
QList<QPair<QString, QString>> KnownGenreItems(const TGenreList& genres);

}  // namespace shelvix
