/*
 * Provides the text helpers of the book editor window: the language check and replacement, the
 * context menus and Ctrl+Alt case keys of the line edits, spelling-based case suggestions for the
 * title and series names, and the external reader, editor and compare programs. The constructor
 * wires every widget to these handlers, and each handler reads and writes the shared TEditorState
 * through the host. After a change, the host is asked to recheck, redraw and mark the data
 * changed. For edits made outside the window, the book is saved to a copy in the temporary folder,
 * the program is run on it, and a changed copy is handed to the state's take-back callback before
 * the dialog is refilled.
 */
#include "bookeditor/EditorTextAids.h"

#include "base/FileOps.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "bookeditor/EditorAuthors.h"
#include "bookeditor/EditorColors.h"
#include "bookeditor/EditorHost.h"
#include "bookeditor/EditorSeries.h"
#include "db/DatabaseError.h"
#include "editor/EditorState.h"
#include "editor/ExternalPrograms.h"
#include "model/BookIdentifiers.h"
#include "model/CheckCodes.h"
#include "model/FB2Series.h"
#include "refdb/DataModule.h"
#include "text/CharClasses.h"
#include "text/TextWords.h"
#include "ui_NameDlg.h"
#include "xml/XmlSave.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QTreeWidget>
#include <memory>

namespace shelvix {

namespace {

// One word of a text, with Start as its character index in that text.
struct TWord {
  int Start = 0;
  QString Text;
};

// Splits text into maximal runs of non-delimiter characters, so "a, b" gives {0,"a"} and {3,"b"};
// leading, trailing and repeated delimiters make no empty words.
QList<TWord> Words(const QString& text) {
  QList<TWord> words;
  for (int i = 0; i < text.size();) {
    if (IsDelimiterChar(text[i])) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < text.size() && !IsDelimiterChar(text[i])) ++i;
    words.append({start, text.mid(start, i - start)});
  }
  return words;
}

// The first non-empty entry of the language's Name list, or an empty string when every entry is
// empty.
QString CodeOf(const TLanguage& language) {
  for (const QString& code : language.Name)
    if (!code.isEmpty()) return code;
  return QString();
}

// The label used both as the combo box text and as the sort key, so the list is ordered as the
// user reads it.
QString LanguageText(const TLanguage& language) {
  return language.NameRu + QStringLiteral(" (") + CodeOf(language) + QStringLiteral(")");
}

// Applies f to the selection, or to the whole text when nothing is selected.
void ApplyToSelection(QLineEdit* edit, const std::function<QString(const QString&)>& f) {
  // The changed text replaces the selection through insert and is then selected again, so a second
  // case command works on the same span; insert keeps the change in the field's undo history,
  // which setText would clear.
  if (edit->hasSelectedText()) {
    const int start = edit->selectionStart();
    const QString changed = f(edit->selectedText());
    edit->insert(changed);
    edit->setSelection(start, int(changed.size()));
  } else {
    const QString changed = f(edit->text());
    // With no selection the whole text is selected and overwritten, again through insert so Undo
    // still works.
    edit->selectAll();
    edit->insert(changed);
  }
}

// Logged just before a changed external copy is handed back to the state.
const QString kChangedCopy = QStringLiteral("Файл изменился. Перечитываем");

}  // namespace

// Words are paired by position, and a word differs when the suggestion has no word at that index
// or a different one. The search starts at the word holding pos, goes back for the nearest
// differing word, and goes forward from the next word. For example, with "the Big dog", "the big
// dog" and pos 9, pos is in "dog" (index 2), the backward search finds "Big" at index 1 and
// nothing is found forward, so "Big" is returned.
QString DifferingWord(const QString& text, const QString& suggestion, int pos) {
  const QList<TWord> a = Words(text);
  const QList<TWord> b = Words(suggestion);
  // Returning early also keeps the clamp below off an empty text, whose upper bound would be -1.
  if (a.isEmpty()) return QString();
  pos = std::clamp(pos, 0, int(text.size()) - 1);
  int at = 0;
  // Takes the last word starting at or before pos, so a pos on a delimiter belongs to the word
  // before it.
  for (int i = 0; i < a.size(); ++i)
    if (a[i].Start <= pos) at = i;
  const auto differs = [&](int i) { return i >= b.size() || a[i].Text != b[i].Text; };
  int back = -1, forward = -1;
  for (int i = at; i >= 0 && back < 0; --i)
    if (differs(i)) back = i;
  for (int i = at + 1; i < a.size() && forward < 0; ++i)
    if (differs(i)) forward = i;
  // When both sides differ, the nearer one by character distance wins; on a tie the strict
  // comparison picks the forward word.
  if (back >= 0 && forward >= 0) return (pos - a[back].Start < a[forward].Start - pos ? a[back] : a[forward]).Text;
  if (back >= 0) return a[back].Text;
  if (forward >= 0) return a[forward].Text;
  return QString();
}

TEditorTextAids::TEditorTextAids(TEditorHost& host, QWidget* window) : host_(host), window_(window) {
  Ui::TForm2& ui = host_.Form();
  TEditorState& state = host_.State();
  // The language choice: every language the detector knows, sorted.
  QList<const TLanguage*> languages;
  // Each combo item stores the TLanguage address as its data. LoadLang finds the item by the
  // address in LangAutoDetect, and btnLangReplaceClick turns the data back into the pointer.
  for (qsizetype i = 0; i < state.LD.LanguageCount(); ++i) languages << state.LD.Languages(i);
  std::sort(languages.begin(), languages.end(),
            [](const TLanguage* x, const TLanguage* y) { return LanguageText(*x) < LanguageText(*y); });
  for (const TLanguage* language : languages)
    ui.cbxLang->addItem(LanguageText(*language), QVariant::fromValue(reinterpret_cast<quintptr>(language)));
  connect(ui.btnLangReplace, &QToolButton::clicked, this, &TEditorTextAids::btnLangReplaceClick);
  connect(ui.btnLangSkip, &QToolButton::clicked, this, &TEditorTextAids::btnLangSkipClick);

  for (QLineEdit* edit : {ui.edtBookTitle, ui.edtVersion, ui.edtISBN, ui.edtNewFN, ui.edtLastName, ui.edtFirstName,
                          ui.edtMiddleName, ui.edtNickName, ui.edtEMail, ui.edtHPage, ui.edtID}) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    // A new menu is built on every request so that its enabled states and suggestions match the
    // field at that moment; the unique_ptr deletes it once exec returns.
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& pos) {
      std::unique_ptr<QMenu> menu(CreateMenu(edit));
      menu->exec(edit->mapToGlobal(pos));
    });
    // The filter gives the case keys to the field even when the menu is not open.
    edit->installEventFilter(this);
  }
  for (QTreeWidget* tree : {ui.trvSeries, ui.trvSeriesPublish}) {
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& pos) {
      std::unique_ptr<QMenu> menu(CreateSeriesMenu(tree, pos));
      // CreateSeriesMenu returns an empty menu when the node has no case suggestion, and then
      // nothing is shown.
      if (!menu->actions().isEmpty()) menu->exec(tree->viewport()->mapToGlobal(pos));
    });
  }

  connect(ui.btnViewer, &QPushButton::clicked, this, [this] {
    TEditorState& s = host_.State();
    // The reader runs without waiting, while both editors below wait so that their edits can be
    // taken back.
    OpenText(s.pthReader, s.pthParamReader, host_.Form().btnViewer, false);
  });
  connect(ui.btnEditText, &QPushButton::clicked, this, [this] {
    TEditorState& s = host_.State();
    OpenText(s.pthEditor, s.pthParamEditor, host_.Form().btnEditText, true);
  });
  connect(ui.btnEditText2, &QPushButton::clicked, this, [this] {
    TEditorState& s = host_.State();
    OpenText(s.pthEditor2, s.pthParamEditor2, host_.Form().btnEditText2, true);
  });
  connect(ui.btnCompare, &QPushButton::clicked, this, &TEditorTextAids::btnCompareClick);
}

// ---------------------------------------------------------------------------------------
// Language

void TEditorTextAids::LoadLang() {
  // Shows the book's current language code, colored by its check result, and sets the replacement
  // choice to the detected language.
  Ui::TForm2& ui = host_.Form();
  TEditorState& state = host_.State();
  const TFB2TagData& lang = state.fb2Data.Language;
  const QString code = lang.NewValue();
  const TLanguage* known = nullptr;
  // Tries each language standard in turn until one knows the code; an empty code skips the search
  // and is shown as it is.
  for (int standard = 1; standard <= LangStandardCount && !known && !code.isEmpty(); ++standard)
    known = state.LD.FindLang(standard, code);
  ui.lblLang->setText(known ? known->NameRu + QStringLiteral(" (") + code + QStringLiteral(")") : code);
  const TMySettings& s = MySettings;
  switch (lang.CheckErrorCode()) {
    case cecLangUnknown:
    case cecLangDiffers: SetTextColor(ui.lblLang, ToQColor(s.ColorError)); break;
    case cecLangNoFingerprint: SetTextColor(ui.lblLang, ToQColor(s.ColorNotFound)); break;
    case cecLangDetectedForEmpty: SetTextColor(ui.lblLang, ToQColor(s.ColorAutoCalc)); break;
    // Any other check code clears the color back to the default.
    default: SetTextColor(ui.lblLang, QColor());
  }
  // cecAuthorFound is the code that the skip and replace buttons set, and it shows no description
  // here.
  ui.lblLanngDesc->setText(lang.CheckErrorCode() == cecAuthorFound ? QString() : CheckCodeText(lang.CheckErrorCode()));
  ui.cbxLang->setCurrentIndex(
      state.LangAutoDetect ? ui.cbxLang->findData(QVariant::fromValue(reinterpret_cast<quintptr>(state.LangAutoDetect)))
                           : -1);
}

// Accepts the current language as it is: the check code is reset so the error color and
// description go away.
void TEditorTextAids::btnLangSkipClick() {
  host_.State().fb2Data.Language.SetCheckErrorCode(cecAuthorFound);
  LoadLang();
}

void TEditorTextAids::btnLangReplaceClick() {
  Ui::TForm2& ui = host_.Form();
  TEditorState& state = host_.State();
  const auto* language = reinterpret_cast<const TLanguage*>(ui.cbxLang->currentData().value<quintptr>());
  // With no item chosen, the data is invalid and turns into a null pointer, so nothing happens.
  if (!language) return;
  ui.lblNewFileName->setToolTip(QString());
  TFB2TagData& lang = state.fb2Data.Language;
  lang.SetCheckErrorCode(cecAuthorFound);
  const QString code = CodeOf(*language);
  // The value is written only when it changes, yet the rest of the sequence still runs.
  if (lang.NewValue() != code) lang.SetNewValue(code);
  host_.LogLine(QStringLiteral("Изменен язык с ") + lang.OldValue() + QStringLiteral(" на ") + code);
  // The language is part of later checks, so the nodes are checked again first, and the check code
  // is then set once more so that LoadLang shows it cleared whatever the recheck left.
  host_.RecheckNodes();
  lang.SetCheckErrorCode(cecAuthorFound);
  LoadLang();
  // The author grid, title and series views are refreshed because their displayed state can depend
  // on the language.
  host_.AuthorArea().SelectRow(ui.AuthGrid->currentRow());
  ui.AuthGrid->viewport()->update();
  host_.TitleChanged();
  host_.ReloadSeries(nullptr);
  host_.DataChanged(true);
}

// ---------------------------------------------------------------------------------------
// Text menus

bool TEditorTextAids::CaseSuggestion(const QString& text, QString& suggestion) {
  // Gives a case suggestion for text in the book's language. It returns false when there is no
  // reference database or when the case mode setting is 0.
  TDataModule1* dm = host_.Reference();
  if (!dm || MySettings.SpellCheckCaseMode == 0) return false;
  bool suggested = false;
  QString answer;
  // A true result from SpellCheck means no suggestion is offered.
  if (dm->SpellCheck(text, host_.State().fb2Data.Language.NewValue(), MySettings.SpellCheckCaseMode, answer, suggested))
    return false;
  // A suggestion counts only when SpellCheck both flagged it and returned a non-empty answer.
  if (!suggested || answer.isEmpty()) return false;
  suggestion = answer;
  return true;
}

void TEditorTextAids::ModifyEditText(QLineEdit* edit, TModifyTextKind mode) {
  ApplyToSelection(edit, [mode](const QString& t) {
    switch (mode) {
      case TModifyTextKind::mtkUpperCase: return t.toUpper();
      case TModifyTextKind::mtkLowerCase: return t.toLower();
      case TModifyTextKind::mtkCapitalize: return CapitalizeText(t, true);
      // Sentence case keeps only the first character upper-case, so "the BIG dog" becomes "The big
      // dog".
      case TModifyTextKind::mtkSentence: return t.left(1).toUpper() + t.mid(1).toLower();
    }
    return t;
  });
}

void TEditorTextAids::Quote(QLineEdit* edit) {
  // An empty field is left alone rather than turned into a bare pair of quotes.
  if (edit->text().isEmpty()) return;
  ApplyToSelection(edit, [](const QString& t) { return QStringLiteral("«") + t + QStringLiteral("»"); });
}

QMenu* TEditorTextAids::CreateMenu(QLineEdit* edit) {
  auto* menu = new QMenu(edit);
  menu->setObjectName(QStringLiteral("PopupMenuLoc"));
  const auto item = [menu](const char* name, const QString& text, const QKeySequence& key, auto slot) {
    // Every item is built the same way: it gets an object name, an optional shortcut, and a key
    // shown in the menu.
    QAction* a = menu->addAction(text, slot);
    a->setObjectName(QString::fromLatin1(name));
    // The keys work in the field itself; the menu shows them.
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutVisibleInContextMenu(true);
    return a;
  };
  item("miUndo", QStringLiteral("Отменить"), QKeySequence::Undo, [edit] {
    edit->undo();
  })->setEnabled(edit->isUndoAvailable());
  menu->addSeparator();
  const bool selection = edit->hasSelectedText();
  item("miCut", QStringLiteral("Вырезать"), QKeySequence::Cut, [edit] { edit->cut(); })->setEnabled(selection);
  item("miCopy", QStringLiteral("Копировать"), QKeySequence::Copy, [edit] { edit->copy(); })->setEnabled(selection);
  item("miInsert", QStringLiteral("Вставить"), QKeySequence::Paste, [edit] {
    edit->paste();
  })->setEnabled(!QApplication::clipboard()->text().isEmpty());
  item("miDelete", QStringLiteral("Удалить"), QKeySequence::Delete, [edit] { edit->del(); })->setEnabled(selection);
  item("miUppercase", QStringLiteral("В верхний регистр"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U),
       [edit] { ModifyEditText(edit, TModifyTextKind::mtkUpperCase); });
  item("miLowercase", QStringLiteral("В нижний регистр"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L),
       [edit] { ModifyEditText(edit, TModifyTextKind::mtkLowerCase); });
  item("miCapitalize", QStringLiteral("Капитализировать"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
       [edit] { ModifyEditText(edit, TModifyTextKind::mtkCapitalize); });
  item("miSentence", QStringLiteral("Как в предложении"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
       [edit] { ModifyEditText(edit, TModifyTextKind::mtkSentence); });
  item("miQuoting", QStringLiteral("Взять в кавычки"), QKeySequence(), [edit] { Quote(edit); });
  QString suggestion;
  // Case suggestions are offered only for the title field, and only when CaseSuggestion finds one
  // for the whole text.
  if (edit == host_.Form().edtBookTitle && CaseSuggestion(edit->text(), suggestion)) {
    const QString word = DifferingWord(edit->text(), suggestion, edit->cursorPosition());
    item("miReplace", QStringLiteral("Заменить на \"") + suggestion + QStringLiteral("\""), QKeySequence(),
         [this, edit] {
           QString again;
           if (CaseSuggestion(edit->text(), again)) edit->setText(again);
         });
    if (!word.isEmpty())
      item("miToExlusions", QStringLiteral("Добавить \"") + word + QStringLiteral("\" в слова-исключения"),
           QKeySequence(), [this, word] {
             // After the word becomes an exclusion, the title and series are redrawn so that they
             // reflect it.
             AddExclusion(word);
             host_.TitleChanged();
             host_.ReloadSeries(nullptr);
           });
  }
  menu->addSeparator();
  item("miSelectAll", QStringLiteral("Выделить все"), QKeySequence::SelectAll, [edit] { edit->selectAll(); });
  return menu;
}

bool TEditorTextAids::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  // ShortcutOverride is accepted for the four case keys so that they come to the edit as key
  // presses instead of firing a window shortcut. The change itself is made only on the KeyPress,
  // so it happens once.
  if (edit && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    // The case commands have their keys while an edit has the focus.
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    static const std::pair<QKeySequence, TModifyTextKind> kKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_U), TModifyTextKind::mtkUpperCase},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), TModifyTextKind::mtkLowerCase},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), TModifyTextKind::mtkCapitalize},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), TModifyTextKind::mtkSentence},
    };
    for (const auto& [sequence, mode] : kKeys)
      if (sequence == pressed) {
        if (event->type() == QEvent::KeyPress) ModifyEditText(edit, mode);
        event->accept();
        return true;
      }
  }
  // All other events go through the normal handling.
  return QObject::eventFilter(watched, event);
}

void TEditorTextAids::AddExclusion(const QString& word) {
  TDataModule1* dm = host_.Reference();
  if (!dm || word.isEmpty()) return;
  const QString lang = host_.State().fb2Data.Language.NewValue();
  // The language code is checked against the LANG column width of the EXCLUSIONS table; a width of
  // 0 or less skips the check.
  const int width = dm->ColumnWidth(QStringLiteral("EXCLUSIONS"), QStringLiteral("LANG"));
  if (width > 0 && lang.size() > width) {
    host_.Message(QStringLiteral("Длина обозначения языка больше допустимой (") + QString::number(width) +
                  QStringLiteral(")!"));
    return;
  }
  try {
    // The message tells apart a word that was newly added and one that was already there.
    const bool added = dm->AppendExclusion(word, lang);
    host_.Message(QStringLiteral("\"") + word + QStringLiteral("\"") +
                  (added ? QStringLiteral(" добавлено в слова-исключения для языка ")
                         : QStringLiteral(" уже присутствует в словах-исключениях для языка ")) +
                  lang);
  } catch (const TDatabaseError& e) {
    // Database errors are reported in a message and not passed on.
    host_.Message(QStringLiteral("Слово не добавлено в слова-исключения: ") + e.EngineText());
  }
}

QMenu* TEditorTextAids::CreateSeriesMenu(QWidget* tree, const QPoint& pos) {
  auto* menu = new QMenu(tree);
  menu->setObjectName(QStringLiteral("mnuSeries"));
  auto* view = qobject_cast<QTreeWidget*>(tree);
  // The menu is built for the current item, not for the node under the mouse.
  QTreeWidgetItem* item = view ? view->currentItem() : nullptr;
  if (!item) return menu;
  // Node text is "name # number", so the section before the first " # " is the series name.
  const QString name = item->text(0).section(QStringLiteral(" # "), 0, 0);
  QString suggestion;
  // With no suggestion the empty menu is returned, and the caller then does not show it.
  if (!CaseSuggestion(name, suggestion)) return menu;
  // The character under the mouse: the leading characters whose width fits.
  const QRect rect = view->visualItemRect(item);
  const QFontMetrics metrics(view->font());
  int chars = 0;
  while (chars < name.size() && rect.left() + metrics.horizontalAdvance(name.left(chars + 1)) + 4 <= pos.x()) ++chars;
  const QString word = DifferingWord(name, suggestion, chars);
  QAction* replace = menu->addAction(QStringLiteral("Заменить на \"") + suggestion + QStringLiteral("\""),
                                     [this, tree] { ReplaceSeriesName(tree); });
  replace->setObjectName(QStringLiteral("miSReplace"));
  if (!word.isEmpty()) {
    QAction* exclusion = menu->addAction(QStringLiteral("Добавить \"") + word + QStringLiteral("\" в слова-исключения"),
                                         [this, word, tree] {
                                           AddExclusion(word);
                                           host_.ReloadSeries(tree);
                                           host_.TitleChanged();
                                         });
    exclusion->setObjectName(QStringLiteral("miSToExclusions"));
  }
  return menu;
}

// Applies the case suggestion to the name of the series shown in the current node and marks the
// name as changed.
void TEditorTextAids::ReplaceSeriesName(QWidget* tree) {
  auto* view = qobject_cast<QTreeWidget*>(tree);
  if (!view || !view->currentItem()) return;
  // The selected series, found by its node text among the book's series.
  const QString shown = view->currentItem()->text(0);
  // The tree decides the list: the book tree uses BookSeries, and any other tree uses
  // PublishSeries.
  TSeriesList& list =
      view == host_.Form().trvSeries ? host_.State().fb2Data.BookSeries : host_.State().fb2Data.PublishSeries;
  // A depth-first search in list order that returns the first series whose "name # number" starts
  // the node text.
  std::function<TFB2Series*(TSeriesList&)> find = [&](TSeriesList& l) -> TFB2Series* {
    for (const auto& se : l) {
      if (shown.startsWith(se->SeriesName.NewValue() + QStringLiteral(" # ") + se->SeriesNum.NewValue()))
        return se.get();
      if (TFB2Series* sub = find(se->SubSeries)) return sub;
    }
    return nullptr;
  };
  TFB2Series* se = find(list);
  QString suggestion;
  // The suggestion is taken from the stored name, not from the node text.
  if (!se || !CaseSuggestion(se->SeriesName.NewValue(), suggestion)) return;
  se->SeriesName.SetNewValue(suggestion);
  se->SeriesName.SetCheckErrorCode(cecSeriesChanged);
  host_.ReloadSeries(tree);
  host_.DataChanged(true);
}

// ---------------------------------------------------------------------------------------
// External programs

QString TEditorTextAids::ProgramQuestion(const QPushButton* button) const {
  const Ui::TForm2& ui = host_.Form();
  if (button == ui.btnViewer) return QStringLiteral("Выберите программу для чтения книг");
  if (button == ui.btnCompare) return QStringLiteral("Выберите программу для сравнения файлов");
  return QStringLiteral("Выберите текстовый редактор");
}

bool TEditorTextAids::FindProgram(QString& program, QPushButton* button) {
  // Keeps asking until the chosen file exists. The first dialog opens in the program folder when
  // no path is set, and otherwise in the folder of the old path.
  while (!ProgramExists(program)) {
    const QString start = program.trimmed().isEmpty() ? host_.ProgramDir() : QFileInfo(program).absolutePath();
    const QString file = QFileDialog::getOpenFileName(window_, ProgramQuestion(button), start, QStringLiteral("Все файлы (*)"));
    // A cancelled dialog returns false. Because program is a reference to the state path, a file
    // chosen earlier in the loop is already stored there.
    if (file.isEmpty()) return false;
    program = file;
    if (button) button->setText(QFileInfo(file).completeBaseName());
  }
  return true;
}

// Writes the current book data into its XML and saves that XML under a unique name in the
// temporary folder, returning the full path.
QString TEditorTextAids::SaveCopy(const QString& name) {
  TEditorState& state = host_.State();
  TFB2FileData& book = state.fb2Data;
  const bool modified = book.Modified();
  book.SaveXML();
  // Saving into the XML on its own does not change the book's modified flag.
  book.SetModified(modified);
  if (MySettings.Encode2UTF && book.XML()->Encoding() != QLatin1String("utf-8")) {
    // A change of encoding does mark the book as modified, because the document itself now
    // differs.
    book.XML()->SetEncoding(QStringLiteral("utf-8"));
    book.SetModified(true);
  }
  const QString copy = state.tmpPath + UniqueFileName(state.tmpPath, name);
  SaveBookDocument(*book.XML(), copy, MySettings.DoFormatXML, MySettings.NodeIndentStr);
  return copy;
}

void TEditorTextAids::OpenText(QString& program, const QString& parameters, QPushButton* button, bool wait) {
  TEditorState& state = host_.State();
  if (!FindProgram(program, button)) return;
  const bool withChanges = host_.Form().cbxReadWithChanges->isChecked();
  // The original file name, when set, takes the place of locFName as the source of unedited
  // copies.
  const QString original = state.OriginalFileName.isEmpty() ? state.locFName : state.OriginalFileName;
  try {
    // Without the changes, the file on disk is copied and opened, and nothing is taken back even
    // for an editor.
    if (!withChanges) {
      const QString copy = state.tmpPath + UniqueFileName(state.tmpPath, QFileInfo(original).fileName());
      if (!QFile::copy(original, copy)) {
        host_.Message(QStringLiteral("Не удалось скопировать файл ") + original + QStringLiteral(" в ") + copy);
        return;
      }
      if (!StartProgram(program, {copy}, parameters)) host_.Message(QStringLiteral("Не удалось запустить ") + program);
      return;
    }
    // With the changes, the current data is saved first; without waiting, the program simply
    // starts on that copy.
    const QString copy = SaveCopy(QFileInfo(state.locFName).fileName());
    if (!wait) {
      if (!StartProgram(program, {copy}, parameters)) host_.Message(QStringLiteral("Не удалось запустить ") + program);
      return;
    }
    // The hash from before the program runs is what later shows whether it saved anything.
    const QByteArray before = MD5OfFile(copy);
    host_.LogLine(QStringLiteral("Запуск внешнего редактора для копии файла ") + copy);
    // While the program runs the window waits behind a small modal box whose button gives
    // up on a program that hangs; what it saved into the copy before is still taken back.
    QProgressDialog waiting(window_);
    waiting.setObjectName(QStringLiteral("dlgWaitEditor"));
    waiting.setWindowTitle(QStringLiteral("Shelvix"));
    auto* label = new QLabel(&waiting);
    label->setWordWrap(true);
    label->setMinimumWidth(560);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    waiting.setLabel(label);
    waiting.setLabelText(QStringLiteral("Ожидается завершение программы ") + QFileInfo(program.trimmed()).fileName() +
                         QStringLiteral(".\nКопия книги: ") + copy +
                         QStringLiteral("\nЕсли программа не отвечает, прекратите ожидание: она будет закрыта,"
                                        " а сохраненная в копии правка будет проверена и принята."));
    waiting.setCancelButtonText(QStringLiteral("Прекратить ожидание"));
    // A range of 0 to 0 shows a busy indicator. Auto close and reset are off so that wasCanceled
    // can still be read after EditAndWait returns.
    waiting.setRange(0, 0);
    waiting.setMinimumDuration(0);
    waiting.setWindowModality(Qt::WindowModal);
    waiting.setAutoClose(false);
    waiting.setAutoReset(false);
    waiting.show();
    // The callback keeps the window responsive while the program runs, and a false return tells
    // EditAndWait to stop waiting.
    const bool ran = EditAndWait(program, copy, parameters, [&waiting] {
      QApplication::processEvents();
      return !waiting.wasCanceled();
    });
    const bool gaveUp = waiting.wasCanceled();
    waiting.hide();
    if (gaveUp) host_.LogLine(QStringLiteral("Ожидание внешнего редактора прекращено, программа закрыта"));
    // The copy is taken back only when the program ran, the copy still exists and its hash
    // changed.
    if (!ran || !QFileInfo::exists(copy) || MD5OfFile(copy) == before) {
      host_.LogLine(QStringLiteral("Файл не изменился"));
      return;
    }
    TakeBack(copy);
  } catch (const std::exception& e) {
    host_.Message(QStringLiteral("Не удалось подготовить копию книги: ") + QString::fromUtf8(e.what()));
  }
}

// Hands a changed copy to the state's take-back callback; with no callback set, it does nothing.
void TEditorTextAids::TakeBack(const QString& copy) {
  TEditorState& state = host_.State();
  if (!state.TakeBackCopy) return;
  host_.LogLine(kChangedCopy);
  QString why;
  // On failure, the reason is both logged and shown, and the dialog keeps its current data.
  if (!state.TakeBackCopy(copy, why)) {
    host_.LogLine(why);
    host_.Message(why);
    return;
  }
  // After a successful take-back, the dialog is refilled from the new data.
  host_.PrepareDataForDlg();
}

void TEditorTextAids::btnCompareClick() {
  TEditorState& state = host_.State();
  if (!FindProgram(state.pthCompare, host_.Form().btnCompare)) return;
  const QFileInfo doc(state.locFName);
  const QString ext = doc.suffix().isEmpty() ? QString() : QLatin1Char('.') + doc.suffix();
  try {
    // The compare program is given the unchanged file and the current data. For example, with
    // "book.fb2" the copies are based on "book.Old.fb2" and "book.New.fb2" (UniqueFileName may
    // alter them), passed old first.
    const QString newCopy = SaveCopy(doc.completeBaseName() + QStringLiteral(".New") + ext);
    const QString original = state.OriginalFileName.isEmpty() ? state.locFName : state.OriginalFileName;
    const QString oldCopy =
        state.tmpPath + UniqueFileName(state.tmpPath, doc.completeBaseName() + QStringLiteral(".Old") + ext);
    // If the original cannot be copied, the new copy stays in the temporary folder and the program
    // is not started.
    if (!QFile::copy(original, oldCopy)) {
      host_.Message(QStringLiteral("Не удалось скопировать файл ") + original + QStringLiteral(" в ") + oldCopy);
      return;
    }
    if (!StartProgram(state.pthCompare, {oldCopy, newCopy}, state.pthParamCompare))
      host_.Message(QStringLiteral("Не удалось запустить ") + state.pthCompare);
  } catch (const std::exception& e) {
    host_.Message(QStringLiteral("Не удалось подготовить копию книги: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace shelvix
