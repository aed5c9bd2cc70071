/*
 * Keeps the genre list widget in step with the book's genre entries and turns the list's commands
 * into changes of those entries. Each list item carries the address of its genre, and LoadGenres
 * rebuilds every item from the entries. Commands change the state first, then either write the
 * document back and validate it or, for moves, reload the list and refresh the name. The edit
 * dialog's answer goes through ApplyDecision, which stores genre rules or session entries before
 * marking the genre, and reports database errors instead of letting them through.
 */
#include "bookeditor/EditorGenres.h"

#include "base/Settings.h"
#include "bookeditor/EditorAuthors.h"
#include "bookeditor/EditorColors.h"
#include "bookeditor/EditorHost.h"
#include "bookeditor/GenreAddDlg.h"
#include "bookeditor/GenreUpdateDlg.h"
#include "db/DatabaseError.h"
#include "editor/EditorRules.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "refdialogs/RefTableDlg.h"
#include "ui_GenreUpdateDlg.h"
#include "ui_NameDlg.h"

namespace shelvix {

namespace {

// The role holding the genre's address as a quintptr; LoadGenres rebuilds the items from the
// entries, so the addresses follow each reload.
constexpr int kGenreRole = Qt::UserRole + 1;

// The genre code of a choice item "description code"; a typed text is taken as a code.
QString CodeOfChoice(const QString& text, const QList<QPair<QString, QString>>& items) {
  // An exact match on the shown text wins; otherwise the last space-separated word is the code, so
  // "abc xyz" gives "xyz" and a text without spaces is taken whole.
  for (const auto& [shown, code] : items)
    if (shown == text) return code;
  return text.section(QLatin1Char(' '), -1);
}

}  // namespace

TEditorGenres::TEditorGenres(TEditorHost& host) : host_(host) {
  Ui::TForm2& ui = host_.Form();
  connect(ui.btnGenreAdd, &QToolButton::clicked, this, &TEditorGenres::btnGenreAddClick);
  connect(ui.btnGenreDel, &QToolButton::clicked, this, &TEditorGenres::btnGenreDelClick);
  connect(ui.btnGenreUp, &QToolButton::clicked, this, [this] { MoveGenre(-1); });
  connect(ui.btnGenreDown, &QToolButton::clicked, this, [this] { MoveGenre(1); });
  connect(ui.btnGenreEdit, &QToolButton::clicked, this, &TEditorGenres::btnGenreEditClick);
  connect(ui.lbxGenres, &QListWidget::itemDoubleClicked, this, &TEditorGenres::btnGenreEditClick);
}

TFB2Genre* TEditorGenres::Selected() const {
  const QListWidgetItem* item = host_.Form().lbxGenres->currentItem();
  // Turns the current item's stored address back into the genre; no current item gives null.
  return item ? reinterpret_cast<TFB2Genre*>(item->data(kGenreRole).value<quintptr>()) : nullptr;
}

void TEditorGenres::Select(int row) {
  QListWidget* list = host_.Form().lbxGenres;
  // The row is clamped into range, so -1 or a row past a removed last entry still selects a row;
  // an empty list selects nothing.
  if (list->count() > 0) list->setCurrentRow(std::clamp(row, 0, list->count() - 1));
}

void TEditorGenres::LoadGenres() {
  TEditorState& state = host_.State();
  QListWidget* list = host_.Form().lbxGenres;
  // Taken before clear() so the same position is selected again after the rebuild.
  const int row = list->currentRow();
  list->clear();
  bool undecided = false;
  for (const auto& genre : state.fb2Data.Genre) {
    const QString code = genre->NewValue();
    const TGenre* known = state.GenreList.FindGenre(code);
    QString text = known ? known->DescRu : code;
    if (!genre->GenreMatch.NewValue().isEmpty())
      text += QStringLiteral(" [") + genre->GenreMatch.NewValue() + QStringLiteral("]");
    // An entry with no decision yet (cecNone) is flagged only while genre checks are on.
    if (genre->CheckErrorCode() == cecNone && MySettings.DoCheckGenres) {
      text += QStringLiteral(" (!)");
      undecided = true;
    }
    auto* item = new QListWidgetItem(text, list);
    item->setData(kGenreRole, QVariant::fromValue(reinterpret_cast<quintptr>(genre.get())));
    item->setToolTip(code);
  }
  Select(row);
  // The label turns red for an undecided genre, or for an empty list while genre checks are on.
  PaintError(host_.Form().lblGenres, undecided || (list->count() == 0 && MySettings.DoCheckGenres));
}

bool TEditorGenres::CheckBeforeClose() {
  TEditorState& state = host_.State();
  // An empty list fails whatever the check setting; after that the first undecided entry is
  // selected, reported and opened in the decision dialog, and the accept fails even if a decision
  // is made there.
  if (state.fb2Data.Genre.empty()) {
    host_.Message(QStringLiteral("Нет ни одного жанра!"));
    return false;
  }
  for (size_t i = 0; i < state.fb2Data.Genre.size(); ++i)
    if (state.fb2Data.Genre[i]->CheckErrorCode() == cecNone) {
      Select(int(i));
      host_.Message(QStringLiteral("Не принято решение по жанру!"));
      btnGenreEditClick();
      return false;
    }
  return true;
}

void TEditorGenres::btnGenreAddClick() {
  TEditorState& state = host_.State();
  TfrmGenreAdd dialog(host_.Form().lbxGenres->window());
  dialog.SetGenres(state.GenreList);
  dialog.SetMatch(QString());
  if (dialog.exec() != QDialog::Accepted) return;
  state.AddGenre(dialog.GenreCode(), dialog.Match());
  host_.Form().lbxGenres->setCurrentRow(int(state.fb2Data.Genre.size()) - 1);
  host_.WriteBackAndValidate();
}

void TEditorGenres::btnGenreDelClick() {
  TEditorState& state = host_.State();
  TFB2Genre* genre = Selected();
  if (!genre) return;
  auto& list = state.fb2Data.Genre;
  const auto it = std::find_if(list.begin(), list.end(), [genre](const auto& g) { return g.get() == genre; });
  // Read before the erase, which drops the list entry that owns the genre.
  const QString code = genre->NewValue();
  // Writing the document removes the entry's element too.
  list.erase(it);
  state.fb2Data.GenreModified = true;
  host_.LogLine(QStringLiteral("Удален жанр ") + code);
  host_.WriteBackAndValidate();
}

void TEditorGenres::MoveGenre(int delta) {
  auto& list = host_.State().fb2Data.Genre;
  const int row = host_.Form().lbxGenres->currentRow();
  if (row < 0 || list.size() < 2) return;
  const int n = int(list.size());
  // Adding n before the second modulo keeps the result non-negative: with 4 entries, row 0 up
  // gives 3 and row 3 down gives 0.
  const int to = ((row + delta) % n + n) % n;
  // Round the list: up from the first goes to the end, down from the last to the front.
  auto moved = std::move(list[size_t(row)]);
  list.erase(list.begin() + row);
  list.insert(list.begin() + to, std::move(moved));
  host_.State().fb2Data.GenreModified = true;
  // LoadGenres would reselect the old row, so the moved entry is selected after it; a move only
  // refreshes the name and does not write the document back.
  LoadGenres();
  host_.DataChanged(true);
  Select(to);
}

void TEditorGenres::btnGenreEditClick() {
  TEditorState& state = host_.State();
  TFB2Genre* genre = Selected();
  if (!genre) return;
  const QString code = genre->NewValue();
  const auto items = KnownGenreItems(state.GenreList);
  TFrmGenreUpdate dialog(host_.DataModule(), host_.Form().lbxGenres->window());
  QStringList shown;
  int own = -1;
  for (const auto& [text, c] : items) {
    // own records the position of the genre's current code among the shown choices.
    if (c == code) own = int(shown.size());
    shown << text;
  }
  dialog.SetKnownGenres(shown);
  dialog.SetGenre(code, genre->GenreMatch.NewValue());
  // The reference genres ("...") open at the genre in hand, or the entry after it.
  if (MySettings.DoCheckGenres)
    if (TDataModule1* dm = host_.Reference(); dm && dm->tblGenres.Active())
      dm->tblGenres.LocateNearest({code.toLower()});
  QComboBox* choice = dialog.Form()->cobGenges;
  // The choice starts at the current code, else at the entry chosen in the previous edit, else at
  // the first.
  choice->setCurrentIndex(own >= 0 ? own : lastReplaceIndex_ >= 0 ? lastReplaceIndex_ : 0);
  dialog.InitialValue = genre->OldValue();
  TEditorAuthors& authors = host_.AuthorArea();
  // Captures the author area by reference, so the dialog can run the authors' accept check while
  // it is open.
  dialog.CheckAuthors = [&authors] { return authors.CheckAuthorsWork(); };
  dialog.SetUpgateMode(4);
  if (dialog.exec() != QDialog::Accepted) return;
  // Remembered even when applying the decision then fails.
  lastReplaceIndex_ = choice->currentIndex();
  // A failed decision leaves the match attribute and the document as they were.
  if (!ApplyDecision(dialog.GetUpgateMode(), CodeOfChoice(dialog.ReplaceWith(), items))) return;
  // The match text edited in the dialog becomes the genre's "match" attribute.
  if (dialog.Match() != genre->GenreMatch.NewValue().trimmed()) genre->GenreMatch.SetNewValue(dialog.Match());
  host_.WriteBackAndValidate();
}

bool TEditorGenres::ApplyDecision(int mode, const QString& n) {
  TEditorState& state = host_.State();
  TFB2Genre* g = Selected();
  if (!g) return false;
  const QString c = g->NewValue();
  // Marks the genre with codeAfter and sets n as its value, writing the value only when it
  // differs.
  const auto replaceBy = [&](int codeAfter) {
    g->SetCheckErrorCode(codeAfter);
    if (g->NewValue() != n) g->SetNewValue(n);
    state.fb2Data.GenreModified = true;
    host_.LogLine(QStringLiteral("Жанр изменен c ") + g->OldValue() + QStringLiteral(" на ") + n);
  };
  // The book's change of modes 0, 2 and 7 (and of 1, 3 and 8 once for all authors).
  const auto changeBook = [&](int kind) {
    if (kind == 0) g->SetCheckErrorCode(cecSeriesFound);
    if (kind == 2) replaceBy(cecSeriesReplaced);
    if (kind == 7) {
      g->SetCheckErrorCode(cecSeriesReplaced);
      state.AddGenre(n, QString());
    }
  };
  // The rule target: the genre's own code for kind 0, n for kind 2, and "+" before n for kind 7.
  const auto target = [&](int kind) { return kind == 0 ? c : kind == 2 ? n : QStringLiteral("+") + n; };
  try {
    switch (mode) {
      case 0:
      case 2:
      case 7: {
        TDataModule1* dm = host_.RequireReference();
        if (!dm) return false;
        // One rule keyed by the current code; its change flag is false only for mode 0.
        StoreGenreRule(*dm, c, mode != 0, target(mode));
        changeBook(mode);
        break;
      }
      case 1:
      case 3:
      case 8: {
        TDataModule1* dm = host_.RequireReference();
        if (!dm) return false;
        // The per-author modes refuse when a rule for the bare code already exists.
        if (GenreRuleExists(*dm, c)) {
          host_.Message(QStringLiteral("В таблице существует запись для всех авторов"));
          return false;
        }
        // Maps each per-author mode to its single-rule kind: 1 to 0, 3 to 2, 8 to 7; with two
        // authors, mode 3 stores two rules targeting n and then replaces the genre.
        const int kind = mode == 1 ? 0 : mode == 3 ? 2 : 7;
        for (const auto& author : state.fb2Data.BookAuthors)
          StoreGenreRule(*dm, TEditorState::SessionGenreKey(c, *author), kind != 0, target(kind));
        changeBook(kind);
        break;
      }
      // Modes 4, 5, 6, 9 and 10 store no reference rules and do not require the reference to be
      // connected.
      case 4: g->SetCheckErrorCode(cecSeriesKept); break;
      case 5:
      case 10:
        // Mode 10 also records, for each author, a session entry from the genre's original value
        // to n, then replaces the genre once.
        if (mode == 10)
          for (const auto& author : state.fb2Data.BookAuthors)
            state.SetSessionGenre(TEditorState::SessionGenreKey(g->OldValue(), *author), n);
        replaceBy(cecSeriesChanged);
        break;
      case 6:
        // Mode 6 undoes any change: the original value returns and the entry is no longer marked
        // modified.
        g->SetCheckErrorCode(cecSeriesKept);
        g->SetNewValue(g->OldValue());
        g->SetModified(false);
        break;
      case 9:
        // Mode 9 leaves this genre's value and adds n as another genre.
        g->SetCheckErrorCode(cecSeriesChanged);
        state.AddGenre(n, QString());
        break;
      default: return false;
    }
  } catch (const TDatabaseError& e) {
    host_.Message(QStringLiteral("Решение по жанру не сохранено в справочнике.\n") + DatabaseErrorText(e));
    return false;
  }
  return true;
}

}  // namespace shelvix
