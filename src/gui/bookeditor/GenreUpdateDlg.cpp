/*
 * Runs the genre decision dialog. Eleven radio buttons sit in a button group, and each one's
 * action code (0 to 10) is its position in the constructor's list. "Принять" checks the chosen
 * code against the shown genre, the replacement text, InitialValue, the reference database and,
 * for author-specific rules, the GENRES table. Each refusal shows a warning, stores its text in
 * lastMessage_ and leaves the dialog open; only a passing check calls accept. The editor supplies
 * the genre, the known genres, InitialValue and CheckAuthors before the user can press "Принять".
 */
#include "bookeditor/GenreUpdateDlg.h"

#include "db/DatabaseError.h"
#include "db/FbQuery.h"
#include "refdb/DataModule.h"
#include "refdialogs/GenresDlg.h"
#include "ui_GenreUpdateDlg.h"

#include <QButtonGroup>
#include <QMessageBox>

namespace shelvix {

TFrmGenreUpdate::TFrmGenreUpdate(TDataModule1& dm, QWidget* parent)
    : QDialog(parent), ui(new Ui::TFrmGenreUpdate), dm_(dm) {
  ui->setupUi(this);
  // As high as the fields need: room to spare goes below the choices, not between the rows.
  resize(width(), sizeHint().height());
  group_ = new QButtonGroup(this);
  const QList<QRadioButton*> buttons{ui->rbSetAlways,      ui->rbSetCurAuthors,     ui->rbRepAlways,
                                     ui->rbRepCurAuthors,  ui->rbSetOnce,           ui->rbRepOnce,
                                     ui->rbReturnOriginal, ui->rbAddAlways,         ui->rbAddCurAuthors,
                                     ui->rbAddOnce,        ui->rbRepStandCurSession};
  // Codes follow list order: 0 rbSetAlways, 1 rbSetCurAuthors, 2 rbRepAlways, 3 rbRepCurAuthors, 4
  // rbSetOnce, 5 rbRepOnce, 6 rbReturnOriginal, 7 rbAddAlways, 8 rbAddCurAuthors, 9 rbAddOnce, 10
  // rbRepStandCurSession. Reordering this list changes every code that btnOkClick tests.
  for (int code = 0; code < buttons.size(); ++code) group_->addButton(buttons[code], code);
  connect(ui->btnOk, &QPushButton::clicked, this, &TFrmGenreUpdate::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnGenres, &QToolButton::clicked, this, [this] {
    // Without a database connection the genres reference dialog is not opened at all.
    if (!dm_.Connected()) return;
    TFrmGenresDlg(dm_, this).ShowDlg(false);
  });
}

TFrmGenreUpdate::~TFrmGenreUpdate() = default;

void TFrmGenreUpdate::SetGenre(const QString& genre, const QString& match) {
  genre_ = genre;
  ui->lblGenre->setText(genre);
  ui->edtGenreMatch->setText(match);
}

QString TFrmGenreUpdate::Match() const { return ui->edtGenreMatch->text().trimmed(); }

void TFrmGenreUpdate::SetKnownGenres(const QStringList& genres) {
  ui->cobGenges->clear();
  ui->cobGenges->addItems(genres);
  ui->cobGenges->setCurrentIndex(-1);
}

// QButtonGroup::checkedId returns -1 while no button is checked.
int TFrmGenreUpdate::GetUpgateMode() const { return group_->checkedId(); }

void TFrmGenreUpdate::SetUpgateMode(int code) {
  // A code with no button leaves the current choice as it was.
  if (QAbstractButton* b = group_->button(code)) b->setChecked(true);
}

QString TFrmGenreUpdate::ReplaceWith() const { return ui->cobGenges->currentText().trimmed(); }

bool TFrmGenreUpdate::Refuse(const QString& message) {
  lastMessage_ = message;
  QMessageBox::warning(this, windowTitle(), message);
  return false;
}

void TFrmGenreUpdate::btnOkClick() {
  const int code = GetUpgateMode();
  lastMessage_.clear();
  // Codes 2, 3 and 7 refuse a blank genre; a shown genre of only spaces counts as blank.
  if ((code == 2 || code == 3 || code == 7) && genre_.trimmed().isEmpty()) {
    Refuse(QStringLiteral("Нельзя автоматически заменять пустое наименование!"));
    return;
  }
  // Codes 4, 5, 6, 9 and 10 work without the genres table. Every other code, including -1, needs a
  // live connection and an active tblGenres.
  const bool needsTable = !(code == 4 || code == 5 || code == 6 || code == 9 || code == 10);
  if (needsTable && !(dm_.Connected() && dm_.tblGenres.Active())) {
    Refuse(QStringLiteral("Автоматическая обработка выключена!"));
    return;
  }
  // Only codes 0, 1, 4 and 6 may go without a replacement text.
  if (ReplaceWith().isEmpty() && !(code == 0 || code == 1 || code == 4 || code == 6)) {
    Refuse(QStringLiteral("Пустое наименование!"));
    return;
  }
  // Code 6 gives back InitialValue, so a blank initial value is refused.
  if (code == 6 && InitialValue.trimmed().isEmpty()) {
    Refuse(QStringLiteral("Не могу вернуть пустое имя!"));
    return;
  }
  // Codes 1, 3 and 8 first run the editor's author check when one is set; a false result returns
  // without a message here and the dialog stays open. The query then looks for a GENRES row whose
  // NAMEINDEX equals the genre regardless of case. Such a row is an existing rule for all authors,
  // so the author-specific choice is refused.
  if (code == 1 || code == 3 || code == 8) {
    if (CheckAuthors && !CheckAuthors()) return;
    bool exists = false;
    try {
      TFbQuery q(dm_.pFIBDatabase1);
      q.SetSql(QStringLiteral(
          "select first 1 NAMEINDEX from GENRES where upper(NAMEINDEX) = upper(cast(:G as varchar(8191)))"));
      q.SetParam(QStringLiteral("G"), genre_.toLower());
      q.ExecQuery();
      exists = !q.Eof();
      q.Close();
    } catch (const TDatabaseError& e) {
      Refuse(e.EngineText());
      return;
    }
    if (exists) {
      Refuse(QStringLiteral("В таблице существует запись для всех авторов"));
      return;
    }
  }
  accept();
}

}  // namespace shelvix
