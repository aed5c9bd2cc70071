#pragma once
// The navigator bar of the reference grids: first, previous, next, last, insert, delete,
// edit, post, cancel and refresh, each a button with a Russian hint.

#include <QWidget>

class QToolButton;

namespace shelvix {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class TDBNavigator : public QWidget {
  Q_OBJECT
 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  QToolButton* Button(TNavigateBtn which) const;
  // Enables the buttons for a dataset that is browsing or editing.
  void SetEditing(bool editing, bool empty);

 signals:
  void Clicked(TNavigateBtn which);

 private:
  QList<QToolButton*> buttons_;
};

}  // namespace shelvix
