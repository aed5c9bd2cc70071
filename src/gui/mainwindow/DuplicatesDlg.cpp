/*
 * Shows the duplicate report of the book index in a modal dialog. Refresh builds a TBookIndex on
 * the shared connection and runs FindDuplicates for the folder in the edit. It hands the report to
 * model_, which feeds the tree, and puts the corrections into the list under the splitter. The
 * current tree row decides through UpdateButtons whether the open and show-folder buttons work;
 * Enter or a double click on a book row opens it with the configured reader or with the desktop's
 * handler. SetReader and SetFolder take effect on the first search only when called before
 * ShowDlg, because ShowDlg runs Refresh itself.
 */
#include "mainwindow/DuplicatesDlg.h"

#include "bookindex/BookIndex.h"
#include "db/DatabaseError.h"
#include "editor/ExternalPrograms.h"
#include "ui_DuplicatesDlg.h"
#include "widgets/DialogPlacement.h"
#include "widgets/ProgramIcon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QUrl>

namespace shelvix {

namespace {

// Lines the corrections list shows at least, under the groups that take the rest.
constexpr int kCorrectionLines = 3;

}  // namespace

TfrmDuplicatesDlg::TfrmDuplicatesDlg(TFbConnection& connection, const QString& iniFile, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmDuplicatesDlg>()), connection_(connection), iniFile_(iniFile) {
  ui->setupUi(this);
  setWindowIcon(ProgramIcon());
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // The model is set before the currentChanged connection below, because setModel creates the
  // tree's selection model and there is none to connect to before it.
  ui->trvGroups->setModel(&model_);
  // The filter sees Enter before the tree does and before the dialog's default button would turn
  // it into a Refresh.
  ui->trvGroups->installEventFilter(this);
  // On resize the groups pane takes all the extra height and the corrections pane keeps its own.
  ui->splDuplicates->setStretchFactor(0, 1);
  ui->splDuplicates->setStretchFactor(1, 0);
  // Example: a font 14 pixels high gives line = 16, so the groups get 192 pixels and the
  // corrections 48 plus the label's height.
  const int line = ui->lstCorrections->fontMetrics().height() + 2;
  ui->splDuplicates->setSizes({12 * line, kCorrectionLines * line + ui->lblCorrections->sizeHint().height()});

  connect(ui->btnRefresh, &QPushButton::clicked, this, &TfrmDuplicatesDlg::Refresh);
  connect(ui->btnFolder, &QToolButton::clicked, this, &TfrmDuplicatesDlg::BrowseFolder);
  connect(ui->btnOpen, &QPushButton::clicked, this, &TfrmDuplicatesDlg::OpenCurrentBook);
  connect(ui->btnShowFolder, &QPushButton::clicked, this, &TfrmDuplicatesDlg::ShowCurrentFolder);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
  // A double click on a group row is left to the tree, which folds or unfolds it; only book rows
  // have a parent and open.
  connect(ui->trvGroups, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.parent().isValid()) OpenCurrentBook();
  });
  connect(ui->trvGroups->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfrmDuplicatesDlg::UpdateButtons);
  // SetReport resets the model and the current index becomes invalid, so the buttons go off until
  // a book is chosen again.
  connect(&model_, &QAbstractItemModel::modelReset, this, &TfrmDuplicatesDlg::UpdateButtons);
  auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(refreshKey, &QShortcut::activated, this, &TfrmDuplicatesDlg::Refresh);
  // Enter in the folder edit finds again; Enter in the tree opens (eventFilter).
  ui->btnRefresh->setDefault(true);
  // The tree is empty at this point, so both buttons start disabled.
  UpdateButtons();
}

TfrmDuplicatesDlg::~TfrmDuplicatesDlg() = default;

void TfrmDuplicatesDlg::SetReader(const QString& program, const QString& parameters) {
  // Trimming makes a program of blanks count as none, so books then open with the desktop's
  // handler.
  reader_ = program.trimmed();
  readerParameters_ = parameters.trimmed();
}

void TfrmDuplicatesDlg::SetFolder(const QString& folder) {
  // "/" stands for an unset folder and is shown as an empty edit, which searches the whole index.
  ui->edtFolder->setText(folder == QLatin1String("/") ? QString() : folder);
}

QString TfrmDuplicatesDlg::Folder() const { return ui->edtFolder->text().trimmed(); }

void TfrmDuplicatesDlg::ShowDlg() {
  // Size and splitter are restored before show() so that the window first appears with its saved
  // geometry.
  RestoreDialog(this, iniFile_, {});
  RestoreSplitters(this, iniFile_, {ui->splDuplicates});
  show();
  // Refresh runs after show() so the summary text and the wait cursor appear over a visible
  // dialog; exec() then blocks until the dialog closes.
  ui->trvGroups->setFocus();
  Refresh();
  exec();
}

void TfrmDuplicatesDlg::done(int result) {
  // A dialog that was never shown does not overwrite the stored size with its default one.
  if (isVisible()) {
    SaveDialog(this, iniFile_, {});
    SaveSplitters(this, iniFile_, {ui->splDuplicates});
  }
  QDialog::done(result);
}

bool TfrmDuplicatesDlg::Refresh() {
  const QString folder = Folder();
  // An empty folder passes and means the whole index; a path that is not a directory stops before
  // the database is touched.
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    Fail(QStringLiteral("Нет папки ") + folder);
    ui->edtFolder->setFocus();
    return false;
  }
  ui->lblSummary->setText(QStringLiteral("Поиск дубликатов…"));
  // The cursor is restored further down on both paths, since the catch takes the database error
  // before that point.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TDuplicateReport report;
  QString failure;
  try {
    // The index is opened inside the try, so a failure to open it is caught as well.
    TBookIndex index(connection_);
    report = FindDuplicates(index, folder);
  } catch (const TDatabaseError& e) {
    failure = QStringLiteral("Не удалось прочитать индекс книг в базе данных справочников.\n\nСообщение Firebird: ") +
              e.EngineText();
  }
  QApplication::restoreOverrideCursor();
  // On failure the report is still default-constructed, so the tree and the list are cleared
  // instead of keeping the previous results.
  model_.SetReport(report);
  ShowCorrections(report.Corrections);
  if (!failure.isEmpty()) {
    ui->lblSummary->setText(QStringLiteral("Индекс книг не прочитан"));
    Fail(failure, true);
    return false;
  }

  // One path can belong to several groups (same text and same id), so a set counts it once: groups
  // {a, b} and {a, b, c} report 2 groups and 3 books.
  QSet<QString> books;
  for (const TDuplicateGroup& group : report.Groups)
    for (const QString& file : group.Files) books.insert(file);
  ui->lblSummary->setText(report.Groups.isEmpty() ? QStringLiteral("Дубликатов нет")
                                                  : QStringLiteral("Групп дубликатов: %1, книг в них: %2")
                                                        .arg(report.Groups.size())
                                                        .arg(books.size()));
  ui->trvGroups->expandAll();
  ui->trvGroups->resizeColumnToContents(0);
  // This selects the first book of the first group, the child at row 0 under group row 0; if that
  // group has no books the index is invalid and nothing is selected.
  if (model_.rowCount() > 0) ui->trvGroups->setCurrentIndex(model_.index(0, 0, model_.index(0, 0)));
  return true;
}

void TfrmDuplicatesDlg::ShowCorrections(const QStringList& lines) {
  ui->lstCorrections->clear();
  ui->lstCorrections->addItems(lines);
  if (lines.isEmpty()) {
    auto* none = new QListWidgetItem(QStringLiteral("Исправлять не пришлось"), ui->lstCorrections);
    // Without flags the placeholder cannot be selected or focused, and as a list item it never
    // gives a book path.
    none->setFlags(Qt::NoItemFlags);
  }
}

QString TfrmDuplicatesDlg::CurrentBook() const {
  // Group rows return nothing for PathRole, so an empty result means a group row or no current
  // row.
  return ui->trvGroups->currentIndex().data(TDuplicatesModel::PathRole).toString();
}

void TfrmDuplicatesDlg::UpdateButtons() {
  const bool book = !CurrentBook().isEmpty();
  ui->btnOpen->setEnabled(book);
  ui->btnShowFolder->setEnabled(book);
}

bool TfrmDuplicatesDlg::OpenCurrentBook() {
  const QString book = CurrentBook();
  if (book.isEmpty()) return false;
  // A book inside an archive opens as the archive, which readers open themselves.
  const QString file = TDuplicatesModel::FileOnDisk(book);
  // For an archive member this checks the archive file, which is what gets opened.
  if (!QFileInfo(file).isFile()) {
    Fail(QStringLiteral("Нет файла ") + file + QStringLiteral("\nНажмите \"Обновить\", чтобы исправить индекс."));
    return false;
  }
  if (reader_.isEmpty()) {
    // The desktop opens the file with whatever program is registered for its type.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return true;
    Fail(QStringLiteral("Не могу открыть файл ") + file);
    return false;
  }
  if (!ProgramExists(reader_)) {
    Fail(QStringLiteral("Не найдена программа для чтения ") + reader_ +
         QStringLiteral("\n(\"Путь к программе для чтения\" на странице \"Настройки\")"));
    return false;
  }
  // The file goes in as the only argument, together with the reader's parameter string.
  if (StartProgram(reader_, {file}, readerParameters_)) return true;
  Fail(QStringLiteral("Не удалось запустить ") + reader_ + QStringLiteral(" для файла ") + file);
  return false;
}

bool TfrmDuplicatesDlg::ShowCurrentFolder() {
  const QString book = CurrentBook();
  if (book.isEmpty()) return false;
  // For a book inside an archive this gives the folder of the archive, e.g.
  // "/lib/arc.zip!/inner/a.fb2" gives "/lib".
  const QString folder = QFileInfo(TDuplicatesModel::FileOnDisk(book)).absolutePath();
  if (!QFileInfo(folder).isDir()) {
    Fail(QStringLiteral("Нет папки ") + folder);
    return false;
  }
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) return true;
  Fail(QStringLiteral("Не могу открыть папку ") + folder);
  return false;
}

void TfrmDuplicatesDlg::BrowseFolder() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Папка для поиска дубликатов"), Folder());
  if (folder.isEmpty()) return;
  // The folder is kept with a trailing '/': choosing /lib/books sets "/lib/books/".
  SetFolder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
  Refresh();
}

bool TfrmDuplicatesDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->trvGroups && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Both the main Return key and the keypad Enter are handled.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      const QModelIndex current = ui->trvGroups->currentIndex();
      if (current.parent().isValid()) OpenCurrentBook();
      else if (current.isValid()) ui->trvGroups->setExpanded(current, !ui->trvGroups->isExpanded(current));
      // Returning true consumes the key, so the tree does not handle it and the dialog's default
      // Refresh button is not pressed; on no current row the key is consumed with nothing done.
      return true;
    }
  }
  // Every other key and event goes on to the tree as usual.
  return QDialog::eventFilter(watched, event);
}

void TfrmDuplicatesDlg::Fail(const QString& text, bool error) {
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  // The button text is set explicitly, so it reads "OK" whatever translation Qt has loaded.
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.exec();
}

}  // namespace shelvix
