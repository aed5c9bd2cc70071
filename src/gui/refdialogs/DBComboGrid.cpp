/*
 * Implements a combo box whose drop-down is a grid over a TFbDataSet. TDBComboGrid shows the
 * current record's FFieldName value as its one item, and TCDBGrid is a frameless popup table that
 * passes its keys back to the combo. Moving in the popup, or pressing move keys on the closed
 * combo, moves the dataset's current record, and ComboRefresh then copies the new value into the
 * combo. Typed characters build FFilter, which a pause of FAutoCompleteDelay milliseconds resets,
 * and its upper-cased text goes to LocatePartialNoCase. showPopup, hidePopup and the grid's focus
 * and hide handlers all check FDroppedDown, so opening and closing each run once.
 */
#include "refdialogs/DBComboGrid.h"

#include "db/DatabaseError.h"
#include "db/FbDataSet.h"
#include "refdialogs/RefGridModel.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionComboBox>

namespace shelvix {

namespace {

// These keys move the current record; after the grid handles one, the dataset is moved to the
// grid's row.
bool IsMoveKey(int key) {
  return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
         key == Qt::Key_Up || key == Qt::Key_Down;
}

}  // namespace

// ---- the drop-down grid ----

TCDBGrid::TCDBGrid(TDBComboGrid* combo) : QTableView(nullptr), Combo(combo) {
  // A top-level popup window, so it can reach past the combo's bounds. It stays hidden and
  // disabled until showPopup.
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  horizontalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setWordWrap(false);
  setTabKeyNavigation(false);
  setEnabled(false);
  hide();
}

void TCDBGrid::keyPressEvent(QKeyEvent* event) {
  // FKeyProcessed is true only when Return, Enter or Escape closed the popup here.
  FKeyProcessed = false;
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    FKeyProcessed = true;
    Combo->hidePopup();
    return;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    // Tab and Backtab reach only TypeText, which may close an auto-dropped popup; the table never
    // sees them.
    Combo->TypeText(QString(), key);
    return;
  }
  const QString text = event->text();
  // Backspace and printable characters go to the typed search. If TypeText declines them because
  // auto-complete is off, the table handles the key as usual.
  if (key == Qt::Key_Backspace || (!text.isEmpty() && text[0].isPrint())) {
    if (Combo->TypeText(text, key)) {
      Combo->SyncGridRow();
      return;
    }
  }
  QTableView::keyPressEvent(event);
  // After the table has moved its current row, the dataset follows it.
  if (IsMoveKey(key)) Combo->GridRowChosen();
}

void TCDBGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  // A release over a row chooses that row and closes the popup; a release on empty space leaves
  // the popup open.
  if (indexAt(event->position().toPoint()).isValid()) {
    Combo->GridRowChosen();
    Combo->hidePopup();
  }
}

void TCDBGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  QWidget* now = QApplication::focusWidget();
  // Focus moving to anything but the grid or the combo closes the popup. PopupFocusReason is
  // excluded because showPopup and hidePopup move the focus with that reason themselves.
  if (now != this && now != Combo && Combo->FDroppedDown && event->reason() != Qt::PopupFocusReason) Combo->hidePopup();
}

void TCDBGrid::hideEvent(QHideEvent* event) {
  QTableView::hideEvent(event);
  // A popup closed by a click elsewhere: the control follows.
  if (Combo->FDroppedDown) Combo->hidePopup();
}

// ---- the control ----

TDBComboGrid::TDBComboGrid(QWidget* parent) : QComboBox(parent) {
  resize(145, 25);
  setFocusPolicy(Qt::StrongFocus);
  setEditable(false);
  FGrid = new TCDBGrid(this);
  // Reparenting keeps the grid's own window flags, so it stays a popup window while being owned by
  // the combo and deleted with it.
  FGrid->setParent(this, FGrid->windowFlags());
}

// FGrid is a child widget that QObject deletes only after the members, so it is detached from
// model_ before model_ is destroyed.
TDBComboGrid::~TDBComboGrid() { FGrid->setModel(nullptr); }

void TDBComboGrid::SetDataSet(TFbDataSet* dataSet) {
  // The view lets go of the old model before that model is released. A null dataset leaves the
  // control with no model and no columns.
  FGrid->setModel(nullptr);
  model_.reset();
  dataSet_ = dataSet;
  FOldValue.clear();
  if (!dataSet_) return;
  QList<TGridColumn> columns;
  // One read-only column per dataset field; SetFieldName then hides every column that is not
  // shown.
  for (int i = 0; i < dataSet_->FieldCount(); ++i) columns << TGridColumn::Text(dataSet_->FieldName(i), QString());
  model_ = std::make_unique<TRefGridModel>(*dataSet_, columns);
  model_->SetEditable(false);
  FGrid->setModel(model_.get());
  SetFieldName(FFieldName);
  connect(model_.get(), &TRefGridModel::CurrentChanged, this, [this] {
    if (FDroppedDown) SyncGridRow();
  });
  // When the model reports its rows shifted by delta, the scroll bar moves by the same delta.
  connect(model_.get(), &TRefGridModel::RowsShifted, FGrid,
          [this](int delta) { FGrid->verticalScrollBar()->setValue(FGrid->verticalScrollBar()->value() + delta); });
  ComboRefresh();
}

void TDBComboGrid::SetFieldName(const QString& name) {
  FFieldName = name;
  if (!model_) return;
  // The grid shows the field and, beside it, the other fields that order the dataset
  // (the language of an author or series rule), so that rules for the same name in
  // different languages tell apart.
  const int shown = model_->ColumnOf(name);
  QList<int> beside;
  if (shown >= 0) {
    for (const QString& field : dataSet_->Def().OrderBy) {
      const int column = model_->ColumnOf(field);
      if (column >= 0 && column != shown) beside << column;
    }
  }
  QHeaderView* header = FGrid->horizontalHeader();
  header->setStretchLastSection(false);
  // A few characters wide: language codes are short.
  const int narrow = FGrid->fontMetrics().horizontalAdvance(QStringLiteral("MMMMM")) + 12;
  for (int c = 0; c < model_->columnCount(); ++c) {
    // When the name is not a field, shown is -1 and every column is hidden.
    FGrid->setColumnHidden(c, c != shown && !beside.contains(c));
    header->setSectionResizeMode(c, c == shown ? QHeaderView::Stretch : QHeaderView::Fixed);
    if (c != shown) header->resizeSection(c, narrow);
  }
}

// The visible fields, in column order; empty when there is no model.
QStringList TDBComboGrid::ShownFields() const {
  QStringList fields;
  if (!model_) return fields;
  for (int c = 0; c < model_->columnCount(); ++c)
    if (!FGrid->isColumnHidden(c)) fields << model_->Columns()[c].Field;
  return fields;
}

void TDBComboGrid::SetItemHeight(int height) {
  // Heights of zero or less are ignored. The height becomes the grid's row height, which showPopup
  // multiplies by the drop-down count.
  if (height <= 0) return;
  FItemHeight = height;
  FGrid->verticalHeader()->setDefaultSectionSize(height);
}

void TDBComboGrid::SetTextHint(const QString& hint) {
  FTextHint = hint;
  setPlaceholderText(hint);
}

void TDBComboGrid::ComboRefresh() {
  // When there is nothing to show, the last item stays in place.
  if (!dataSet_ || !dataSet_->Active() || FFieldName.isEmpty() || dataSet_->IsEmpty()) return;
  const QString value = dataSet_->AsString(FFieldName);
  // Change fires only for a new value, or when the combo does not hold exactly one item.
  if (value == FOldValue && count() == 1) return;
  clear();
  addItem(value);
  setCurrentIndex(0);
  FOldValue = value;
  emit Change();
}

bool TDBComboGrid::Focused() const { return hasFocus() || FGrid->hasFocus(); }

void TDBComboGrid::SyncGridRow() {
  if (!model_) return;
  const int row = model_->CurrentRow();
  if (row < 0) return;
  // Uses column 0 when the field has no column.
  const QModelIndex index = model_->index(row, std::max(0, model_->ColumnOf(FFieldName)));
  // The selection model's signals are blocked while the view's current index is set.
  QSignalBlocker block(FGrid->selectionModel());
  FGrid->setCurrentIndex(index);
  // The record at the top: the rows after it come with it, rows above would be counted.
  if (!FGrid->viewport()->rect().intersects(FGrid->visualRect(index)))
    FGrid->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void TDBComboGrid::GridRowChosen() {
  if (!dataSet_ || !dataSet_->Active()) return;
  const QModelIndex index = FGrid->currentIndex();
  // The dataset moves only when the grid's row differs from its current record; ComboRefresh then
  // shows the new value.
  if (index.isValid() && index.row() != model_->CurrentRow()) model_->SetCurrentRow(index.row());
  ComboRefresh();
}

void TDBComboGrid::showPopup() {
  if (FDroppedDown) return;
  FDroppedDown = true;
  const int rowHeight = FGrid->verticalHeader()->defaultSectionSize();
  // The popup is FDropDownCount rows tall (at least one) plus the frame, sits under the combo and
  // is as wide as it. Example: 8 rows of 20 pixels with a 1-pixel frame give 162 pixels.
  const int rows = std::max(1, FDropDownCount);
  FGrid->setGeometry(
      QRect(mapToGlobal(QPoint(0, height())), QSize(width(), rows * rowHeight + 2 * FGrid->frameWidth())));
  FGrid->setEnabled(true);
  FGrid->show();
  // The dataset is refreshed on each drop-down, and then the grid is scrolled to the current
  // record.
  if (dataSet_ && dataSet_->Active()) dataSet_->Refresh();
  SyncGridRow();
  ComboRefresh();
  // PopupFocusReason keeps the combo's focusInEvent and the grid's focusOutEvent from closing the
  // popup that is just opening.
  FGrid->setFocus(Qt::PopupFocusReason);
  emit DropDown();
  update();
}

void TDBComboGrid::hidePopup() {
  if (!FDroppedDown) return;
  FDroppedDown = false;
  FGrid->hide();
  FGrid->setEnabled(false);
  // Focus comes back with PopupFocusReason, which focusInEvent ignores.
  setFocus(Qt::PopupFocusReason);
  emit CloseUp();
  update();
}

bool TDBComboGrid::TypeText(const QString& text, int key) {
  if (!FAutoComplete) return false;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A pause of FAutoCompleteDelay milliseconds or more starts a new search string. Example: with a
  // delay of 1000, "a" at 0 ms and "b" at 400 ms search for "ab", while "c" at 1600 ms searches
  // for "c".
  if (now - FLastTime >= FAutoCompleteDelay) FFilter.clear();
  FLastTime = now;
  if (key == Qt::Key_Backspace) {
    if (!FFilter.isEmpty()) {
      FFilter.chop(1);
      // Removes a whole surrogate pair, so a character outside the Basic Multilingual Plane goes
      // in one step. Backspace only shortens the filter and emits Change; no locate runs.
      if (!FFilter.isEmpty() && FFilter.back().isHighSurrogate()) FFilter.chop(1);
    }
    emit Change();
    return true;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    if (FAutoDropDown && FDroppedDown) hidePopup();
    return false;
  }
  // Return, Enter, Escape and empty text are not search input, so they are left to the caller.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || text.isEmpty()) return false;
  if (FAutoDropDown && !FDroppedDown) showPopup();
  const QString candidate = FFilter + text;
  // The locate uses the upper-cased text. FFilter is extended even when no locate ran.
  if (!candidate.isEmpty() && dataSet_ && dataSet_->Active() && !FFieldName.isEmpty()) {
    dataSet_->LocatePartialNoCase(FFieldName, candidate.toUpper());
    ComboRefresh();
  }
  FFilter = candidate;
  return true;
}

void TDBComboGrid::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (IsMoveKey(key)) {
    if (dataSet_ && dataSet_->Active() && !dataSet_->IsEmpty()) {
      // Database errors from moving are caught and dropped, so the key is still consumed.
      try {
        if (FDroppedDown) {
          // When the popup is open, the grid moves its own row and the dataset follows; when it is
          // closed, the dataset is moved directly.
          QApplication::sendEvent(FGrid, event);
          GridRowChosen();
        } else {
          MoveDataSet(key);
        }
      } catch (const TDatabaseError&) {
      }
    }
    event->accept();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    FDroppedDown ? hidePopup() : showPopup();
    event->accept();
    return;
  }
  if (key == Qt::Key_Escape) {
    if (FDroppedDown) {
      hidePopup();
      event->accept();
      return;
    }
    // Escape on a closed combo is ignored, so the event goes on to the parent widget.
    event->ignore();
    return;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    TypeText(QString(), key);
    QComboBox::keyPressEvent(event);
    return;
  }
  const QString text = event->text();
  if (key == Qt::Key_Backspace || (!text.isEmpty() && text[0].isPrint())) {
    try {
      if (TypeText(text, key)) {
        event->accept();
        return;
      }
    } catch (const TDatabaseError&) {
      event->accept();
      return;
    }
  }
  QComboBox::keyPressEvent(event);
}

void TDBComboGrid::MoveDataSet(int key) {
  TFbDataSet& ds = *dataSet_;
  // A page is one row fewer than the drop-down count, with at least one step. Example: a count of
  // 8 moves 7 records. The paging loops stop early at the start or end of the dataset.
  const int page = std::max(1, FDropDownCount - 1);
  switch (key) {
    case Qt::Key_Up: ds.Prior(); break;
    case Qt::Key_Down: ds.Next(); break;
    case Qt::Key_Home: ds.First(); break;
    case Qt::Key_End: ds.Last(); break;
    case Qt::Key_PageUp:
      for (int i = 0; i < page && !ds.Bof(); ++i) ds.Prior();
      break;
    case Qt::Key_PageDown:
      for (int i = 0; i < page && !ds.Eof(); ++i) ds.Next();
      break;
    default: break;
  }
  ComboRefresh();
}

void TDBComboGrid::mousePressEvent(QMouseEvent* event) {
  // A left click opens or closes this popup instead of QComboBox's own list.
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    FDroppedDown ? hidePopup() : showPopup();
    event->accept();
    return;
  }
  QComboBox::mousePressEvent(event);
}

void TDBComboGrid::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // Focus coming back by any way except the popup's own handover closes an open popup.
  if (event->reason() != Qt::PopupFocusReason && FDroppedDown) hidePopup();
}

// Wheel events go on to the parent, so scrolling over the control never changes the record.
void TDBComboGrid::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace shelvix
