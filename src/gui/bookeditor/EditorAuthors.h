#pragma once
// The author area of the book editor window: the grid of the book's authors painted by
// their check codes, the fields of the replacement name, the decision (keep or replace,
// always or once) with its AUTHORS rule, the reference lookup and similar names, adding,
// deleting, moving and splitting authors, and the check before the book is accepted.

#include "model/AuthorName.h"

#include <QObject>
#include <QString>
#include <array>

class QLineEdit;

namespace shelvix {

class TEditorHost;
class TFB2AuthorName;

class TEditorAuthors : public QObject {
  Q_OBJECT
 public:
  explicit TEditorAuthors(TEditorHost& host);

  // The reference author table into the lookup control for the time of the dialog.
  void AttachReference(bool on);
  // One grid row per book author (or one empty row); selects AuthorIndex.
  void LoadAuthors();
  // The change handler of the seven name fields.
  void EditsChanged();
  // The accept check: every author settled (or, outside modes 2 and 3, untouched).
  bool CheckAuthorsWork();
  // The reference ids of the book's authors, comma-separated.
  QString GetCurAuthorsIDs();
  // The author of a grid row; null for an empty row.
  TFB2AuthorName* AuthorAt(int row) const;
  int RowCount() const;
  void SelectRow(int row);

  // Commands.
  void btnNameWorkClick();
  void btnAuthorAddClick();
  void btnAuthorDelClick();
  void MoveAuthor(int delta);
  void btnSetOrigNameClick();
  void NameUp();
  void NameUpSimilar();
  void btnAuthorDlgClick();

 private:
  void AuthGridSelectCell(int row);
  void ShowRow(int row);
  void FillEdits(const TAuthorName& name);
  TAuthorName EditedName() const;
  QString EditText(int part) const;
  void LocateInReference(const QString& nameindex);
  void SelectNextUnsettled(int from);
  // Splits the edits into authors from the current row on and applies them.
  void SplitAndApply(int code, bool alwaysMode);
  bool ReducedMailAndPage() const;
  bool ReducedId() const;
  void AfterListChange();

  TEditorHost& host_;
  std::array<QLineEdit*, 7> edits_{};  // last, first, middle, nick, e-mail, home page, id
  int NewGridRow = 0;
};

}  // namespace shelvix
