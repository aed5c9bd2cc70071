/*
 * Drives the authors part of the book editor. A one-column grid lists the book's authors, each row
 * holding a raw pointer to its author, and seven edits show the selected author's name parts. The
 * decision buttons either store a keep or replace rule in the reference database, or apply the
 * change to this book only. While the grid and edits are filled from code, the host's InStart flag
 * stops the change handlers from reacting. After any change to the author list, LoadAuthors must
 * rebuild the rows, because each row points into that list. NewGridRow is the row whose author the
 * edits show.
 */
#include "bookeditor/EditorAuthors.h"

#include "base/Settings.h"
#include "bookeditor/EditorColors.h"
#include "bookeditor/EditorHost.h"
#include "db/DatabaseError.h"
#include "editor/EditorRules.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "refdialogs/AuthorDlg.h"
#include "refdialogs/RefTableDlg.h"
#include "text/Util.h"
#include "ui_NameDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScopeGuard>
#include <QStyledItemDelegate>

namespace shelvix {

namespace {

// The name index that counts as empty: reference lookups skip it, and "set always" stores no rule
// for it.
const QString kEmptyIndex = QStringLiteral(";;");
// The role under which each grid item keeps its author's pointer as a quintptr.
constexpr int kAuthorRole = Qt::UserRole + 1;

// The name parts in the order of the edits, with the element names of their messages.
struct TPartDef {
  TFB2TagData TFB2AuthorName::*Tag;
  QString TAuthorName::*Name;
  const char* Element;
};
// The order matters: edit i in edits_ shows part i. Only the first four parts (last, first, middle
// name, nickname) are spell-checked and used for the tooltip, and the EditText indices used below
// follow this order.
const std::array<TPartDef, 7> kParts{{
    {&TFB2AuthorName::LName, &TAuthorName::LName, "last-name"},
    {&TFB2AuthorName::FName, &TAuthorName::FName, "first-name"},
    {&TFB2AuthorName::MName, &TAuthorName::MName, "middle-name"},
    {&TFB2AuthorName::Nickname, &TAuthorName::Nickname, "nickname"},
    {&TFB2AuthorName::Email, &TAuthorName::Email, "email"},
    {&TFB2AuthorName::Homepage, &TAuthorName::Homepage, "home-page"},
    {&TFB2AuthorName::Id, &TAuthorName::Id, "id"},
}};

// With old set, each part takes the value read from the file (OldValue); otherwise it takes the
// current value (NewValue).
TAuthorName NameOf(const TFB2AuthorName& a, bool old) {
  TAuthorName n;
  for (const TPartDef& p : kParts) n.*p.Name = old ? (a.*p.Tag).OldValue() : (a.*p.Tag).NewValue();
  return n;
}

bool HasAnyPart(const TAuthorName& n) {
  for (const TPartDef& p : kParts)
    if (!(n.*p.Name).isEmpty()) return true;
  return false;
}

// Calls SetNewValue only when the value actually differs.
void Take(TFB2TagData& tag, const QString& value) {
  if (tag.NewValue() != value) tag.SetNewValue(value);
}

// An author whose full name is empty shows as "!", so no row is blank.
QString RowText(const TFB2AuthorName& a) {
  const QString name = a.GetNameStrFull(false);
  return name.isEmpty() ? QStringLiteral("!") : name;
}

// Rows drawn bold by their author's check code: not checked, settled, a problem.
class TAuthorGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TMySettings& s = MySettings;
    // A focused row is drawn with the selected colors as well.
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    const auto* author = reinterpret_cast<const TFB2AuthorName*>(index.data(kAuthorRole).value<quintptr>());
    TColor color = selected ? s.ColorMainSelected : s.ColorMain;
    if (author) {
      const int code = author->CheckErrorCode();
      // An unchecked author (cecNone) gets the not-found colors and any other unsettled code gets
      // the error colors. Settled codes keep the main colors.
      if (code == cecNone) color = selected ? s.ColorNotFoundSelected : s.ColorNotFound;
      else if (!IsSettledCheckCode(code)) color = selected ? s.ColorErrorSelected : s.ColorError;
    }
    painter->save();
    painter->fillRect(option.rect, ToQColor(selected ? s.ColorBackGroundSelected : s.ColorBackground));
    QFont font = option.font;
    font.setBold(true);
    font.setPointSize(9);
    painter->setFont(font);
    painter->setPen(ToQColor(color));
    painter->drawText(option.rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }
};

}  // namespace

TEditorAuthors::TEditorAuthors(TEditorHost& host) : host_(host) {
  Ui::TForm2& ui = host_.Form();
  // The edits are listed in kParts order, so index i of edits_ matches kParts[i].
  edits_ = {ui.edtLastName, ui.edtFirstName, ui.edtMiddleName, ui.edtNickName, ui.edtEMail, ui.edtHPage, ui.edtID};
  QTableWidget* grid = ui.AuthGrid;
  grid->setColumnCount(1);
  grid->horizontalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->verticalHeader()->hide();
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setItemDelegate(new TAuthorGridDelegate(grid));
  grid->verticalHeader()->setDefaultSectionSize(20);
  // Only the new row is used. Moves made from code while InStart is set are ignored.
  connect(grid, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (!host_.InStart() && row >= 0) AuthGridSelectCell(row);
  });
  for (QLineEdit* edit : edits_) connect(edit, &QLineEdit::textChanged, this, &TEditorAuthors::EditsChanged);
  // A key typed into the last name undoes the author's settled state.
  connect(ui.edtLastName, &QLineEdit::textEdited, this, [this] {
    if (host_.InStart() || !host_.State().BeforeCloseDlg) return;
    if (TFB2AuthorName* a = AuthorAt(NewGridRow)) a->SetCheckErrorCode(cecNone);
  });
  connect(ui.btnNameWork, &QPushButton::clicked, this, &TEditorAuthors::btnNameWorkClick);
  connect(ui.btnAuthorAdd, &QToolButton::clicked, this, &TEditorAuthors::btnAuthorAddClick);
  connect(ui.btnAuthorDel, &QToolButton::clicked, this, &TEditorAuthors::btnAuthorDelClick);
  connect(ui.btnAuthUp, &QToolButton::clicked, this, [this] { MoveAuthor(-1); });
  connect(ui.btnAuthDown, &QToolButton::clicked, this, [this] { MoveAuthor(1); });
  connect(ui.btnSetOrigName, &QToolButton::clicked, this, &TEditorAuthors::btnSetOrigNameClick);
  connect(ui.btnNameUp, &QToolButton::clicked, this, &TEditorAuthors::NameUp);
  connect(ui.btnSimilarUp, &QToolButton::clicked, this, &TEditorAuthors::NameUpSimilar);
  connect(ui.btnAuthorDlg, &QToolButton::clicked, this, &TEditorAuthors::btnAuthorDlgClick);
  ui.ComboAuthors->SetFieldName(QStringLiteral("NAMEINDEX"));
  ui.ComboAuthors->SetAutoCompleteDelay(MySettings.AutoCompleteDelay);
}

void TEditorAuthors::AttachReference(bool on) {
  TDataModule1* dm = host_.Reference();
  host_.Form().ComboAuthors->SetDataSet(on && dm ? &dm->tblAuthors : nullptr);
}

int TEditorAuthors::RowCount() const { return host_.Form().AuthGrid->rowCount(); }

// Returns null for a row without an item, or for the placeholder row of an empty list, whose role
// data is empty and converts to 0.
TFB2AuthorName* TEditorAuthors::AuthorAt(int row) const {
  const QTableWidgetItem* item = host_.Form().AuthGrid->item(row, 0);
  return item ? reinterpret_cast<TFB2AuthorName*>(item->data(kAuthorRole).value<quintptr>()) : nullptr;
}

void TEditorAuthors::SelectRow(int row) {
  QTableWidget* grid = host_.Form().AuthGrid;
  grid->setCurrentCell(row, 0);
  grid->scrollToItem(grid->item(row, 0));
}

void TEditorAuthors::LoadAuthors() {
  Ui::TForm2& ui = host_.Form();
  TEditorState& state = host_.State();
  const TAuthorList& authors = state.fb2Data.BookAuthors;
  const bool wasInStart = host_.InStart();
  host_.SetInStart(true);
  QTableWidget* grid = ui.AuthGrid;
  grid->clearContents();
  // With no authors, one placeholder row without author data stays in the grid, the edits are
  // cleared and the decision button is disabled.
  if (authors.empty()) {
    grid->setRowCount(1);
    grid->setItem(0, 0, new QTableWidgetItem());
    for (QLineEdit* edit : edits_) edit->clear();
    ui.lblCurAuthorName->clear();
    ui.btnNameWork->setEnabled(false);
    host_.SetAuthorStatus(QStringLiteral("Нет ни одного автора"));
    NewGridRow = 0;
  } else {
    grid->setRowCount(int(authors.size()));
    for (size_t i = 0; i < authors.size(); ++i) {
      auto* item = new QTableWidgetItem(RowText(*authors[i]));
      item->setData(kAuthorRole, QVariant::fromValue(reinterpret_cast<quintptr>(authors[i].get())));
      grid->setItem(int(i), 0, item);
    }
    // The stored index is clamped into the list; for example, an AuthorIndex of 5 with 3 authors
    // shows row 2.
    const int row = std::clamp(state.AuthorIndex, 0, int(authors.size()) - 1);
    SelectRow(row);
    ShowRow(row);
    ui.btnNameWork->setEnabled(true);
  }
  host_.SetInStart(wasInStart);
}

void TEditorAuthors::AuthGridSelectCell(int row) {
  // Skipped for rows without an author, and once BeforeCloseDlg is no longer set.
  if (!host_.State().BeforeCloseDlg || !AuthorAt(row)) return;
  try {
    ShowRow(row);
  } catch (const std::exception&) {
    // A lookup that fails leaves the fields as far as they were filled.
  }
}

void TEditorAuthors::ShowRow(int row) {
  Ui::TForm2& ui = host_.Form();
  TFB2AuthorName* author = AuthorAt(row);
  // NewGridRow is updated even when the row has no author, so later handlers refer to this row.
  NewGridRow = row;
  if (!author) return;
  ui.lblCurAuthorName->setText(
      GetNameIndexFromAu(NameOf(*author, true)).replace(QLatin1Char(';'), QStringLiteral("; ")));
  const int code = author->CheckErrorCode();
  // This depends on the order of the codes. For any code outside cecAuthorFound..cecAuthorChanged,
  // a stored proposal in authname that has at least one non-empty part is shown instead of the
  // author's current values.
  const bool proposal = !(code >= cecAuthorFound && code <= cecAuthorChanged) && HasAnyPart(author->authname);
  FillEdits(proposal ? author->authname : NameOf(*author, false));
  host_.SetAuthorStatus(CheckCodeText(code));
  SetTextColor(ui.lblCurAuthorName,
               ToQColor(code == cecNone || IsSettledCheckCode(code) ? MySettings.ColorMain : MySettings.ColorError));
  // The lookup uses the uppercased name index of the trimmed edits, not of the author's stored
  // values.
  LocateInReference(GetNameIndexFromAu(EditedName()).toUpper());
  // The similar-author list is loaded only when the setting asks for it and a reference is
  // attached.
  if (MySettings.DoShowSimilarAuthors && host_.Reference()) {
    const TAuthorName n = EditedName();
    QStringList similar;
    host_.Reference()->LoadSimilarList(n.LName, n.FName, n.MName, n.Nickname, n.Email, n.Homepage, n.Id, false,
                                       similar);
    similar.sort();
    ui.cobSimilar->clear();
    ui.cobSimilar->addItems(similar);
    if (!similar.isEmpty()) ui.cobSimilar->setCurrentIndex(0);
  }
}

// The edits are set under InStart, so EditsChanged does nothing for each single edit; it then runs
// once on the finished set.
void TEditorAuthors::FillEdits(const TAuthorName& name) {
  const bool wasInStart = host_.InStart();
  host_.SetInStart(true);
  for (size_t i = 0; i < kParts.size(); ++i) edits_[i]->setText(name.*kParts[i].Name);
  host_.SetInStart(wasInStart);
  EditsChanged();
}

QString TEditorAuthors::EditText(int part) const { return edits_[size_t(part)]->text(); }

TAuthorName TEditorAuthors::EditedName() const {
  TAuthorName n;
  for (size_t i = 0; i < kParts.size(); ++i) n.*kParts[i].Name = edits_[i]->text().trimmed();
  return n;
}

// Tries language "0" first, then the book's language. If neither lookup finds the name, the table
// stands where the lookup stopped. It then steps back one record and stays there only if that
// record shares at least as long a beginning with the name; otherwise it returns to the stopped
// record. Example: searching "ABD" and stopped at "ABE" (2 characters in common), a prior "ABC"
// (2) is kept, while a prior "AX" (1) moves back to "ABE".
void TEditorAuthors::LocateInReference(const QString& nameindex) {
  TDataModule1* dm = host_.Reference();
  if (!dm || nameindex == kEmptyIndex) return;
  const QString lang = host_.State().fb2Data.Language.NewValue();
  try {
    if (dm->LocateAuthor(nameindex, QStringLiteral("0")) < 0 && dm->LocateAuthor(nameindex, lang) < 0) {
      // Not found: the entry before the one the lookup stopped at, when it shares at
      // least as long a beginning with the name.
      const auto common = [&](const QString& s) {
        int n = 0;
        while (n < s.size() && n < nameindex.size() && s[n] == nameindex[n]) ++n;
        return n;
      };
      TFbDataSet& t = dm->tblAuthors;
      const int here = common(t.AsString(QStringLiteral("NAMEINDEX")));
      const int recNo = t.RecNo();
      t.Prior();
      // Stepping back from the first record sets Bof, which also returns to the stopped record.
      if (t.Bof() || common(t.AsString(QStringLiteral("NAMEINDEX"))) < here) t.MoveTo(recNo);
    }
  } catch (const TDatabaseError&) {
    // The lookup control then shows where the table stands.
  }
  host_.Form().ComboAuthors->ComboRefresh();
}

// E-mail, home page and id are left out of rules only while name checking is on.
bool TEditorAuthors::ReducedMailAndPage() const { return MySettings.DoCheckName && MySettings.DoIgnoreAuthEMailHPage; }
bool TEditorAuthors::ReducedId() const { return MySettings.DoCheckName && MySettings.AuthorIdMode != 0; }

// Rebuilds the warnings and tooltips of the shown author, then enables one radio pair. The "set"
// pair is enabled when the edits equal the author's current values, and the "replace" pair
// otherwise; a checked choice carries over to the matching button of the other pair.
void TEditorAuthors::EditsChanged() {
  TEditorState& state = host_.State();
  if (host_.InStart() || !state.BeforeCloseDlg) return;
  // A NewGridRow past the end, left over from an earlier list, falls back to row 0.
  const int row = NewGridRow < RowCount() ? NewGridRow : 0;
  TFB2AuthorName* author = AuthorAt(row);
  if (!author) return;
  Ui::TForm2& ui = host_.Form();
  const TMySettings& s = MySettings;
  author->Warnings.clear();
  // Settled authors get no new warnings; only the four name parts are checked.
  if (!IsSettledCheckCode(author->CheckErrorCode())) {
    for (int i = 0; i < 4; ++i) {
      const QString text = EditText(i);
      const QString element = QString::fromLatin1(kParts[size_t(i)].Element);
      if (s.DoCheckLatCyr && HasMixedAlphabetWord(text))
        author->AddWarning(CheckCodeText(cecMixedAlphabetWord) + QStringLiteral(".") + element + QStringLiteral(": ") +
                           MarkCyrillicRuns(text));
      if (s.SpellCheckCaseMode != 0 && host_.Reference() && !text.isEmpty()) {
        QString answer;
        bool suggested = false;
        if (!host_.Reference()->SpellCheck(text, state.fb2Data.Language.NewValue(), 3, answer, suggested))
          author->AddWarning(QStringLiteral("Ожидается по регистру ") + element + QStringLiteral(": ") + answer);
      }
    }
  }
  // With no warnings, the tooltip shows the non-empty last, first and middle names joined by
  // spaces, or the nickname when all three are empty.
  QString hint = author->GetWarningStr();
  if (hint.isEmpty()) {
    QStringList name;
    for (int i = 0; i < 3; ++i)
      if (!EditText(i).trimmed().isEmpty()) name << EditText(i).trimmed();
    hint = MarkCyrillicRuns(name.isEmpty() ? EditText(3).trimmed() : name.join(QLatin1Char(' ')));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{ui.edtLastName, ui.edtFirstName, ui.edtMiddleName, ui.edtNickName,
                                                    ui.lblLastName, ui.lblFirstName, ui.lblMiddleName, ui.lblNickName})
    w->setToolTip(hint);

  bool same = true;
  for (size_t i = 0; i < kParts.size(); ++i)
    if (edits_[i]->text() != (author->*kParts[i].Tag).NewValue()) same = false;
  if (same) {
    ui.rbSetAlways->setEnabled(true);
    ui.rbSetOnce->setEnabled(true);
    if (ui.rbRepAlways->isChecked()) ui.rbSetAlways->setChecked(true);
    if (ui.rbRepOnce->isChecked()) ui.rbSetOnce->setChecked(true);
    // An author with neither a name nor a nickname can only be kept for this book, never stored as
    // a rule.
    if (author->GetNameStrWithNick(false).isEmpty()) {
      ui.rbSetOnce->setChecked(true);
      ui.rbSetAlways->setEnabled(false);
    }
    ui.rbRepAlways->setEnabled(false);
    ui.rbRepOnce->setEnabled(false);
  } else {
    ui.rbRepAlways->setEnabled(true);
    ui.rbRepOnce->setEnabled(true);
    if (ui.rbSetAlways->isChecked()) ui.rbRepAlways->setChecked(true);
    if (ui.rbSetOnce->isChecked()) ui.rbRepOnce->setChecked(true);
    bool namesEmpty = true;
    for (int i = 0; i < 4; ++i)
      if (!EditText(i).isEmpty()) namesEmpty = false;
    // If the author has no name, or all four name edits are empty, only a one-time replacement is
    // allowed.
    if (author->GetNameStrWithNick(false).isEmpty() || namesEmpty) {
      ui.rbRepOnce->setChecked(true);
      ui.rbRepAlways->setEnabled(false);
    }
    ui.rbSetAlways->setEnabled(false);
    ui.rbSetOnce->setEnabled(false);
  }
}

// ---------------------------------------------------------------------------------------
// The decision

void TEditorAuthors::btnNameWorkClick() {
  // Acts on the checked radio button. Set-always stores a keep rule and marks the author found.
  // Replace-always stores a replace rule and then splits the edits. Set-once marks the author
  // kept. The remaining case changes this book only. Any "always" choice needs the reference, and
  // a rule for the current language also needs a settled language that fits the LANG column.
  Ui::TForm2& ui = host_.Form();
  TEditorState& state = host_.State();
  const int row = NewGridRow;
  TFB2AuthorName* author = AuthorAt(row);
  if (!author) return;
  const bool always = ui.rbSetAlways->isChecked() || ui.rbRepAlways->isChecked();
  const bool forLang = ui.cbxAuthorForCurLang->isChecked();
  const QString bookLang = state.fb2Data.Language.NewValue();
  TDataModule1* dm = host_.Reference();
  if (always && !dm) {
    host_.Message(QStringLiteral("Справочник не подключен: решение \"всегда\" не может быть сохранено"));
    return;
  }
  if (forLang && always) {
    if (state.fb2Data.Language.CheckErrorCode() != cecAuthorFound) {
      host_.Message(QStringLiteral("Не принято решение по языку"));
      return;
    }
    const int width = dm->ColumnWidth(QStringLiteral("AUTHORS"), QStringLiteral("LANG"));
    // A column width of zero or less skips the length check.
    if (width > 0 && bookLang.size() > width) {
      host_.Message(QStringLiteral("Длина обозначения языка больше допустимой (") + QString::number(width) +
                    QStringLiteral(")!"));
      return;
    }
  }
  // These guards restore the cursor and reattach the lookup control on every way out, including
  // the empty-key return and the catch.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  AttachReference(false);
  const auto reattach = qScopeGuard([this] { AttachReference(true); });

  TAuthorName current;
  // The rule key comes from the author's current values, not the edits, with e-mail, home page and
  // id left out as the Reduced settings say.
  for (const TPartDef& p : kParts) current.*p.Name = (author->*p.Tag).NewValue().trimmed();
  if (ReducedMailAndPage()) current.Homepage = current.Email = QString();
  if (ReducedId()) current.Id = QString();
  const QString key = GetNameIndexFromAu(current).toUpper();
  // An empty key is always stored under language "0", never under a particular language.
  const QString lang = key != kEmptyIndex && forLang ? bookLang : QStringLiteral("0");
  const TAuthorRuleParts parts{!ReducedMailAndPage(), !ReducedId()};

  try {
    if (ui.rbSetAlways->isChecked()) {
      // Returns before SelectNextUnsettled, so the selection stays on this author.
      if (key == kEmptyIndex) return;
      StoreAuthorRule(*dm, key, lang, false, current, parts);
      author->SetCheckErrorCode(cecAuthorFound);
      author->withlang = forLang;
      EditsChanged();
    } else if (ui.rbRepAlways->isChecked()) {
      StoreAuthorRule(*dm, key, lang, true, EditedName(), parts);
      SplitAndApply(cecAuthorReplaced, true);
    } else if (ui.rbSetOnce->isChecked()) {
      author->SetCheckErrorCode(cecAuthorKept);
      author->withlang = forLang;
      EditsChanged();
    } else {
      SplitAndApply(cecAuthorChanged, false);
    }
  } catch (const TDatabaseError& e) {
    host_.Message(QStringLiteral("Решение по автору не сохранено в справочнике.\n") + DatabaseErrorText(e));
    return;
  }
  // Moves on to the first unsettled author after this one.
  SelectNextUnsettled(row + 1);
  host_.RefreshWarnings();
}

// Splits the edits into authors by calling GetAuthorFromMulti with n = 1, 2, … until it returns
// false. Part 1 overwrites the current author, and each later part becomes a new author placed
// behind it. Every resulting author gets the code, the language flag and its name as authname. In
// always mode, each one also gets its own keep rule.
void TEditorAuthors::SplitAndApply(int code, bool alwaysMode) {
  Ui::TForm2& ui = host_.Form();
  TEditorState& state = host_.State();
  TAuthorList& authors = state.fb2Data.BookAuthors;
  const int row = NewGridRow;
  TFB2AuthorName* author = AuthorAt(row);
  const bool forLang = ui.cbxAuthorForCurLang->isChecked();
  const QString lang = forLang ? state.fb2Data.Language.NewValue() : QStringLiteral("0");
  TDataModule1* dm = host_.Reference();
  for (int n = 1;; ++n) {
    TAuthorName an;
    // The arguments follow kParts indices: first name, middle name, last name, nickname, home
    // page, e-mail, id.
    if (!TFB2FileData::GetAuthorFromMulti(n, EditText(1), EditText(2), EditText(0), EditText(3), EditText(5),
                                          EditText(4), EditText(6), an))
      break;
    TFB2AuthorName* target = author;
    if (n == 1) {
      host_.LogLine(QStringLiteral("Изменен автор с ") + GetNameIndexFromAu(NameOf(*author, false)) +
                    QStringLiteral(" на ") + GetNameIndexFromAu(an));
      Take(author->LName, an.LName);
      Take(author->FName, an.FName);
      Take(author->MName, an.MName);
      Take(author->Nickname, an.Nickname);
      // In always mode with the reduced settings on, the book keeps its current e-mail, home page
      // and id.
      if (!alwaysMode || !ReducedMailAndPage()) {
        Take(author->Homepage, an.Homepage);
        Take(author->Email, an.Email);
      }
      if (!alwaysMode || !ReducedId()) Take(author->Id, an.Id);
    } else {
      target = state.fb2Data.AddBookAuthor(an.FName, an.LName, an.MName, an.Nickname, an.Homepage, an.Email, an.Id);
      // The new author goes right behind the previous one.
      const auto from = authors.end() - 1;
      const auto to = authors.begin() + std::min<qsizetype>(row + n - 1, qsizetype(authors.size()) - 1);
      std::rotate(to, from, authors.end());
      state.fb2Data.AuthorModified = true;
      host_.LogLine(QStringLiteral("Добавлен автор ") + target->GetNameStrFull(false));
    }
    target->SetCheckErrorCode(code);
    target->withlang = forLang;
    target->authname = an;
    if (alwaysMode && dm) {
      TAuthorName own = an;
      if (ReducedMailAndPage()) own.Homepage = own.Email = QString();
      if (ReducedId()) own.Id = QString();
      StoreAuthorRule(*dm, GetNameIndexFromAu(own).toUpper(), lang, false, own, {!ReducedMailAndPage(), !ReducedId()});
    }
  }
  AfterListChange();
  // The checks run again, and the codes given here stay.
  host_.RecheckNodes();
  const bool wasInStart = host_.InStart();
  host_.SetInStart(true);
  // Reloading the grid selects the changed row again.
  state.AuthorIndex = row;
  LoadAuthors();
  host_.SetInStart(wasInStart);
  if (!alwaysMode) EditsChanged();
  host_.DataChanged(true);
}

// Picks the first unsettled author at or after from, or the last row if none is found.
void TEditorAuthors::SelectNextUnsettled(int from) {
  const int rows = RowCount();
  int target = rows - 1;
  for (int r = from; r < rows; ++r)
    if (TFB2AuthorName* a = AuthorAt(r); a && !IsSettledCheckCode(a->CheckErrorCode())) {
      target = r;
      break;
    }
  // target is -1 only when the grid has no rows.
  if (target < 0) return;
  // Selecting the current row again fires no currentCellChanged, so the row is shown directly.
  if (target == host_.Form().AuthGrid->currentRow()) AuthGridSelectCell(target);
  else SelectRow(target);
  // The repaint makes the delegate's colors follow the new codes.
  host_.Form().AuthGrid->viewport()->update();
}

// Updates only the row texts; rows are neither added nor removed here.
void TEditorAuthors::AfterListChange() {
  // Row texts follow the authors' names.
  for (int r = 0; r < RowCount(); ++r)
    if (TFB2AuthorName* a = AuthorAt(r)) host_.Form().AuthGrid->item(r, 0)->setText(RowText(*a));
}

// ---------------------------------------------------------------------------------------
// Adding, deleting, moving

void TEditorAuthors::btnAuthorAddClick() {
  TEditorState& state = host_.State();
  // AddBookAuthor takes first name, last name, middle name, nickname, home page, e-mail and id, so
  // the edit indices are reordered to match. The new author is added last.
  TFB2AuthorName* a = state.fb2Data.AddBookAuthor(EditText(1), EditText(0), EditText(2), EditText(3), EditText(5),
                                                  EditText(4), EditText(6));
  // A new author with an empty full name is marked cecAuthorEmpty straight away.
  if (a->GetNameStrFull(false).isEmpty()) a->SetCheckErrorCode(cecAuthorEmpty);
  state.AuthorIndex = int(state.fb2Data.BookAuthors.size()) - 1;
  const bool wasInStart = host_.InStart();
  host_.SetInStart(true);
  LoadAuthors();
  host_.SetInStart(wasInStart);
  host_.LogLine(QStringLiteral("Добавлен автор ") + RowText(*a));
  host_.Form().btnNameWork->setEnabled(true);
  ShowRow(state.AuthorIndex);
  host_.RefreshWarnings();
  host_.DataChanged(true);
}

void TEditorAuthors::btnAuthorDelClick() {
  TEditorState& state = host_.State();
  // Deleting goes by the pointer stored in the row, not by the row index, so the right entry of
  // the list is removed.
  const int row = host_.Form().AuthGrid->currentRow();
  TFB2AuthorName* a = AuthorAt(row);
  if (!a) return;
  const QString text = host_.Form().AuthGrid->item(row, 0)->text();
  TAuthorList& list = state.fb2Data.BookAuthors;
  const auto it = std::find_if(list.begin(), list.end(), [a](const auto& p) { return p.get() == a; });
  if (it == list.end()) return;
  state.fb2Data.DeleteAuthor(list, it - list.begin());
  host_.LogLine(QStringLiteral("Удален автор ") + text);
  // The selection stays at the same position, capped at the new last row; for example, deleting
  // row 2 of three authors selects row 1.
  state.AuthorIndex = std::min(row, int(list.size()) - 1);
  const bool wasInStart = host_.InStart();
  host_.SetInStart(true);
  LoadAuthors();
  host_.SetInStart(wasInStart);
  if (!list.empty()) {
    SelectNextUnsettled(std::min(row, int(list.size()) - 1));
  } else {
    host_.Form().btnNameWork->setEnabled(false);
    host_.SetAuthorStatus(QString());
  }
  host_.RefreshWarnings();
  host_.DataChanged(true);
}

void TEditorAuthors::MoveAuthor(int delta) {
  TEditorState& state = host_.State();
  TAuthorList& list = state.fb2Data.BookAuthors;
  const int row = host_.Form().AuthGrid->currentRow();
  const int to = row + delta;
  // Does nothing at either end of the list or with fewer than two authors.
  if (list.size() < 2 || row < 0 || to < 0 || to >= int(list.size())) return;
  std::swap(list[size_t(row)], list[size_t(to)]);
  state.fb2Data.AuthorModified = true;
  state.AuthorIndex = to;
  const bool wasInStart = host_.InStart();
  host_.SetInStart(true);
  LoadAuthors();
  host_.SetInStart(wasInStart);
  host_.DataChanged(true);
}

void TEditorAuthors::btnSetOrigNameClick() {
  TFB2AuthorName* a = AuthorAt(NewGridRow);
  if (!a) return;
  TAuthorName n = NameOf(*a, true);
  // With AuthorIdMode 2, the id read from the file is not restored.
  if (MySettings.DoCheckName && MySettings.AuthorIdMode == 2) n.Id.clear();
  FillEdits(n);
}

// Copies the target name parts (the TARG* columns) of the current reference record into the edits.
void TEditorAuthors::NameUp() {
  TDataModule1* dm = host_.Reference();
  if (!dm || dm->tblAuthors.IsEmpty()) return;
  const TFbDataSet& t = dm->tblAuthors;
  TAuthorName n;
  n.FName = t.AsString(QStringLiteral("TARGFNAME"));
  n.MName = t.AsString(QStringLiteral("TARGMNAME"));
  n.LName = t.AsString(QStringLiteral("TARGLNAME"));
  n.Nickname = t.AsString(QStringLiteral("TARGNNAME"));
  n.Homepage = t.AsString(QStringLiteral("TARGHPAGE"));
  n.Email = t.AsString(QStringLiteral("TARGEMAIL"));
  n.Id = t.AsString(QStringLiteral("TARGID"));
  FillEdits(n);
}

void TEditorAuthors::NameUpSimilar() {
  const QString text = host_.Form().cobSimilar->currentText();
  if (text.isEmpty()) return;
  // The chosen similar entry is a name index that NameIndex2Author turns back into name parts.
  FillEdits(NameIndex2Author(text));
}

void TEditorAuthors::btnAuthorDlgClick() {
  TDataModule1* dm = host_.Reference();
  if (!dm) return;
  AttachReference(false);
  {
    // The dialog lives in its own scope, so it is destroyed before the lookup control is
    // reattached.
    TFrmAuthorDlg dialog(*dm, host_.Form().AuthGrid->window());
    if (dialog.ShowDlg(true)) NameUp();
  }
  AttachReference(true);
  host_.Form().ComboAuthors->ComboRefresh();
}

// ---------------------------------------------------------------------------------------
// Checks

bool TEditorAuthors::CheckAuthorsWork() {
  // With name checking off, every author passes. With it on, every row needs an author with a
  // settled code, though an unchecked author (cecNone) passes unless mode index 2 or 3 is chosen.
  // The first row that fails is selected.
  if (!MySettings.DoCheckName) return true;
  const int mode = host_.Form().cmbCurMode->currentIndex();
  for (int r = 0; r < RowCount(); ++r) {
    TFB2AuthorName* a = AuthorAt(r);
    if (!a) {
      SelectRow(r);
      host_.Message(QStringLiteral("Пустой автор!"));
      return false;
    }
    const int code = a->CheckErrorCode();
    if (IsSettledCheckCode(code) || (code == cecNone && mode != 2 && mode != 3)) continue;
    SelectRow(r);
    host_.Message(QStringLiteral("Не принято решение по автору!"));
    return false;
  }
  return true;
}

// Returns the comma-separated reference ids of the book's authors, trying the book's language
// first and then "0"; authors not found are left out. Unlike the Reduced methods, the e-mail, home
// page and id are dropped here whatever DoCheckName says.
QString TEditorAuthors::GetCurAuthorsIDs() {
  TDataModule1* dm = host_.Reference();
  if (!dm) return {};
  const QString lang = host_.State().fb2Data.Language.NewValue();
  QStringList ids;
  for (const auto& a : host_.State().fb2Data.BookAuthors) {
    TAuthorName n;
    for (const TPartDef& p : kParts) n.*p.Name = (a.get()->*p.Tag).NewValue().trimmed();
    if (MySettings.DoIgnoreAuthEMailHPage) n.Homepage = n.Email = QString();
    if (MySettings.AuthorIdMode != 0) n.Id = QString();
    const QString key = GetNameIndexFromAu(n).toUpper();
    int id = dm->LocateAuthor(key, lang);
    if (id < 0) id = dm->LocateAuthor(key, QStringLiteral("0"));
    if (id >= 0) ids << QString::number(id);
  }
  return ids.join(QLatin1Char(','));
}

}  // namespace shelvix
