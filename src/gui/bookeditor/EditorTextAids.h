#pragma once
// The text aids of the book editor window: the context menu of its edits (clipboard,
// letter case, quoting, the spell checker's suggestion, exception words), the same
// suggestion for series names, the language line, and the external reader, editors and
// compare program started on a copy of the book, with the take-back of an edited copy.

#include <QObject>
#include <QPoint>
#include <QString>

class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace shelvix {

class TEditorHost;

enum class TModifyTextKind { mtkUpperCase, mtkLowerCase, mtkCapitalize, mtkSentence };

// The word of text around pos (0-based) whose spelling the suggestion changes: the
// differing word nearest to pos, searched backwards and forwards word by word; empty
// when the texts have no differing word.
QString DifferingWord(const QString& text, const QString& suggestion, int pos);

class TEditorTextAids : public QObject {
  Q_OBJECT
 public:
  TEditorTextAids(TEditorHost& host, QWidget* window);

  // The language line from the book's language and its check code.
  void LoadLang();
  void btnLangReplaceClick();
  void btnLangSkipClick();

  // The text menu of an edit, with its items named as the window names them.
  QMenu* CreateMenu(QLineEdit* edit);
  QMenu* CreateSeriesMenu(QWidget* tree, const QPoint& pos);
  static void ModifyEditText(QLineEdit* edit, TModifyTextKind mode);
  static void Quote(QLineEdit* edit);
  // Adds the word to the exception words of the book's language (with its message).
  void AddExclusion(const QString& word);

  // The external programs: reader (no waiting), editors (waiting for an edited copy when
  // "С изменениями" is ticked), compare program.
  void OpenText(QString& program, const QString& parameters, QPushButton* button, bool wait);
  void btnCompareClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool CaseSuggestion(const QString& text, QString& suggestion);
  // The program path, asked for with a file dialog while it names no file.
  bool FindProgram(QString& program, QPushButton* button);
  // The caption of the file dialog that asks for the program of a button.
  QString ProgramQuestion(const QPushButton* button) const;
  // The model into the document and a copy of it in the scratch folder.
  QString SaveCopy(const QString& name);
  void TakeBack(const QString& copy);
  void ReplaceSeriesName(QWidget* tree);

  TEditorHost& host_;
  QWidget* window_;
};

}  // namespace shelvix
