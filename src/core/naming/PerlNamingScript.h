#pragma once
// The naming script of the extended rename mode: "Perl/InitData.pl" run once per load,
// "Perl/BookName.pl" with the book's data inserted at its marker line, run for every
// book in the interpreter of TPerlBridge.

#include "naming/NamingScript.h"
#include "naming/PerlBridge.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace shelvix {

class TEditorState;
class TFB2AuthorName;
class TFB2Series;
class TRunLog;

// One row of the script variables of the reference data.
struct TScriptVar {
  QString name;  // with its sigil; "$a[1]" is an element of the array @a
  QString value;
};
// The variables for a language code of up to three characters: its own rows, then the
// rows for every language whose names it does not define itself.
using TScriptVarSource = std::function<std::vector<TScriptVar>(const QString& lang3)>;

class TPerlNamingScript : public TNamingScript {
 public:
  // programDir ends with "/"; the host program shelvix-perl lies there.
  TPerlNamingScript(QString programDir, TRunLog& log, TScriptVarSource scriptVars);
  ~TPerlNamingScript() override;

  // Starts the interpreter, runs "Perl/InitData.pl" ("##CurDir##" replaced by the
  // program folder, see WithProgramDir), reads "Perl/BookName.pl". False, with its log
  // line, when the interpreter or the naming script is missing.
  bool PerlLoad();
  void PerlUnLoad();
  const QStringList& PerlScript() const { return PerlScript_; }

  bool HasDataMarker() const override;
  bool Run(const QString& calculatedName, TEditorState& editor, QString& error) override;
  QString Variable(const QString& name) const override;
  void ReportUnusableName(const QString& name, int level) override;

  // The script of one book: the naming script's lines without comment lines, the book's
  // data lines and script variables at the marker line.
  QStringList ComposeScript(const QString& calculatedName, TEditorState& editor) const;

  TPerlBridge& Bridge() { return bridge_; }

  // A text as a Perl single-quoted literal.
  static QString Q(const QString& value);
  // The inside of that literal: "\\" and "'" escaped.
  static QString QBody(const QString& value);
  // InitData.pl's lines as code, their "##CurDir##" markers made the program folder.
  QString WithProgramDir(QStringList lines) const;

 private:
  bool StartInterpreter();
  QStringList DataLines(const QString& calculatedName, TEditorState& editor) const;
  QStringList ScriptVarLines(const QString& language) const;
  void SaveLastScript(const QStringList& lines) const;

  QString programDir_;
  TRunLog& log_;
  TScriptVarSource scriptVars_;
  mutable TPerlBridge bridge_;
  QStringList PerlScript_;
  bool loaded_ = false;
};

}  // namespace shelvix
