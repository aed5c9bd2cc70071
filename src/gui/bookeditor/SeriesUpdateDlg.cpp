/*
 * Lets the book editor decide on a series name. The editor sets the initial name, the authors and
 * the language. The person edits the name or takes one from the reference tables, and btnOkClick
 * checks the choice before accepting; the editor then reads the values back. Reference values come
 * from tblSeries, or from a tblSerAuthors link when the series is not FORALL. Both name fields
 * share one text menu, built anew on each use, whose case actions also answer their keys through
 * the event filter. Database errors become a warning and the last message.
 */
#include "bookeditor/SeriesUpdateDlg.h"

#include "base/Settings.h"
#include "db/DatabaseError.h"
#include "refdb/DataModule.h"
#include "refdialogs/SeriesDlg.h"
#include "text/TextWords.h"
#include "text/Util.h"
#include "ui_SeriesUpdateDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

namespace shelvix {

namespace {

// These are the columns read from both tblSeries and tblSerAuthors by TakeReferenceSeries.
const QString kNOptions = QStringLiteral("NOPTIONS");
const QString kTargName = QStringLiteral("TARGNAME");
const QString kNameData = QStringLiteral("NAMEDATA");

// A case tool acts on the selection when there is one, else on the whole field.
void ApplyToSelection(QLineEdit* edit, const std::function<QString(const QString&)>& f) {
  if (edit->hasSelectedText()) {
    // The start is saved before insert, because insert replaces the selection and moves the
    // cursor. For example, upper-casing a selection "abc" at 4 reselects 4..7.
    const int start = edit->selectionStart();
    const QString changed = f(edit->selectedText());
    edit->insert(changed);
    edit->setSelection(start, static_cast<int>(changed.size()));
  } else {
    // Selecting everything first makes insert replace the whole text instead of adding at the
    // cursor.
    edit->selectAll();
    edit->insert(f(edit->text()));
  }
}

}  // namespace

TFrmSeriesUpdate::TFrmSeriesUpdate(TDataModule1& dm, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmSeriesUpdate), dm_(dm) {
  ui->setupUi(this);
  // As high as the fields need: room to spare goes below the choices, not between the rows.
  resize(width(), sizeHint().height());
  ui->ComboSeries->SetFieldName(QStringLiteral("NAMEINDEX"));
  ui->ComboSeries->SetAutoCompleteDelay(MySettings.AutoCompleteDelay);
  // Without a connection the combo gets no data set; the buttons below also return early in that
  // case.
  if (dm_.Connected()) ui->ComboSeries->SetDataSet(&dm_.tblSeries);
  connect(ui->edtNewName, &QLineEdit::textChanged, this, &TFrmSeriesUpdate::NewNameChanged);
  // Reverting to the name given by SetInitialName changes the text, and the change handler then
  // picks keep again.
  connect(ui->btnRevert, &QToolButton::clicked, this, [this] { ui->edtNewName->setText(initial_); });
  connect(ui->btnTakeRef, &QToolButton::clicked, this, &TFrmSeriesUpdate::TakeReferenceSeries);
  // When ShowDlg returns true, the current tblSeries record is taken in the same way as with the
  // arrow button.
  connect(ui->btnSeriesDlg, &QToolButton::clicked, this, [this] {
    if (!dm_.Connected()) return;
    TFrmSeriesDlg dialog(dm_, this);
    if (dialog.ShowDlg(true, false)) TakeReferenceSeries();
  });
  connect(ui->btnTakeAuthorSeries, &QToolButton::clicked, this, [this] {
    // The author's series items carry the series ID as their data. Locating it makes that record
    // current in tblSeries before it is taken.
    const QVariant id = ui->cobAuthorSeries->currentData();
    if (!id.isValid() || !dm_.Connected()) return;
    try {
      if (dm_.tblSeries.Locate({QStringLiteral("ID")}, {id.toInt()})) TakeReferenceSeries();
    } catch (const TDatabaseError& e) {
      Refuse(e.EngineText());
    }
  });
  connect(ui->btnOk, &QPushButton::clicked, this, &TFrmSeriesUpdate::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QLineEdit* edit : {ui->edtNewName, ui->edtNameData}) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& pos) {
      // The menu is rebuilt so that the enabled states match the current selection, text, undo and
      // clipboard; unique_ptr deletes it after exec.
      std::unique_ptr<QMenu> menu(CreateTextMenu(edit));
      menu->exec(edit->mapToGlobal(pos));
    });
    // The case tools have their keys while the field has the focus (an event filter: the
    // line edit would take Ctrl+Alt+letter as typed text before any shortcut).
    edit->installEventFilter(this);
  }
}

TFrmSeriesUpdate::~TFrmSeriesUpdate() = default;

bool TFrmSeriesUpdate::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  // Accepting ShortcutOverride tells Qt that the key belongs to the widget, so the KeyPress that
  // follows reaches this filter. The action fires only on KeyPress.
  if (edit && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    // The menu is built only to match the key against the actions' shortcuts. A matching but
    // disabled action still takes the key without acting.
    std::unique_ptr<QMenu> menu(CreateTextMenu(edit));
    for (QAction* a : menu->actions())
      if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
        if (event->type() == QEvent::KeyPress && a->isEnabled()) a->trigger();
        event->accept();
        return true;
      }
  }
  return QDialog::eventFilter(watched, event);
}

void TFrmSeriesUpdate::SetInitialName(const QString& name) {
  // NewNameChanged compares against initial_ to choose between keep and replace.
  initial_ = name;
  ui->lblInitial->setText(name);
  ui->edtNewName->setText(name);
  // Called directly so that the tooltips and the keep/replace choice are set even when setText
  // left the text unchanged.
  NewNameChanged();
}

void TFrmSeriesUpdate::SetAuthors(const QString& authorIds, const QString& lang) {
  // TakeReferenceSeries later splits this list on commas.
  authorIds_ = authorIds;
  ui->cobAuthorSeries->clear();
  if (!dm_.Connected()) return;
  QList<TIdText> list;
  // On a database error the warning is shown, and whatever the list holds is still added.
  try {
    dm_.FillSeriesList(authorIds, lang, list);
  } catch (const TDatabaseError& e) {
    Refuse(e.EngineText());
  }
  for (const TIdText& t : list) ui->cobAuthorSeries->addItem(t.Text, t.Id);
}

QString TFrmSeriesUpdate::NewName() const { return ui->edtNewName->text(); }
QString TFrmSeriesUpdate::Number() const { return ui->edtNumber->text().trimmed(); }
QString TFrmSeriesUpdate::NameData() const { return ui->edtNameData->text(); }
int TFrmSeriesUpdate::Options() const {
  // Each checked box adds its bit; for example, the first and third boxes checked give 1|4 = 5.
  return (ui->cbOpt1->isChecked() ? 1 : 0) | (ui->cbOpt2->isChecked() ? 2 : 0) | (ui->cbOpt4->isChecked() ? 4 : 0);
}
void TFrmSeriesUpdate::SetOptions(int options) {
  ui->cbOpt1->setChecked(options & 1);
  ui->cbOpt2->setChecked(options & 2);
  ui->cbOpt4->setChecked(options & 4);
}
bool TFrmSeriesUpdate::Replace() const { return ui->rbReplace->isChecked(); }
TFrmSeriesUpdate::TMode TFrmSeriesUpdate::Mode() const {
  // rbAlways wins over rbCurAuthors; with neither checked, the mode is smOnce.
  return ui->rbAlways->isChecked() ? smAlways : ui->rbCurAuthors->isChecked() ? smCurAuthors : smOnce;
}
bool TFrmSeriesUpdate::ForCurrentLang() const { return ui->cbCurLang->isChecked(); }

void TFrmSeriesUpdate::NewNameChanged() {
  const QString name = ui->edtNewName->text();
  const QString marked = MarkCyrillicRuns(name);
  ui->edtNewName->setToolTip(marked);
  ui->lblInitial->setToolTip(marked);
  (name != initial_ ? ui->rbReplace : ui->rbKeep)->setChecked(true);
}

void TFrmSeriesUpdate::TakeReferenceSeries() {
  TFbDataSet& s = dm_.tblSeries;
  // Without an open, non-empty series table nothing is taken, and the fields keep their values.
  if (!dm_.Connected() || !s.Active() || s.IsEmpty()) return;
  try {
    QString name = s.AsString(kTargName);
    int options = static_cast<int>(s.AsInteger(kNOptions));
    QString nameData = s.AsString(kNameData);
    // For a series that is not FORALL, the first author ID in authorIds_ with a link supplies the
    // options and the file-name text. It also supplies the name when the link's name is not empty.
    // For example, " 7, x,12" tries 7, skips x and then tries 12.
    if (!s.AsBoolean(QStringLiteral("FORALL"))) {
      const int sid = static_cast<int>(s.AsInteger(QStringLiteral("ID")));
      for (const QString& part : authorIds_.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int aid = part.trimmed().toInt(&ok);
        if (!ok || !dm_.LocateSerAuthor(sid, aid)) continue;
        const QString linkName = dm_.tblSerAuthors.AsString(kTargName);
        if (!linkName.isEmpty()) name = linkName;
        options = static_cast<int>(dm_.tblSerAuthors.AsInteger(kNOptions));
        nameData = dm_.tblSerAuthors.AsString(kNameData);
        break;
      }
    }
    ui->edtNewName->setText(name);
    SetOptions(options);
    ui->edtNameData->setText(nameData);
    ui->ComboSeries->ComboRefresh();
  } catch (const TDatabaseError& e) {
    Refuse(e.EngineText());
  }
}

bool TFrmSeriesUpdate::Refuse(const QString& message) {
  // Kept for LastMessage before the modal box opens.
  lastMessage_ = message;
  QMessageBox::warning(this, windowTitle(), message);
  return false;
}

bool TFrmSeriesUpdate::AskYesNo(const QString& message) {
  lastMessage_ = message;
  QMessageBox box(QMessageBox::Question, windowTitle(), message, QMessageBox::Yes | QMessageBox::No, this);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  return box.exec() == QMessageBox::Yes;
}

void TFrmSeriesUpdate::btnOkClick() {
  // Cleared so that LastMessage reports only this attempt.
  lastMessage_.clear();
  // When HasMixedAlphabetWord flags the name, the person must confirm it; answering "Нет" keeps
  // the dialog open.
  if (HasMixedAlphabetWord(NewName()) &&
      !AskYesNo(QStringLiteral("В одном слове и латиница, и кириллица") + QStringLiteral(" Оставить?")))
    return;
  const TMode mode = Mode();
  // The checks apply only to the automatic modes; smOnce accepts without them.
  if (mode == smAlways || mode == smCurAuthors) {
    if (initial_.trimmed().isEmpty()) {
      Refuse(QStringLiteral("Нельзя автоматически заменять пустое наименование!"));
      return;
    }
    if (NewName().trimmed().isEmpty()) {
      Refuse(QStringLiteral("Пустое наименование!"));
      return;
    }
    if (!dm_.Connected() || !dm_.tblSeries.Active()) {
      Refuse(QStringLiteral("Автоматическая обработка выключена!"));
      return;
    }
    if (ForCurrentLang()) {
      // Only the check code 20102 lets a rule bound to the book's language pass.
      if (BookLangCheckCode != 20102) {
        Refuse(QStringLiteral("Не принято решение по языку"));
        return;
      }
      const int width = dm_.ColumnWidth(QStringLiteral("SERIES"), QStringLiteral("LANG"));
      // A width of zero or less skips this check. For example, a width of 2 refuses a three-letter
      // code.
      if (width > 0 && BookLang.size() > width) {
        Refuse(QStringLiteral("Длина обозначения языка больше допустимой (") + QString::number(width) +
               QStringLiteral(")!"));
        return;
      }
    }
    // CheckAuthors is optional. When it is set and returns false, the dialog stays open without a
    // message of its own.
    if (mode == smCurAuthors && CheckAuthors && !CheckAuthors()) return;
  }
  accept();
}

QMenu* TFrmSeriesUpdate::CreateTextMenu(QLineEdit* edit) {
  // The field is the menu's parent; the callers hold the menu in unique_ptr and delete it.
  auto* menu = new QMenu(edit);
  const bool hasSel = edit->hasSelectedText();
  const bool hasText = !edit->text().isEmpty();
  auto add = [&](const QString& text, const QString& keys, bool enabled, std::function<void()> f) {
    QAction* a = menu->addAction(text);
    if (!keys.isEmpty()) a->setShortcut(QKeySequence(keys));
    a->setEnabled(enabled);
    // The field is the connection's context, so each action's function is disconnected if the
    // field is destroyed.
    connect(a, &QAction::triggered, edit, std::move(f));
  };
  add(QStringLiteral("Отменить"), QString(), edit->isUndoAvailable(), [edit] { edit->undo(); });
  menu->addSeparator();
  add(QStringLiteral("Вырезать"), QString(), hasSel, [edit] { edit->cut(); });
  add(QStringLiteral("Копировать"), QString(), hasSel, [edit] { edit->copy(); });
  add(QStringLiteral("Вставить"), QString(), !QApplication::clipboard()->text().isEmpty(), [edit] { edit->paste(); });
  add(QStringLiteral("Удалить"), QString(), hasSel, [edit] { edit->del(); });
  menu->addSeparator();
  // The case tools need only some text, not a selection, because ApplyToSelection falls back to
  // the whole field.
  add(QStringLiteral("В верхний регистр"), QStringLiteral("Ctrl+Alt+U"), hasText,
      [edit] { ApplyToSelection(edit, [](const QString& s) { return s.toUpper(); }); });
  add(QStringLiteral("В нижний регистр"), QStringLiteral("Ctrl+Alt+L"), hasText,
      [edit] { ApplyToSelection(edit, [](const QString& s) { return s.toLower(); }); });
  add(QStringLiteral("Капитализировать"), QStringLiteral("Ctrl+Alt+C"), hasText,
      [edit] { ApplyToSelection(edit, [](const QString& s) { return CapitalizeText(s, true); }); });
  add(QStringLiteral("Как в предложении"), QStringLiteral("Ctrl+Alt+S"), hasText,
      [edit] { ApplyToSelection(edit, [](const QString& s) { return s.left(1).toUpper() + s.mid(1).toLower(); }); });
  add(QStringLiteral("Взять в кавычки"), QString(), hasText, [edit] {
    ApplyToSelection(edit, [](const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); });
  });
  menu->addSeparator();
  add(QStringLiteral("Выделить все"), QString(), hasText, [edit] { edit->selectAll(); });
  return menu;
}

}  // namespace shelvix
