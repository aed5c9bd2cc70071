/*
 * Mirrors the book's two series lists, title-info and publish-info, into two trees and turns each
 * tree's buttons into changes of those lists. Every tree item carries the address of its series;
 * Find locates a series by walking both lists and returns its place, which TakeOut uses to detach
 * the series with its ownership so it can be reinserted elsewhere. After a change,
 * LoadSeriesTreeView rebuilds both trees and runs CheckSeries on every node, and Changed also
 * refreshes the name. EditSeries stores reference rules through WriteRules before it marks the
 * series, and CheckBeforeClose stops the accept at the first series still needing a decision.
 */
#include "bookeditor/EditorSeries.h"

#include "base/Settings.h"
#include "bookeditor/EditorAuthors.h"
#include "bookeditor/EditorColors.h"
#include "bookeditor/EditorHost.h"
#include "bookeditor/SeriesAddDlg.h"
#include "bookeditor/SeriesUpdateDlg.h"
#include "db/DatabaseError.h"
#include "editor/EditorRules.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "refdialogs/RefTableDlg.h"
#include "text/Util.h"
#include "ui_NameDlg.h"
#include "ui_SeriesAddDlg.h"
#include "ui_SeriesUpdateDlg.h"

#include <QScopeGuard>
#include <QTreeWidget>

namespace shelvix {

namespace {

// The role holding the series' address; each command that changes the lists rebuilds the items
// afterwards.
constexpr int kSeriesRole = Qt::UserRole + 1;

TFB2Series* SeriesOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<TFB2Series*>(item->data(0, kSeriesRole).value<quintptr>()) : nullptr;
}

// Codes set by a decision (found, replaced or kept); names that carry them skip the alphabet and
// spelling checks.
bool IsReferenceCode(int code) { return code == cecSeriesFound || code == cecSeriesReplaced || code == cecSeriesKept; }

}  // namespace

TEditorSeries::TEditorSeries(TEditorHost& host) : host_(host) {
  Ui::TForm2& ui = host_.Form();
  for (QTreeWidget* tree : {ui.trvSeries, ui.trvSeriesPublish}) {
    tree->setColumnCount(1);
    tree->setMouseTracking(true);
    // The tooltip shows the series' warnings or, when there are none, its name with Cyrillic runs
    // marked; hovering over no series clears it.
    connect(tree, &QTreeWidget::itemEntered, this, [tree](QTreeWidgetItem* item) {
      TFB2Series* se = SeriesOf(item);
      const QString lines = se ? se->SeriesName.GetWarningStr() : QString();
      tree->setToolTip(!se ? QString() : lines.isEmpty() ? MarkCyrillicRuns(se->SeriesName.NewValue()) : lines);
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] { Edit(tree); });
  }
  // Each button runs a command with its own tree bound in, so one member serves both trees.
  const auto bind = [this](QToolButton* button, QTreeWidget* tree, void (TEditorSeries::*command)(QTreeWidget*)) {
    connect(button, &QToolButton::clicked, this, [this, tree, command] { (this->*command)(tree); });
  };
  bind(ui.btnSerAdd, ui.trvSeries, &TEditorSeries::Add);
  bind(ui.btnSerPubAdd, ui.trvSeriesPublish, &TEditorSeries::Add);
  bind(ui.btnSerDel, ui.trvSeries, &TEditorSeries::Delete);
  bind(ui.btnSerPubDel, ui.trvSeriesPublish, &TEditorSeries::Delete);
  bind(ui.btnSerLeft, ui.trvSeries, &TEditorSeries::Outdent);
  bind(ui.btnSerPubLeft, ui.trvSeriesPublish, &TEditorSeries::Outdent);
  bind(ui.btnSerRiight, ui.trvSeries, &TEditorSeries::Indent);
  bind(ui.btnSerPubRight, ui.trvSeriesPublish, &TEditorSeries::Indent);
  bind(ui.btnSerSetOnes, ui.trvSeries, &TEditorSeries::Keep);
  bind(ui.btnSerPubSetOnce, ui.trvSeriesPublish, &TEditorSeries::Keep);
  bind(ui.btnSerEdit, ui.trvSeries, &TEditorSeries::Edit);
  bind(ui.btnSerPubEdit, ui.trvSeriesPublish, &TEditorSeries::Edit);
  connect(ui.btnSerUp, &QToolButton::clicked, this, [this] { Move(BookTree(), -1); });
  connect(ui.btnSerPubUp, &QToolButton::clicked, this, [this] { Move(PublishTree(), -1); });
  connect(ui.btnSerDown, &QToolButton::clicked, this, [this] { Move(BookTree(), 1); });
  connect(ui.btnSerPubDown, &QToolButton::clicked, this, [this] { Move(PublishTree(), 1); });
}

QTreeWidget* TEditorSeries::BookTree() const { return host_.Form().trvSeries; }
QTreeWidget* TEditorSeries::PublishTree() const { return host_.Form().trvSeriesPublish; }

TSeriesList& TEditorSeries::ListOf(const QTreeWidget* tree) const {
  TFB2FileData& book = host_.State().fb2Data;
  // Any tree other than the publish tree is taken as the book tree.
  return tree == PublishTree() ? book.PublishSeries : book.BookSeries;
}

TFB2Series* TEditorSeries::Selected(const QTreeWidget* tree) const { return SeriesOf(tree->currentItem()); }

bool TEditorSeries::HasSeries() const {
  return !host_.State().fb2Data.BookSeries.empty() || !host_.State().fb2Data.PublishSeries.empty();
}

// Visits depth first, each series before its subseries, and stops with false at the first visit
// that returns false.
bool TEditorSeries::ForEach(TSeriesList& list, const std::function<bool(TFB2Series&)>& visit) {
  for (const auto& se : list) {
    if (!visit(*se)) return false;
    if (!ForEach(se->SubSeries, visit)) return false;
  }
  return true;
}

// Searches the book list first, then the publish list; the place gives the holding list, the
// index, the parent series (null at the top level) and the parent's list. An unfound series leaves
// place default-built, and callers test it through List or Parent.
TEditorSeries::TPlace TEditorSeries::Find(TFB2Series* se) {
  TPlace place;
  std::function<bool(TSeriesList&, TFB2Series*, TSeriesList*)> walk = [&](TSeriesList& list, TFB2Series* parent,
                                                                          TSeriesList* parentList) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].get() == se) {
        place = {&list, i, parent, parentList};
        return true;
      }
      if (walk(list[i]->SubSeries, list[i].get(), &list)) return true;
    }
    return false;
  };
  TFB2FileData& book = host_.State().fb2Data;
  if (!walk(book.BookSeries, nullptr, nullptr)) walk(book.PublishSeries, nullptr, nullptr);
  return place;
}

// ---------------------------------------------------------------------------------------
// Filling

bool TEditorSeries::CheckSeries(TFB2Series& se) {
  const TMySettings& s = MySettings;
  // Old warnings are dropped first; with series checks off the series gets none and is never
  // flagged.
  se.SeriesName.Warnings.clear();
  if (!s.DoCheckSeries) return false;
  bool problem = false;
  const int code = se.SeriesName.CheckErrorCode();
  const QString name = se.SeriesName.NewValue();
  if (s.DoCheckLatCyr && !IsReferenceCode(code) && HasMixedAlphabetWord(name)) {
    se.SeriesName.AddWarning(CheckCodeText(cecMixedAlphabetWord) + QStringLiteral(": ") + MarkCyrillicRuns(name));
    problem = true;
  }
  // A passing spelling check turns an earlier unexpected-case code back into undecided; a failing
  // one adds the suggested case or the checker's text.
  if (s.SpellCheckCaseMode != 0 && !IsReferenceCode(code) && host_.Reference()) {
    QString answer;
    bool suggested = false;
    if (host_.Reference()->SpellCheck(name, host_.State().fb2Data.Language.NewValue(), s.SpellCheckCaseMode, answer,
                                      suggested)) {
      if (code == cecUnexpectedCase) se.SeriesName.SetCheckErrorCode(cecNone);
    } else {
      se.SeriesName.AddWarning(suggested ? QStringLiteral("Ожидается по регистру: ") + answer : answer);
      problem = true;
    }
  }
  // Read again because the spelling step may have changed the code.
  const int nameCode = se.SeriesName.CheckErrorCode();
  if (s.DoCheckSeriesNum && se.SeriesNum.CheckErrorCode() != cecSeriesNoNumber && se.SeriesNum.NewValue().isEmpty()) {
    // A decided name would otherwise lose its code text, since the last step adds it only when
    // there is no problem, so it is added here before the missing-number warning.
    if (IsReferenceCode(nameCode)) se.SeriesName.AddWarning(CheckCodeText(nameCode));
    se.SeriesName.AddWarning(QStringLiteral("Нет номера"));
    problem = true;
  }
  // Only a series with no warnings so far is asked for confirmation or flagged as a duplicate.
  if (s.DoCheckSeriesAlways && se.SeriesName.Warnings.isEmpty()) {
    if (nameCode == cecNone) {
      se.SeriesName.AddWarning(QStringLiteral("Требуется подтверждение"));
      problem = true;
    } else if (nameCode == cecSeriesDuplicate) {
      se.SeriesName.AddWarning(CheckCodeText(cecSeriesDuplicate));
      problem = true;
    }
  }
  // A series without problems shows only its code's text as its warning, which the tooltip then
  // displays.
  if (!problem) se.SeriesName.AddWarning(CheckCodeText(nameCode));
  return problem;
}

void TEditorSeries::AddNodes(QTreeWidget* tree, QTreeWidgetItem* parent, TSeriesList& list, const TFB2Series* selser,
                             bool& problem, QTreeWidgetItem*& selected) {
  for (const auto& se : list) {
    // problem gathers over every node of both trees, while bad marks only this node's text with
    // (!).
    const bool bad = CheckSeries(*se);
    problem = problem || bad;
    // A series "Foo" numbered 3 shows as "Foo # 3".
    QString text = se->SeriesName.NewValue() + QStringLiteral(" # ") + se->SeriesNum.NewValue();
    if (bad) text += QStringLiteral("(!)");
    auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree, {text});
    item->setData(0, kSeriesRole, QVariant::fromValue(reinterpret_cast<quintptr>(se.get())));
    if (se.get() == selser) selected = item;
    AddNodes(tree, item, se->SubSeries, selser, problem, selected);
  }
}

void TEditorSeries::LoadSeriesTreeView(const TFB2Series* selser) {
  const TMySettings& s = MySettings;
  bool problem = false;
  for (QTreeWidget* tree : {BookTree(), PublishTree()}) {
    // Signals are blocked so that clearing and selecting do not run item handlers in the middle of
    // the rebuild.
    const QSignalBlocker block(tree);
    tree->clear();
    QTreeWidgetItem* selected = nullptr;
    AddNodes(tree, nullptr, ListOf(tree), selser, problem, selected);
    tree->expandAll();
    // When selser is not in this tree, its first top-level item is selected.
    if (!selected) selected = tree->topLevelItem(0);
    if (selected) tree->setCurrentItem(selected);
  }
  // Series that exist but are not yet confirmed under the always-check also turn the label red.
  const bool undecided = s.DoCheckSeries && s.DoCheckSeriesAlways && HasSeries() && !host_.State().SerieConfirm;
  PaintError(host_.Form().lblSeries, problem || undecided);
}

void TEditorSeries::Select(QTreeWidget* tree, const TFB2Series* se) {
  // The iterator visits nested items too, so a subseries can be selected.
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (SeriesOf(*it) == se) {
      tree->setCurrentItem(*it);
      tree->setFocus();
      return;
    }
}

void TEditorSeries::Changed(TFB2Series* selser) {
  LoadSeriesTreeView(selser);
  host_.DataChanged(true);
}

// ---------------------------------------------------------------------------------------
// Accept checks

bool TEditorSeries::CheckBeforeClose() {
  const TMySettings& s = MySettings;
  for (QTreeWidget* tree : {BookTree(), PublishTree()}) {
    TFB2Series* failed = nullptr;
    QString message;
    bool openEditor = false;
    // In each tree the first failing series in depth-first order decides the message; the tests
    // run in this order: empty name, a missing number not marked as absent, an undecided name
    // under the always-check, then a duplicate, mixed-alphabet or unexpected-case code.
    ForEach(ListOf(tree), [&](TFB2Series& se) {
      if (se.SeriesName.NewValue().trimmed().isEmpty()) {
        message = QStringLiteral("Пустое наименование серии!");
      } else if (s.DoCheckSeriesNum && se.SeriesNum.NewValue().trimmed().isEmpty() &&
                 se.SeriesNum.CheckErrorCode() != cecSeriesNoNumber) {
        message = QStringLiteral("Не принято решение по номеру серии!");
      } else if (s.DoCheckSeriesAlways && se.SeriesName.CheckErrorCode() == cecNone) {
        message = QStringLiteral("Не принято решение по серии!");
        openEditor = true;
      } else {
        const int code = se.SeriesName.CheckErrorCode();
        // Returning true lets the walk go on to the next series.
        if (code != cecSeriesDuplicate && code != cecMixedAlphabetWord && code != cecUnexpectedCase) return true;
        message = QStringLiteral("Не принято решение по серии!");
        openEditor = true;
      }
      failed = &se;
      return false;
    });
    if (!failed) continue;
    Select(tree, failed);
    host_.Message(message);
    // Only the decision failures open the dialog; an empty name or a missing number is only
    // reported.
    if (openEditor) Edit(tree);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Commands

void TEditorSeries::Add(QTreeWidget* tree) {
  TfrmSeriesAddDlg dialog(host_.DataModule(), tree->window());
  if (dialog.exec() != QDialog::Accepted) return;
  auto se = std::make_unique<TFB2Series>();
  se->SeriesName.SetNewValue(dialog.SeriesName().trimmed());
  se->SeriesNum.SetNewValue(dialog.SeriesNumber().trimmed());
  // A new series counts as kept, and an empty number as deliberately absent, so the accept checks
  // do not stop on it.
  se->SeriesName.SetCheckErrorCode(cecSeriesKept);
  if (se->SeriesNum.NewValue().isEmpty()) se->SeriesNum.SetCheckErrorCode(cecSeriesNoNumber);
  // The address is taken before ownership moves into the list.
  TFB2Series* added = se.get();
  // Inserted beside the selected series in that series' own list, which may be a subseries list,
  // before or after it as the dialog says; with nothing selected it is appended at the tree's top
  // level.
  if (TFB2Series* current = Selected(tree)) {
    const TPlace place = Find(current);
    place.List->insert(place.List->begin() + qsizetype(place.Index) + (dialog.InsertBefore() ? 0 : 1), std::move(se));
  } else {
    ListOf(tree).push_back(std::move(se));
  }
  TEditorState& state = host_.State();
  state.fb2Data.SeriesModified = true;
  host_.LogLine(QStringLiteral("Добовлена серия ") + added->SeriesName.NewValue());
  state.SerieConfirm = true;
  Changed(added);
}

std::unique_ptr<TFB2Series> TEditorSeries::TakeOut(const TPlace& place) {
  // After the erase, later indices in that list shift down by one, so a place found earlier no
  // longer holds for them.
  std::unique_ptr<TFB2Series> taken = std::move((*place.List)[place.Index]);
  place.List->erase(place.List->begin() + qsizetype(place.Index));
  return taken;
}

void TEditorSeries::Delete(QTreeWidget* tree) {
  TFB2Series* se = Selected(tree);
  if (!se) return;
  const TPlace place = Find(se);
  if (!place.List) return;
  // Read first, because the series taken out is dropped at the end of the next statement.
  const QString name = se->SeriesName.NewValue();
  TakeOut(place);
  TEditorState& state = host_.State();
  state.fb2Data.SeriesModified = true;
  host_.LogLine(QStringLiteral("Удалена серия ") + name);
  state.SerieConfirm = true;
  Changed(nullptr);
}

void TEditorSeries::Move(QTreeWidget* tree, int delta) {
  TEditorState& state = host_.State();
  // The confirmation is set even when nothing is selected or the move turns out impossible.
  state.SerieConfirm = true;
  TFB2Series* se = Selected(tree);
  if (!se) return;
  const TPlace place = Find(se);
  if (!place.List) return;
  TFB2FileData& book = state.fb2Data;
  const bool isBook = tree == BookTree();
  // The first node of a tree goes up into the other kind, the last one down.
  QTreeWidgetItem* edge = delta < 0 ? tree->topLevelItem(0) : tree->topLevelItem(tree->topLevelItemCount() - 1);
  if (delta > 0)
    while (edge && edge->childCount() > 0) edge = edge->child(edge->childCount() - 1);
  // The edge series crosses to the other list: up from the book tree's first row it is appended to
  // the publish list, down from the book tree's last row it goes to the publish list's front, and
  // the publish tree moves into the book list the same way.
  if (SeriesOf(edge) == se) {
    std::unique_ptr<TFB2Series> moved = TakeOut(place);
    TSeriesList& other = isBook ? book.PublishSeries : book.BookSeries;
    if (delta < 0) other.push_back(std::move(moved));
    else other.insert(other.begin(), std::move(moved));
    book.SeriesModified = true;
    host_.LogLine(QStringLiteral("Серия ") + se->SeriesName.NewValue() + QStringLiteral(" перемещена в ") +
                  (isBook ? QStringLiteral("publish-info") : QStringLiteral("title-info")));
  } else {
    // Otherwise it swaps with its neighbour in its own list; a move past either end of that list
    // does nothing, since up from index 0 gives -1.
    const qsizetype to = qsizetype(place.Index) + delta;
    if (to < 0 || to >= qsizetype(place.List->size())) return;
    std::swap((*place.List)[place.Index], (*place.List)[size_t(to)]);
    book.SeriesModified = true;
    host_.LogLine(QStringLiteral("Изменен порядок серий в ") +
                  (isBook ? QStringLiteral("title-info") : QStringLiteral("publish-info")));
  }
  Changed(se);
}

void TEditorSeries::Outdent(QTreeWidget* tree) {
  TFB2Series* se = Selected(tree);
  if (!se) return;
  const TPlace place = Find(se);
  // Only a subseries can move out; it is placed right after its parent in the parent's list.
  if (!place.Parent) return;
  const TPlace parentPlace = Find(place.Parent);
  std::unique_ptr<TFB2Series> moved = TakeOut(place);
  parentPlace.List->insert(parentPlace.List->begin() + qsizetype(parentPlace.Index) + 1, std::move(moved));
  se->SetModified(true);
  host_.State().fb2Data.SeriesModified = true;
  // Outdent and Indent rebuild the trees without refreshing the name.
  LoadSeriesTreeView(se);
}

void TEditorSeries::Indent(QTreeWidget* tree) {
  TFB2Series* se = Selected(tree);
  if (!se) return;
  const TPlace place = Find(se);
  // The first entry of a list has no earlier sibling to go under; any other becomes the last
  // subseries of its previous sibling.
  if (!place.List || place.Index == 0) return;
  TFB2Series* sibling = (*place.List)[place.Index - 1].get();
  std::unique_ptr<TFB2Series> moved = TakeOut(place);
  sibling->SubSeries.push_back(std::move(moved));
  se->SetModified(true);
  host_.State().fb2Data.SeriesModified = true;
  LoadSeriesTreeView(se);
}

void TEditorSeries::Keep(QTreeWidget* tree) {
  host_.State().SerieConfirm = true;
  TFB2Series* se = Selected(tree);
  if (se) {
    // Keeps the name and marks the number as deliberately absent, which satisfies both the number
    // check and the decision check.
    se->SeriesName.SetCheckErrorCode(cecSeriesKept);
    se->SeriesNum.SetCheckErrorCode(cecSeriesNoNumber);
  }
  // With no selection only the trees are rebuilt, and each selects its first row.
  LoadSeriesTreeView(se);
}

void TEditorSeries::Edit(QTreeWidget* tree) {
  TFB2Series* se = Selected(tree);
  if (!se || !EditSeries(*se)) return;
  TEditorState& state = host_.State();
  // A book series given the publisher option in the dialog moves to the end of the publish list.
  if (tree == BookTree() && (se->Noptions & soPublisher)) {
    const TPlace place = Find(se);
    std::unique_ptr<TFB2Series> moved = TakeOut(place);
    state.fb2Data.PublishSeries.push_back(std::move(moved));
    state.fb2Data.SeriesModified = true;
    host_.LogLine(QStringLiteral("Серия ") + se->SeriesName.NewValue() + QStringLiteral(" перемещена в ") +
                  QStringLiteral("publish-info"));
  }
  state.SerieConfirm = true;
  Changed(se);
}

// ---------------------------------------------------------------------------------------
// The decision dialog

bool TEditorSeries::EditSeries(TFB2Series& se) {
  TDataModule1* dm = host_.RequireReference();
  if (!dm) return false;
  TEditorState& state = host_.State();
  const QString bookLang = state.fb2Data.Language.NewValue();
  // The authors table's current record is remembered, and the scope guard moves the table back to
  // it on every way out of this method.
  const int authorRecord = dm->tblAuthors.Active() ? dm->tblAuthors.RecNo() : -1;
  const auto restoreAuthor = qScopeGuard([dm, authorRecord] {
    if (authorRecord >= 0) dm->tblAuthors.MoveTo(authorRecord);
  });

  TEditorAuthors& authors = host_.AuthorArea();
  TFrmSeriesUpdate dialog(*dm, host_.Form().trvSeries->window());
  Ui::TFrmSeriesUpdate& f = *dialog.Form();
  dialog.SetInitialName(se.SeriesName.NewValue());
  f.edtNumber->setText(se.SeriesNum.NewValue());
  f.cbCurLang->setChecked(MySettings.DoCheckAuthorSeriesWithLang);
  dialog.SetOptions(se.Noptions);
  f.edtNameData->setText(se.NameData);
  dialog.BookLang = bookLang;
  dialog.BookLangCheckCode = state.fb2Data.Language.CheckErrorCode();
  dialog.CheckAuthors = [&authors] { return authors.CheckAuthorsWork(); };
  try {
    const QString key = se.SeriesName.NewValue().toUpper();
    // The reference opens at the series under the book's language, else under language "0"; a
    // database error here only costs that starting position.
    if (dm->LocateSeries(key, bookLang) < 0) dm->LocateSeries(key, QStringLiteral("0"));
    f.ComboSeries->ComboRefresh();
    dialog.SetAuthors(authors.GetCurAuthorsIDs(), bookLang);
  } catch (const TDatabaseError&) {
    // The dialog opens without the reference position.
  }
  const int result = dialog.exec();
  // The series-author table's filter is cleared whatever the dialog's answer.
  dm->tblSerAuthors.ClearFilter();
  if (result != QDialog::Accepted) return false;

  const int options = dialog.Options();
  const bool replace = dialog.Replace();
  const QString newName = dialog.NewName().trimmed();
  const QString nameData = dialog.NameData().trimmed();
  // Rules go under the book's language only when the dialog asks for the current language;
  // otherwise they go under "0".
  const QString lang = dialog.ForCurrentLang() ? bookLang : QStringLiteral("0");
  try {
    // A once-only decision stores no rule; a store failure returns before the series is marked or
    // changed.
    if (dialog.Mode() != TFrmSeriesUpdate::smOnce)
      WriteRules(se, dialog.Mode(), replace, options, newName, nameData, lang);
  } catch (const TDatabaseError& e) {
    host_.Message(QStringLiteral("Решение по серии не сохранено в справочнике.\n") + DatabaseErrorText(e));
    return false;
  }
  // Replacing sets the new name with the replaced code; otherwise the name counts as found in the
  // reference.
  if (replace) {
    se.SeriesName.SetCheckErrorCode(cecSeriesReplaced);
    if (se.SeriesName.NewValue() != newName) se.SeriesName.SetNewValue(newName);
    host_.LogLine(CheckCodeText(cecSeriesReplaced) + QStringLiteral(" c ") + se.SeriesName.OldValue() +
                  QStringLiteral(" на ") + newName);
  } else {
    se.SeriesName.SetCheckErrorCode(cecSeriesFound);
  }
  if (dialog.Number() != se.SeriesNum.NewValue()) se.SeriesNum.SetNewValue(dialog.Number());
  // The number is taken from the dialog and marked decided, even when it is empty.
  se.SeriesNum.SetCheckErrorCode(cecSeriesNoNumber);
  se.Noptions = options;
  se.NameData = nameData;
  return true;
}

void TEditorSeries::WriteRules(TFB2Series& se, int mode, bool replace, int options, const QString& newName,
                               const QString& nameData, const QString& lang) {
  // Not null here, because EditSeries required the reference before calling.
  TDataModule1& dm = *host_.Reference();
  const bool always = mode == TFrmSeriesUpdate::smAlways;
  const QString current = se.SeriesName.NewValue();
  TSeriesRuleValues values;
  values.Change = replace;
  values.ForAll = always;
  values.TargName = replace ? newName : current;
  // Only the always mode stores name data and options; the other modes limit the target to new
  // names.
  values.TargNameNewOnly = !always;
  if (always) {
    values.NameData = nameData;
    values.NOptions = options;
  }
  // Rule keys are upper-case names: replacing "Foo" with "Bar" stores a rule under FOO targeting
  // Bar, and a second, non-changing rule under BAR that names itself.
  const int oldId = StoreSeriesRule(dm, current.toUpper(), lang, values);
  int newId = -1;
  if (replace && newName != current) {
    TSeriesRuleValues own = values;
    own.Change = false;
    own.TargName = newName;
    newId = StoreSeriesRule(dm, newName.toUpper(), lang, own);
  }
  // Links to the book's authors are made only in the current-authors mode and only when the first
  // rule returned an id.
  if (mode != TFrmSeriesUpdate::smCurAuthors || oldId < 0) return;
  const QString target = replace ? newName : current;
  const QString bookLang = host_.State().fb2Data.Language.NewValue();
  for (const auto& author : host_.State().fb2Data.BookAuthors) {
    // The author index is cut to 252 characters; each author is sought under language "0" first,
    // then under the book's language, and skipped when not found.
    const QString index = author->GetAuthorNameIndex().left(252);
    int authorId = dm.LocateAuthor(index, QStringLiteral("0"));
    if (authorId < 0) authorId = dm.LocateAuthor(index, bookLang);
    if (authorId < 0) continue;
    for (int id : {oldId, newId}) {
      if (id < 0) continue;
      dm.LocateSeries(id == oldId ? current.toUpper() : newName.toUpper(), lang);
      const QString stored = dm.tblSeries.AsString(QStringLiteral("TARGNAME"));
      // A link carries its own target only when that differs from the TARGNAME of the series row
      // just located; otherwise its target is empty.
      dm.SerAutLinkAdd(id, authorId, options, target != stored ? target : QString(), nameData);
    }
  }
  // Refreshed so that the new links appear in the series-author table.
  dm.tblSerAuthors.Refresh();
}

}  // namespace shelvix
