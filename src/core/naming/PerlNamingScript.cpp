/*
 * Builds and runs the per-book Perl naming script. PerlLoad starts the interpreter through
 * StartInterpreter, which runs InitData.pl with the program folder filled in by WithProgramDir,
 * and then keeps BookName.pl's lines in PerlScript_. For each book, Run restarts the interpreter
 * when needed. ComposeScript drops comment lines and puts, at the first marker line, the book's
 * data as Perl declarations from DataLines and the reference data's variables from ScriptVarLines.
 * Text values enter the code through Q, each inside a single-quoted literal. The composed script
 * runs as one evaluation, and Variable reads results back from the same interpreter.
 */
#include "naming/PerlNamingScript.h"

#include "base/FileOps.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "editor/EditorState.h"
#include "text/TextFileLines.h"
#include "text/Util.h"
#include "xml/XmlDocument.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>

namespace shelvix {

namespace {

// The first comment line containing this text is where ComposeScript inserts the book's data.
const QString kMarker = QStringLiteral("##BookData##");
const QString kCrLf = QStringLiteral("\r\n");

// A line is a comment when its first non-blank character is "#", so indented comments and a "#!"
// line count too.
bool IsCommentLine(const QString& line) { return line.trimmed().startsWith(QLatin1Char('#')); }
bool IsMarkerLine(const QString& line) { return IsCommentLine(line) && line.contains(kMarker); }

// "{" + the entries + "}," with the entries' last "," removed.
QString Hash(const QString& entries) {
  // For example, entries "\"id\" => '7'," give {"id" => '7'},, and no entries give {},.
  QString inner = entries;
  if (inner.endsWith(QLatin1Char(','))) inner.chop(1);
  return QLatin1Char('{') + inner + QStringLiteral("},");
}

// "my @name = (" + the items with their last "," removed + ");".
QString ArrayLine(const char* name, const QString& items) {
  // For example, ArrayLine("authors", "{…},{…},") gives my @authors = ({…},{…});.
  QString inner = items;
  if (inner.endsWith(QLatin1Char(','))) inner.chop(1);
  return QStringLiteral("my @") + QLatin1String(name) + QStringLiteral(" = (") + inner + QStringLiteral(");");
}

QString ScalarLine(const char* name, const QString& literal) {
  return QStringLiteral("my $") + QLatin1String(name) + QStringLiteral(" = ") + literal + QLatin1Char(';');
}

QString AuthorHash(const TFB2AuthorName& a) {
  const std::pair<const char*, const TFB2TagData*> parts[] = {{"first-name", &a.FName},
                                                              {"middle-name", &a.MName},
                                                              {"last-name", &a.LName},
                                                              {"nickname", &a.Nickname},
                                                              {"home-page", &a.Homepage},
                                                              {"email", &a.Email},
                                                              {"id", &a.Id}};
  QString entries;
  for (const auto& [key, tag] : parts) {
    // Empty parts are left out, so the script finds no key rather than an empty string.
    if (tag->NewValue().isEmpty()) continue;
    entries += QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\" => ") +
               TPerlNamingScript::Q(tag->NewValue()) + QLatin1Char(',');
  }
  return Hash(entries);
}

QString AuthorsOf(const TAuthorList& list, bool namedOnly) {
  QString items;
  for (const auto& a : list)
    if (!namedOnly || !a->GetNameStrFull(false).isEmpty()) items += AuthorHash(*a);
  return items;
}

// Series whose option "not for file names" (bit 2) is set are left out.
QString SeriesOf(const TSeriesList& list) {
  QString items;
  for (const auto& s : list) {
    if (s->Noptions & 2) continue;
    // NameData, when set, takes precedence over the series tag's value.
    const QString name = s->NameData.isEmpty() ? s->SeriesName.NewValue() : s->NameData;
    QString entries;
    if (!name.isEmpty()) entries += QStringLiteral("\"name\" => ") + TPerlNamingScript::Q(name) + QLatin1Char(',');
    if (!s->SeriesNum.NewValue().isEmpty())
      entries += QStringLiteral("\"number\" => ") + TPerlNamingScript::Q(s->SeriesNum.NewValue()) + QLatin1Char(',');
    // Bit 1 becomes the key manyauthors with the value 1.
    if (s->Noptions & 1) entries += QStringLiteral("\"manyauthors\" => 1,");
    // A series with neither name nor number still adds an empty hash {}, keeping its place in the
    // list.
    items += Hash(entries);
  }
  return items;
}

// A script variable's name: a sigil, a Perl name and at most one array index. Names come
// from the reference data, which may have been imported: anything else is not code we run.
bool IsPlainVariableName(const QString& name) {
  // For example, "$title", "@list" and "$a[-1]" match, while "$a[1][2]", "${x}" and "$a; 1" do
  // not.
  static const QRegularExpression pattern(QStringLiteral("^[$@%][A-Za-z_][A-Za-z0-9_]*(\\[-?[0-9]+\\])?$"));
  return pattern.match(name).hasMatch();
}

}  // namespace

TPerlNamingScript::TPerlNamingScript(QString programDir, TRunLog& log, TScriptVarSource scriptVars)
    : programDir_(std::move(programDir)),
      log_(log),
      scriptVars_(std::move(scriptVars)),
      bridge_(programDir_ + QStringLiteral("shelvix-perl")) {}

TPerlNamingScript::~TPerlNamingScript() { PerlUnLoad(); }

QString TPerlNamingScript::QBody(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return v;
}

QString TPerlNamingScript::Q(const QString& value) { return QLatin1Char('\'') + QBody(value) + QLatin1Char('\''); }

QString TPerlNamingScript::WithProgramDir(QStringList lines) const {
  // The folder is data, whatever its name ("Mike's books", "'; system(...); '", a line
  // break): a whole quoted "##CurDir##" becomes the single-quoted literal, one inside a
  // longer single-quoted text its escaped body. Comment lines are left as they are: a
  // line break in the name would end the comment there.
  const QString literal = Q(programDir_);
  for (QString& line : lines) {
    if (IsCommentLine(line)) continue;
    // The quoted forms are replaced first. Inside "##CurDir##" the double quotes would make Perl
    // interpolate $ and @ from the folder name, so the whole quoted form becomes one single-quoted
    // literal.
    line.replace(QStringLiteral("'##CurDir##'"), literal);
    line.replace(QStringLiteral("\"##CurDir##\""), literal);
    // A marker left standing alone is taken to sit inside single quotes and gets only the escaped
    // body.
    line.replace(QStringLiteral("##CurDir##"), QBody(programDir_));
  }
  // These lines are joined with bare line feeds, while the books' scripts are joined with CR LF.
  return lines.join(QLatin1Char('\n'));
}

bool TPerlNamingScript::StartInterpreter() {
  // The setting is in whole seconds and at least one, so 0 or a negative value gives a 1000 ms
  // limit.
  bridge_.SetTimeLimit(std::max(1, MySettings.PerlScriptTimeLimit) * 1000);
  if (!bridge_.PerlRun()) {
    log_.WriteLogStr(
        QStringLiteral("Не могу запустить интерпретатор Perl ") + programDir_ + QStringLiteral("shelvix-perl"), 2);
    log_.WriteLogStr(bridge_.PerlLastError(), 2);
    return false;
  }
  const QString init = programDir_ + QStringLiteral("Perl/InitData.pl");
  // A missing InitData.pl is not an error; the interpreter is used as started.
  if (!QFileInfo::exists(init)) return true;
  QStringList lines;
  QString error;
  if (!ReadTextFileLines(init, lines, &error)) {
    log_.WriteLogStr(error, 2);
    // An unreadable InitData.pl is logged but does not stop loading.
    return true;
  }
  bridge_.PerlEvalCode(WithProgramDir(lines));
  // Errors in InitData.pl are logged and loading goes on. Only an interpreter that cannot be
  // started again makes the result false.
  if (!bridge_.PerlLastError().isEmpty()) {
    log_.WriteLogStr(QStringLiteral("Ошибка в ") + init + QLatin1Char(':'), 2);
    log_.WriteLogStr(bridge_.PerlLastError().trimmed(), 2);
    // A script that ended the interpreter leaves a fresh one for the books.
    if (!bridge_.Running() && !bridge_.PerlRun()) return false;
  }
  return true;
}

bool TPerlNamingScript::PerlLoad() {
  // Any previous interpreter and script are dropped first, so a failed load leaves loaded_ false.
  PerlUnLoad();
  if (!bridge_.PerlLibLoad()) {
    log_.WriteLogStr(QStringLiteral("Не найдена программа ") + programDir_ + QStringLiteral("shelvix-perl"), 2);
    return false;
  }
  if (!StartInterpreter()) return false;
  const QString script = programDir_ + QStringLiteral("Perl/BookName.pl");
  QString error;
  if (!QFileInfo::exists(script) || !ReadTextFileLines(script, PerlScript_, &error)) {
    log_.WriteLogStr(QStringLiteral("Файл ") + script + QStringLiteral(" не найден!"), 2);
    // The interpreter started above is stopped again, so a failed load leaves nothing running.
    PerlUnLoad();
    return false;
  }
  loaded_ = true;
  return true;
}

void TPerlNamingScript::PerlUnLoad() {
  PerlScript_.clear();
  loaded_ = false;
  bridge_.PerlStop();
}

bool TPerlNamingScript::HasDataMarker() const {
  // This is the same test ComposeScript uses, so it is true exactly when composing inserts the
  // book's data.
  return std::any_of(PerlScript_.begin(), PerlScript_.end(), IsMarkerLine);
}

QStringList TPerlNamingScript::DataLines(const QString& calculatedName, TEditorState& editor) const {
  const TFB2FileData& d = editor.fb2Data;
  QString genres;
  for (const auto& g : d.Genre) {
    const QString code = g->NewValue();
    const TGenre* known = editor.GenreList.FindGenre(code);
    // A genre code unknown to GenreList still appears, with empty descru, groupid and groupname.
    genres += QStringLiteral("{ name => ") + Q(code) + QStringLiteral(", descru => ") +
              Q(known ? known->DescRu : QString()) + QStringLiteral(", groupid => ") +
              Q(known ? known->GroupId : QString()) + QStringLiteral(", groupname => ") +
              Q(known ? known->GroupName : QString()) + QStringLiteral(" },") + kCrLf;
  }
  // The script sees its declarations in this order. The two lengths are numbers and are not
  // quoted.
  return {
      QStringLiteral("my @genres = (") + genres + QStringLiteral(");"),
      ArrayLine("authors", AuthorsOf(d.BookAuthors, true)),
      ScalarLine("booktitle", Q(d.BookTitle.NewValue())),
      ScalarLine("lang", Q(d.Language.NewValue())),
      ArrayLine("translators", AuthorsOf(d.Translaters, false)),
      ArrayLine("sequences", SeriesOf(d.BookSeries)),
      ArrayLine("docauthors", AuthorsOf(d.DocAuthors, false)),
      ScalarLine("doc_date", Q(d.DocumentDate.NewValue())),
      ScalarLine("version", Q(d.DocVersion.NewValue())),
      ScalarLine("pub_book_name", Q(d.BookName.NewValue())),
      ScalarLine("publisher", Q(d.Publisher.NewValue())),
      ScalarLine("city", Q(d.City.NewValue())),
      ScalarLine("year", Q(d.GetFB2Year())),
      ScalarLine("isbn", Q(d.ISBN.NewValue())),
      ArrayLine("pub_sequences", SeriesOf(d.PublishSeries)),
      ScalarLine("file_text_length", QString::number(editor.fb2s.TextLen)),
      ScalarLine("file_binary_length", QString::number(editor.fb2s.BinaryLen)),
      ScalarLine("calculated_filename", Q(calculatedName)),
      ScalarLine("original_filename", Q(FileNameOf(editor.locFName))),
      ScalarLine("original_filepath", Q(DirectoryOf(editor.locFName))),
      ScalarLine("rename_mask", Q(MySettings.RenameMask)),
  };
}

QStringList TPerlNamingScript::ScriptVarLines(const QString& language) const {
  QStringList lines;
  if (!scriptVars_) return lines;
  QStringList arrays;
  // Only the first three characters of the book's language are looked up, so "rus-RU" is asked for
  // as "rus".
  for (const TScriptVar& v : scriptVars_(language.left(3))) {
    if (v.name.isEmpty()) continue;
    if (!IsPlainVariableName(v.name)) {
      // Names that fail IsPlainVariableName are logged and skipped, and never put into code.
      log_.WriteLogStr(QStringLiteral("Переменная скрипта с неверным именем пропущена: ") + v.name, 1);
      continue;
    }
    const qsizetype bracket = v.name.indexOf(QLatin1Char('['));
    // For example, "$a[0]" = 'x' then "$a[2]" = 'y' give my @a = ();, $a[0] = 'x'; and $a[2] =
    // 'y';. The array is declared once, before its first element, and arrays tracks that by the
    // text before "[".
    if (bracket >= 0) {
      const QString array = v.name.left(bracket);
      if (!arrays.contains(array)) {
        arrays.append(array);
        lines.append(QStringLiteral("my @") + array.mid(1) + QStringLiteral(" = ();"));
      }
      lines.append(v.name + QStringLiteral(" = ") + Q(v.value) + QLatin1Char(';'));
    } else {
      // A name without an index is declared with my, as in my $x = 'v';.
      lines.append(QStringLiteral("my ") + v.name + QStringLiteral(" = ") + Q(v.value) + QLatin1Char(';'));
    }
  }
  return lines;
}

QStringList TPerlNamingScript::ComposeScript(const QString& calculatedName, TEditorState& editor) const {
  QStringList lines;
  qsizetype i = 0;
  // Comment lines are dropped throughout, and the marker line itself is not copied.
  for (; i < PerlScript_.size() && !IsMarkerLine(PerlScript_.at(i)); ++i)
    if (!IsCommentLine(PerlScript_.at(i))) lines.append(PerlScript_.at(i));
  if (i == PerlScript_.size()) return lines;  // without a marker the book's data have no place
  // The script variables follow the data lines, so both are declared before the rest of the
  // script.
  lines += DataLines(calculatedName, editor);
  lines += ScriptVarLines(editor.fb2Data.Language.NewValue());
  for (++i; i < PerlScript_.size(); ++i)
    if (!IsCommentLine(PerlScript_.at(i))) lines.append(PerlScript_.at(i));
  return lines;
}

bool TPerlNamingScript::Run(const QString& calculatedName, TEditorState& editor, QString& error) {
  // A script stopped for its time limit or one that ended the interpreter: a new one;
  // also for an interpreter that has used up its whole life's processor time.
  if (loaded_ && (!bridge_.Running() || !bridge_.CpuBudgetLeft()) && !StartInterpreter()) {
    error = QStringLiteral("интерпретатор Perl не запущен");
    return false;
  }
  // The text and binary lengths are computed once per book, and only when still unknown (TextLen
  // below zero) and an XML document exists.
  if (editor.fb2s.TextLen < 0 && editor.fb2Data.XML()) {
    const TXmlDocument& doc = *editor.fb2Data.XML();
    // Whether the declared encoding is UTF-8, in any letter case, is passed to GetFb2Stat.
    editor.fb2s = GetFb2Stat(doc, doc.Encoding().toUpper() == QLatin1String("UTF-8"));
  }
  const QStringList lines = ComposeScript(calculatedName, editor);
  // The whole book script is one evaluation, with its lines joined with CR LF.
  bridge_.PerlEvalCode(lines.join(kCrLf));
  // The composed script is saved after it ran, whether or not it failed.
  if (MySettings.SaveLastPerlScript) SaveLastScript(lines);
  error = bridge_.PerlLastError().trimmed();
  return error.isEmpty();
}

// bridge_ is mutable, so this const method can exchange with the host. The result is empty when
// the variable is unset or the exchange fails.
QString TPerlNamingScript::Variable(const QString& name) const { return bridge_.PerlEvalVar(name); }

void TPerlNamingScript::ReportUnusableName(const QString& name, int level) {
  // The name is shown as a Perl literal, with its backslashes and quotes escaped.
  log_.WriteLogStr(LogIndent(level) + QStringLiteral("Скрипт вернул непригодное имя файла ") + Q(name) +
                       QStringLiteral(", оставлено имя по маске"),
                   1);
}

void TPerlNamingScript::SaveLastScript(const QStringList& lines) const {
  const QString file = programDir_ + QStringLiteral("last_script.pl.dat");
  // QSaveFile writes a temporary file and replaces last_script.pl.dat only on commit, so a failed
  // write leaves the previous copy.
  QSaveFile out(file);
  // Every line, the last one included, ends with CR LF.
  const QByteArray bytes = (lines.join(kCrLf) + kCrLf).toUtf8();
  errno = 0;  // the system's reason of a failure, said in Russian
  // The buffer's flush is checked here: QSaveFile::commit would not see it fail.
  if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush() && out.commit()) return;
  log_.WriteLogStr(QStringLiteral("не могу записать ") + file + QStringLiteral(": ") + FileErrorText(out), 1);
}

}  // namespace shelvix
