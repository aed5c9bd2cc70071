#pragma once
// The genre area of the book editor window: the book's genres with their descriptions,
// adding, deleting and moving them, and the genre decision (keep, replace or add; always,
// for the book's authors, once, or for this run) with its GENRES rules and session
// entries. Every change but a move is written into the document and validated again.

#include <QObject>

namespace shelvix {

class TEditorHost;
class TFB2Genre;

class TEditorGenres : public QObject {
  Q_OBJECT
 public:
  explicit TEditorGenres(TEditorHost& host);

  void LoadGenres();
  // The genre checks of the accept sequence; opens the decision for an undecided genre.
  bool CheckBeforeClose();
  TFB2Genre* Selected() const;

  void btnGenreAddClick();
  void btnGenreDelClick();
  void MoveGenre(int delta);
  void btnGenreEditClick();
  // The decision for the selected genre with a chosen mode and genre code (the dialog's
  // answer); false when nothing was changed.
  bool ApplyDecision(int mode, const QString& newCode);

 private:
  void Select(int row);

  TEditorHost& host_;
  int lastReplaceIndex_ = -1;  // the choice list keeps its previous selection
};

}  // namespace shelvix
