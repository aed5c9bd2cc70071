/*
 * Shows one dataset in an editable grid with a navigator bar and keeps the grid and the dataset's
 * cursor in step. TRefDelegate opens the cell editors and ticks check boxes, and it sends database
 * errors back to the dialog. TRefTableDlg turns navigator buttons and grid keys into dataset calls
 * through DoNavigate. Any record in edit is posted before the cursor moves. FollowDataSet then
 * puts the grid's current cell back on the dataset's record, and the following_ flag stops that
 * change from echoing back through GridRowChanged.
 */
#include "refdialogs/RefTableDlg.h"

#include "db/DatabaseError.h"
#include "db/FbDataSet.h"
#include "refdb/DataModule.h"
#include "refdialogs/RefGridModel.h"
#include "widgets/DialogPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

namespace shelvix {

// The checks run in a fixed order and the first match wins. An engine text that mentions "null"
// anywhere is reported as an empty required field, even when it also says "unique key". An empty
// SQL state with no matching words falls through to the generic text.
QString DatabaseErrorText(const TDatabaseError& e) {
  const QString state = e.SqlState();
  const QString engine = e.EngineText();
  const QString lower = engine.toLower();
  QString text;
  if (lower.contains(QStringLiteral("null"))) text = QStringLiteral("Не заполнено обязательное поле.");
  else if (state == QStringLiteral("23000") || lower.contains(QStringLiteral("unique key")) ||
           lower.contains(QStringLiteral("duplicate")))
    text = QStringLiteral("Такая запись уже есть: значения ключа повторяются.");
  else if (lower.contains(QStringLiteral("truncation")) || lower.contains(QStringLiteral("string right")))
    text = QStringLiteral("Значение длиннее, чем допускает поле.");
  else if (lower.contains(QStringLiteral("foreign key"))) text = QStringLiteral("Запись связана с другими записями.");
  else if ((e.IsEngineFailure() && !state.isEmpty()) || lower.contains(QStringLiteral("not open")) ||
           lower.contains(QStringLiteral("connection")))
    text = QStringLiteral("Нет связи с базой данных или база данных недоступна.");
  else text = QStringLiteral("Ошибка базы данных.");
  // Every text says the changes were not saved, and the engine's own message is added only when it
  // is non-empty.
  text += QStringLiteral("\nИзменения не сохранены.");
  if (!engine.isEmpty()) text += QStringLiteral("\n\nСообщение сервера: ") + engine;
  return text;
}

// Takes the larger of the current width and the title's size hint, so a column is only widened and
// never narrowed. For example, a width of 80 and a hint of 120 give 120.
void FitColumnsToTitles(QTableView* grid) {
  QHeaderView* header = grid->horizontalHeader();
  for (int c = 0; c < header->count(); ++c)
    grid->setColumnWidth(c, std::max(grid->columnWidth(c), header->sectionSizeHint(c)));
}

// ---- cell editors ----

namespace {

// This is false for any model that is not a TRefGridModel. QList::value gives a default column,
// with CheckBox false, for a column number out of range.
bool IsCheckColumn(const QModelIndex& index) {
  const auto* model = qobject_cast<const TRefGridModel*>(index.model());
  return model && model->Columns().value(index.column()).CheckBox;
}

const QStyle* StyleOf(const QStyleOptionViewItem& option) {
  return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

// The style's indicator size, centred in the cell rectangle; option.direction keeps it centred
// under right-to-left layouts too.
QRect TRefDelegate::CheckBoxRect(const QStyleOptionViewItem& option) {
  const QStyle* style = StyleOf(option);
  const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                   style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget));
  return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

void TRefDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!IsCheckColumn(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cell's background and selection, then the box in its middle.
  QStyleOptionViewItem cell(option);
  initStyleOption(&cell, index);
  cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  cell.text.clear();
  StyleOf(option)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
  QStyleOptionViewItem box(option);
  box.rect = CheckBoxRect(option);
  // The focus frame belongs to the cell, not the box; a cell that cannot be ticked draws its box
  // disabled.
  box.state &= ~QStyle::State_HasFocus;
  box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
  if (!(index.flags() & Qt::ItemIsUserCheckable)) box.state &= ~QStyle::State_Enabled;
  StyleOf(option)->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
}

bool TRefDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  // Only check columns are handled here. Returning false for a cell that cannot be ticked swallows
  // nothing, so the view goes on with its normal handling.
  if (!IsCheckColumn(index)) return QStyledItemDelegate::editorEvent(event, model, option, index);
  if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Only a left-button release inside the box ticks it; a click elsewhere in the cell just
      // selects it.
      if (mouse->button() != Qt::LeftButton || !CheckBoxRect(option).contains(mouse->position().toPoint()))
        return false;
      break;
    }
    case QEvent::MouseButtonDblClick:
      // The two clicks of a double click tick and untick; the double click itself does
      // nothing more.
      return CheckBoxRect(option).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      break;
    }
    default: return false;
  }
  // The new state is the opposite of the current one. The model may start an edit of the record,
  // and its database error is reported through OnError instead of escaping the view's event
  // handling.
  const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  try {
    return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  } catch (const TDatabaseError& e) {
    if (OnError) OnError(e);
    return false;
  }
}

TRefDelegate::TRefDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  // An editor closed by the view (Enter, Escape, focus lost) is no longer open.
  connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
    if (editor == editor_) editor_ = nullptr;
  });
}

QWidget* TRefDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  // A length limit applies only to line edits, and only when MaxLength gives a positive value; 0
  // or less leaves the editor unlimited.
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor); line && MaxLength) {
    const int max = MaxLength(index);
    if (max > 0) line->setMaxLength(max);
  }
  // editor_ is mutable because createEditor is const. It is the editor that CommitEditor and
  // DropEditor act on later.
  editor_ = editor;
  return editor;
}

void TRefDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  QStyledItemDelegate::setEditorData(editor, index);
}

void TRefDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  try {
    // Writing the text may fail in the dataset; the error goes to OnError so the view's commit
    // does not throw through Qt.
    QStyledItemDelegate::setModelData(editor, model, index);
  } catch (const TDatabaseError& e) {
    if (OnError) OnError(e);
  }
}

// commitData has to come before closeEditor, or the typed text would be lost. The call returns
// false when no editor is open, so callers can use it without checking first.
bool TRefDelegate::CommitEditor() {
  if (!editor_) return false;
  QWidget* editor = editor_;
  emit commitData(editor);
  emit closeEditor(editor, QAbstractItemDelegate::NoHint);
  editor_ = nullptr;
  return true;
}

void TRefDelegate::DropEditor() {
  if (!editor_) return;
  QWidget* editor = editor_;
  // editor_ is cleared before the signal, so the closeEditor handler finds nothing to clear.
  // RevertModelCache closes the editor without committing its text.
  editor_ = nullptr;
  emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// ---- the dialog ----

TRefTableDlg::TRefTableDlg(TDataModule1& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  // The placement ini file lives in the data module's current directory.
  SetIniFile(dm.CurDir() + QStringLiteral("Shelvix.ini"));
}

TRefTableDlg::~TRefTableDlg() {
  // The grid is detached from the model before model_ is destroyed with the members, so a grid
  // that outlives it never reads a deleted model.
  if (grid_) grid_->setModel(nullptr);
}

void TRefTableDlg::SetUpGrid(QTableView* grid, TDBNavigator* navigator, TFbDataSet& dataSet,
                             const QList<TGridColumn>& columns, const QString& searchField, TSearchCase searchCase,
                             int searchDelay, bool delayExclusive) {
  grid_ = grid;
  navigator_ = navigator;
  dataSet_ = &dataSet;
  searchField_ = searchField;
  searchCase_ = searchCase;
  searchDelay_ = searchDelay;
  delayExclusive_ = delayExclusive;
  // The dialog owns the model, and the grid owns the delegate as its Qt parent.
  model_ = std::make_unique<TRefGridModel>(dataSet, columns);
  delegate_ = new TRefDelegate(grid);
  // The limit for a cell is the data module's width for that column's field in the dataset's
  // table.
  delegate_->MaxLength = [this](const QModelIndex& index) {
    return dm_.ColumnWidth(dataSet_->Def().Table, model_->Columns()[index.column()].Field);
  };
  delegate_->OnError = [this](const TDatabaseError& e) { ShowDatabaseError(e); };
  grid->setItemDelegate(delegate_);
  grid->setModel(model_.get());
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  grid->setTabKeyNavigation(false);
  // The grid scrolls where FollowDataSet says: a found record goes to the top, which a
  // scroll of its own on the current-row change would spoil with a positional fetch.
  grid->setAutoScroll(false);
  // Row height is the font height plus 6 pixels; the row header is a narrow 14-pixel strip.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->verticalHeader()->setFixedWidth(14);
  FitColumnsToTitles(grid);
  // Grid keys pass through eventFilter first for navigation, editing and typed search.
  grid->installEventFilter(this);
  AddPlacementGrid(grid);
  // Remembering the column lets FollowDataSet and EditCurrent keep the person's column when the
  // record changes.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (current.isValid()) lastColumn_ = current.column();
    GridRowChanged(current);
  });
  // A cursor move or a model reset both bring the grid's current cell back to the dataset's
  // record.
  connect(model_.get(), &TRefGridModel::CurrentChanged, this, [this] { FollowDataSet(); });
  // The scroll bar shifts by the model's delta, so the same records stay under the view when their
  // estimated numbers move.
  connect(model_.get(), &TRefGridModel::RowsShifted, grid,
          [grid](int delta) { grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + delta); });
  connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] { FollowDataSet(); });
  connect(navigator, &TDBNavigator::Clicked, this, [this](TNavigateBtn which) { DoNavigate(which); });
}

// Only TDatabaseError is caught and shown; any other exception propagates to the caller.
bool TRefTableDlg::Guard(const std::function<void()>& op) {
  try {
    op();
    return true;
  } catch (const TDatabaseError& e) {
    ShowDatabaseError(e);
    return false;
  }
}

bool TRefTableDlg::PostRecord() {
  // A field the record needs, left empty, is refused before the engine: the search field
  // (the record's name), and the target of a replacing rule.
  const auto refusedEmpty = [this](const QString& field) {
    // A field that is not configured (an empty name) is never refused. A value made only of spaces
    // counts as empty.
    if (field.isEmpty() || !dataSet_->AsString(field).trimmed().isEmpty()) return false;
    const int column = model_->ColumnOf(field);
    // The message names the column's title when the field is in the grid, and the raw field name
    // otherwise.
    const QString title = column >= 0 ? model_->Columns()[column].Title() : field;
    lastError_ = QStringLiteral("Не заполнено поле «") + title + QStringLiteral("»! Запись не сохранена.");
    ShowMessageBox(QMessageBox::Warning, lastError_);
    return true;
  };
  // These checks run only while a record is in edit. The target is required only when the rule's
  // boolean field is true. For example, with CHANGE ticked and TARGNAME set to "  ", the record is
  // refused before the engine sees it.
  if (model_->Editing() &&
      (refusedEmpty(searchField_) ||
       (!targetField_.isEmpty() && dataSet_->AsBoolean(changeField_) && refusedEmpty(targetField_))))
    return false;
  return Guard([this] { dataSet_->Post(); });
}

void TRefTableDlg::ShowDatabaseError(const TDatabaseError& e) {
  lastError_ = DatabaseErrorText(e);
  ShowMessageBox(QMessageBox::Critical, lastError_);
  // A failed operation may have changed the dataset's state, so the rows are rebuilt from it.
  if (model_) model_->Reset();
}

void TRefTableDlg::ShowMessageBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
  box.exec();
}

bool TRefTableDlg::AskYesNo(const QString& text) {
  QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  // No is the default button, so pressing Enter on the question never deletes anything.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TRefTableDlg::FollowDataSet() {
  // following_ guards against re-entry. The setCurrentIndex below raises currentChanged, and
  // GridRowChanged returns at once while this flag is set.
  if (!grid_ || !model_ || following_) return;
  following_ = true;
  try {
    const int row = model_->CurrentRow();
    if (row >= 0) {
      // lastColumn_ is clamped to the existing columns. For example, 9 with 7 columns gives 6, and
      // a model with no columns gives 0.
      const int column = std::clamp(lastColumn_, 0, std::max(0, model_->columnCount() - 1));
      const QModelIndex index = model_->index(row, column);
      if (grid_->currentIndex() != index) grid_->setCurrentIndex(index);
      // A found record goes to the top: the rows below it are at hand, the rows above
      // would have to be counted out by the engine.
      const bool visible = grid_->viewport()->rect().intersects(grid_->visualRect(index));
      // The scroll goes to the top only for a typed search and only when the record is off screen.
      // A record already visible is left where it is.
      grid_->scrollTo(index,
                      scrollTop_ && !visible ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
    }
  } catch (const TDatabaseError&) {
  }
  // The flag is reset outside the try, so a caught error cannot leave following_ stuck on.
  following_ = false;
  UpdateNavigator();
}

void TRefTableDlg::GridRowChanged(const QModelIndex& current) {
  if (following_ || !current.isValid() || !dataSet_ || !dataSet_->Active()) return;
  // Choosing the row that is already current does nothing, so the record is not re-posted.
  if (current.row() == model_->CurrentRow()) return;
  if (model_->Editing()) {
    // The open editor's text is committed first so that the post includes it. If the post fails,
    // the grid returns to the record that is still in edit.
    delegate_->CommitEditor();
    if (!PostRecord()) {
      FollowDataSet();  // back to the record that could not be posted
      return;
    }
  }
  Guard([&] { model_->SetCurrentRow(current.row()); });
  UpdateNavigator();
}

void TRefTableDlg::UpdateNavigator() {
  if (!navigator_ || !dataSet_) return;
  // The second argument is true when the dataset is closed or empty.
  navigator_->SetEditing(model_->Editing(), !dataSet_->Active() || dataSet_->IsEmpty());
}

void TRefTableDlg::EditCurrent(int column) {
  QModelIndex index = grid_->currentIndex();
  // With no current cell, the grid falls back to the dataset's row and the last column used.
  if (!index.isValid()) index = model_->index(model_->CurrentRow(), std::max(0, lastColumn_));
  if (column >= 0) index = model_->index(index.row(), column);
  // The first editable cell of the row when this one is read-only; a check box counts,
  // and stays current for the space bar instead of opening an editor.
  const Qt::ItemFlags editable = Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
  // Scans at most columnCount cells, wrapping around, from the starting one to the first editable
  // or tickable cell. For example, with 7 columns, starting on read-only column 6 moves to column
  // 0. If no cell qualifies, the scan ends back where it began.
  for (int c = index.column(), n = 0; n < model_->columnCount() && !(model_->flags(index) & editable); ++n)
    index = model_->index(index.row(), c = (c + 1) % model_->columnCount());
  if (!index.isValid()) return;
  // The guard stops GridRowChanged from treating this cell move as a change of record.
  following_ = true;
  grid_->setCurrentIndex(index);
  following_ = false;
  // A check box cell only becomes current; an editor opens only for editable cells.
  if (model_->flags(index) & Qt::ItemIsEditable) grid_->edit(index);
}

bool TRefTableDlg::DoNavigate(TNavigateBtn which) {
  if (!dataSet_ || !dataSet_->Active()) return false;
  bool ok = true;
  switch (which) {
    case TNavigateBtn::nbFirst:
    case TNavigateBtn::nbPrior:
    case TNavigateBtn::nbNext:
    case TNavigateBtn::nbLast:
      // Moving to another record first posts the record in edit, and a refused post cancels the
      // move.
      if (model_->Editing()) {
        delegate_->CommitEditor();
        if (!PostRecord()) return false;
      }
      ok = Guard([&] {
        if (which == TNavigateBtn::nbFirst) dataSet_->First();
        else if (which == TNavigateBtn::nbPrior) dataSet_->Prior();
        else if (which == TNavigateBtn::nbNext) dataSet_->Next();
        else dataSet_->Last();
      });
      break;
    case TNavigateBtn::nbInsert:
      if (model_->Editing()) {
        delegate_->CommitEditor();
        if (!PostRecord()) return false;
      }
      // The model is reset even when the append fails, so the extra insert row matches the
      // dataset's state. The new record's editing starts in the first column.
      ok = Guard([this] { dataSet_->Append(); });
      model_->Reset();
      lastColumn_ = 0;
      if (ok) EditCurrent(0);
      break;
    case TNavigateBtn::nbDelete:
      // Delete is refused while a record is in edit or the table is empty, and it needs a Yes to
      // the question.
      if (model_->Editing() || dataSet_->IsEmpty()) return false;
      if (!AskYesNo(QStringLiteral("Удалить запись?"))) return false;
      ok = Guard([this] { dataSet_->Delete(); });
      model_->Reset();
      break;
    case TNavigateBtn::nbEdit:
      if (model_->Editing()) {
        // A second edit while a record is in edit: the record stays as it is.
        ShowMessageBox(QMessageBox::Warning,
                       QStringLiteral("Запись уже редактируется: сохраните или отмените изменения."));
        return false;
      }
      if (dataSet_->IsEmpty()) return false;
      ok = Guard([this] { dataSet_->Edit(); });
      // Every row's header is marked changed so the view redraws it for the edit state.
      emit model_->headerDataChanged(Qt::Vertical, 0, std::max(0, model_->rowCount() - 1));
      if (ok) EditCurrent(lastColumn_);
      break;
    case TNavigateBtn::nbPost:
      // Any open editor is committed before the post. After the post the rows are reset whether it
      // succeeded or not.
      delegate_->CommitEditor();
      ok = PostRecord();
      model_->Reset();
      break;
    case TNavigateBtn::nbCancel:
      // The editor is dropped before the cancel, so its text cannot be committed to a record that
      // is no longer in edit.
      delegate_->DropEditor();
      ok = Guard([this] { dataSet_->Cancel(); });
      model_->Reset();
      break;
    case TNavigateBtn::nbRefresh:
      if (model_->Editing()) {
        delegate_->CommitEditor();
        if (!PostRecord()) return false;
      }
      ok = Guard([this] { dataSet_->Refresh(); });
      model_->Reset();
      break;
  }
  // Every action that gets this far ends with the grid following the cursor and the navigator
  // updated.
  FollowDataSet();
  return ok;
}

void TRefTableDlg::TypeSearch(const QString& text, bool backspace) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (backspace) {
    // Backspace removes the last character and resets the pause, so the characters typed next
    // extend the text that is left.
    searchText_.chop(1);
    lastKeyTime_ = now;
  } else {
    // A pause at or past searchDelay_ (past it when delayExclusive_ is set) starts a new search
    // text. For example, with a delay of 2000, a pause of exactly 2000 ms starts afresh only in
    // the inclusive mode. Execute sets lastKeyTime_ to 0, so the first key typed always starts a
    // new text.
    const qint64 pause = now - lastKeyTime_;
    if (delayExclusive_ ? pause > searchDelay_ : pause >= searchDelay_) searchText_.clear();
    lastKeyTime_ = now;
    searchText_ += searchCase_ == TSearchCase::Upper ? text.toUpper() : text.toLower();
  }
  // An empty text, for example after Backspace on a single character, moves nothing. Without a
  // search field, typed search is off.
  if (searchText_.isEmpty() || searchField_.isEmpty()) return;
  // scrollTop_ holds only while this FollowDataSet runs, so the found record is put at the top.
  scrollTop_ = true;
  Guard([this] { dataSet_->LocatePartialNoCase(searchField_, searchText_); });
  FollowDataSet();
  scrollTop_ = false;
}

bool TRefTableDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != grid_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // While a cell editor is open, every key goes to it untouched.
  if (delegate_->HasEditor()) return false;
  const bool editing = model_->Editing();
  // The keypad modifier is masked out so that keypad Enter, Home and End act like the main keys.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  switch (key->key()) {
    case Qt::Key_F2:
      if (!editing) DoNavigate(TNavigateBtn::nbEdit);
      else EditCurrent(grid_->currentIndex().column());
      return true;
    case Qt::Key_Insert: DoNavigate(TNavigateBtn::nbInsert); return true;
    case Qt::Key_Delete:
      // A plain Delete is consumed without doing anything. Only Ctrl+Delete deletes a record.
      if (mods & Qt::ControlModifier) DoNavigate(TNavigateBtn::nbDelete);
      return true;
    case Qt::Key_F5: DoNavigate(TNavigateBtn::nbRefresh); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter posts and Escape cancels only while a record is in edit; otherwise they reach the
      // dialog, for example its default button.
      if (editing) {
        DoNavigate(TNavigateBtn::nbPost);
        return true;
      }
      return false;
    case Qt::Key_Escape:
      if (editing) {
        DoNavigate(TNavigateBtn::nbCancel);
        return true;
      }
      return false;
    case Qt::Key_Home:
    case Qt::Key_End:
      if (mods & Qt::ControlModifier) {
        DoNavigate(key->key() == Qt::Key_Home ? TNavigateBtn::nbFirst : TNavigateBtn::nbLast);
        return true;
      }
      return false;
    default: break;
  }
  if (HandleGridKey(key)) return true;
  if (editing) return false;  // typed characters go to the grid while a record is in edit
  if (key->key() == Qt::Key_Backspace) {
    TypeSearch(QString(), true);
    return true;
  }
  const QString text = key->text();
  // Only printable text without Ctrl or Alt goes into the search, so shortcuts still reach the
  // dialog.
  if (!text.isEmpty() && text[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    TypeSearch(text, false);
    return true;
  }
  return false;
}

bool TRefTableDlg::Execute(bool showChooseButton) {
  chosen_ = false;
  // The button is both hidden and disabled, so neither a click nor a shortcut can accept the
  // dialog without it.
  if (chooseButton_) {
    chooseButton_->setVisible(showChooseButton);
    chooseButton_->setEnabled(showChooseButton);
  }
  searchText_.clear();
  lastKeyTime_ = 0;
  RestoreDialog(this, iniFile_, placementGrids_);
  // Opened to look through, a table starts at its first record, wherever a run's
  // lookups, an import or an earlier dialog left the cursor; opened to choose, it stays
  // where the caller put it.
  if (!showChooseButton && dataSet_ && dataSet_->Active()) Guard([this] { dataSet_->First(); });
  // Subclass setup runs after the cursor is placed. The reset then rebuilds the rows for that
  // state, and the grid follows it.
  Opening();
  if (model_) model_->Reset();
  FollowDataSet();
  if (grid_) grid_->setFocus();
  const int result = exec();
  // True only when the dialog was accepted and done recorded the choice.
  return result == QDialog::Accepted && chosen_;
}

void TRefTableDlg::done(int result) {
  if (model_ && model_->Editing()) {
    if (result == QDialog::Accepted) {
      delegate_->CommitEditor();
      // Returning without QDialog::done keeps the dialog open with the refused record still in
      // edit.
      if (!PostRecord()) return;  // stays open
    } else {
      delegate_->DropEditor();
      Guard([this] { dataSet_->Cancel(); });
      model_->Reset();
    }
  }
  // Placement is saved on every close that gets this far; Closed runs after the dialog has been
  // hidden.
  chosen_ = result == QDialog::Accepted;
  SaveDialog(this, iniFile_, placementGrids_);
  QDialog::done(result);
  Closed();
}

}  // namespace shelvix
