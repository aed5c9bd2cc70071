#include "naming/FileNameBuilder.h"

#include "base/FileOps.h"
#include "base/Settings.h"
#include "editor/EditorState.h"
#include "model/FB2Series.h"
#include "naming/NamingScript.h"
#include "text/CharClasses.h"
#include "text/Cp1251.h"
#include "text/Util.h"

#include <QRegularExpression>

namespace shelvix {

namespace {

const QString kUnknown = QStringLiteral("unknown");
constexpr int kMaxPathLength = 248;

// Removes blanks and control characters at both ends.
QString TrimControls(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= 0x20) ++begin;
  while (end > begin && text[end - 1].unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

QString CollapseBlanks(QString text) {
  while (text.contains(QLatin1String("  "))) text.replace(QLatin1String("  "), QLatin1String(" "));
  return text;
}

// A name the naming script returned, which is not to be trusted: control characters
// become blanks. Empty when nothing would be left of it as a file name (only
// delimiters, dots and blanks).
QString UsableScriptName(const QString& name) {
  QString cleaned = name;
  for (QChar& c : cleaned)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
  cleaned = cleaned.trimmed();
  QString substance = cleaned;
  substance.remove(QRegularExpression(QStringLiteral("[\\\\/. ]")));
  return substance.isEmpty() ? QString() : cleaned;
}

// Characters the system's 8-bit code page cannot hold come back as "?".
QString ThroughAnsi(const QString& text) { return FromCp1251(ToCp1251(text)); }

QString WithoutLastExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

// The authors of the book as one text: one, two joined by ", ", or the first + " и др.".
QString AuthorsText(const TAuthorList& authors, bool full) {
  switch (authors.size()) {
    case 0: return kUnknown;
    case 1: return authors[0]->GetNameStr(false, full);
    case 2: return authors[0]->GetNameStr(false, full) + QStringLiteral(", ") + authors[1]->GetNameStr(false, full);
    default: return authors[0]->GetNameStr(false, full) + QStringLiteral(" и др.");
  }
}

// The first series that may be used in file names.
const TFB2Series* NamingSeries(const TSeriesList& series) {
  for (const auto& s : series)
    if (!(s->Noptions & soNoRename)) return s.get();
  return nullptr;
}

QString FirstNonPunctuation(const QString& text) {
  for (QChar c : text)
    if (!IsPunctuationChar(c)) return QString(c);
  return QString();
}

// Cuts every folder level and the file name to the limit.
QString RestrictParts(const QString& text, int limit) {
  const QStringList parts = text.split(QLatin1Char('\\'));
  QString joined;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString part = ShortenName(parts[i], limit);
    joined += part;
    if (i + 1 < parts.size() && !part.endsWith(QLatin1Char('\\'))) joined += QLatin1Char('\\');
  }
  return joined;
}

}  // namespace

QString GetFb2FileName(TEditorState& editor, bool& SuspName) {
  const TMySettings& s = MySettings;
  editor.NewFileNameMsg.clear();
  SuspName = false;
  QString result = FileNameOf(editor.locFName);
  if (!s.DoRename) return result;

  const QString authorsLong = AuthorsText(editor.fb2Data.BookAuthors, true);
  const QString authorsShort = AuthorsText(editor.fb2Data.BookAuthors, false);
  const QString firstShort =
      editor.fb2Data.BookAuthors.empty() ? kUnknown : editor.fb2Data.BookAuthors[0]->GetNameStr(false, false);
  const QString firstInitials =
      editor.fb2Data.BookAuthors.empty() ? kUnknown : editor.fb2Data.BookAuthors[0]->GetNameStrWithInitial(false);
  const TFB2Series* series = NamingSeries(editor.fb2Data.BookSeries);
  const QString seriesName =
      !series ? QString() : (!series->NameData.isEmpty() ? series->NameData : series->SeriesName.NewValue());
  const QString seriesNum = series ? series->SeriesNum.NewValue() : QString();
  QString title = editor.fb2Data.BookTitle.NewValue();
  if (title.endsWith(QLatin1Char('?'))) title.chop(1);
  const TGenre* genre =
      editor.fb2Data.Genre.empty() ? nullptr : editor.GenreList.FindGenre(editor.fb2Data.Genre[0]->NewValue());

  QString seriesBlock;
  if (!seriesName.isEmpty()) {
    seriesBlock = QStringLiteral(" (") + seriesName;
    if (!seriesNum.isEmpty()) seriesBlock += QStringLiteral(" # ") + seriesNum;
    seriesBlock += QLatin1Char(')');
  }

  // Tokens in this order: every occurrence in the whole text, also inside values that
  // earlier tokens brought in; "#SNB" and "#SNUM" go before their prefix "#SN".
  const std::pair<const char*, QString> tokens[] = {
      {"#SNB", seriesBlock},
      {"#SNUM", seriesNum},
      {"#SN", seriesName},
      {"#AF", FirstNonPunctuation(authorsLong)},
      {"#AN", authorsLong},
      {"#A2", authorsShort},
      {"#A1_2", firstShort},
      {"#OFN", WithoutLastExtension(FileNameOf(editor.locFName))},
      {"#LAN", editor.fb2Data.Language.NewValue()},
      {"#BN", title},
      {"#A1I", firstInitials},
      {"#YEAR", editor.fb2Data.GetFB2Year()},
      {"#GEG", genre ? genre->GroupName : QString()},
      {"#GEN", genre ? genre->DescRu : QString()},
  };
  // The mask is kept in the 8-bit code page of the settings.
  QString text = ThroughAnsi(s.RenameMask.isEmpty() ? kDefaultRenameMask : s.RenameMask);
  // Only the mask's own "\" separates folders: one inside a value of the book is a character.
  for (const auto& [token, value] : tokens)
    text.replace(QLatin1String(token), QString(value).replace(QLatin1Char('\\'), QLatin1Char('_')));

  while (text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1String("..."))) text.chop(1);
  text = CollapseBlanks(MakeValidFileName(TrimControls(text), true));

  if (s.DoRenameExtendedMode) {
    if (!editor.NamingScript || !editor.NamingScript->HasDataMarker()) {
      SuspName = true;
      editor.NewFileNameMsg = QStringLiteral("Не найдена строка для вставки данных, содержащая ##BookData##,");
    }
    QString error;
    const bool ran = editor.NamingScript && editor.NamingScript->Run(text, editor, error);
    if (editor.NamingScript && !ran) {
      editor.NewFileNameMsg = QStringLiteral("Ошибка скрипта\r\n") + error;
      SuspName = true;
    } else {
      const QString scriptName =
          editor.NamingScript ? editor.NamingScript->Variable(QStringLiteral("FileName")).trimmed() : QString();
      if (!scriptName.isEmpty()) {
        const QString usable = UsableScriptName(scriptName);
        if (usable.isEmpty()) editor.NamingScript->ReportUnusableName(scriptName, editor.CurLogLevel);
        else text = usable;
      }
      const QString showDlg =
          editor.NamingScript ? editor.NamingScript->Variable(QStringLiteral("ShowDlg")).trimmed() : QString();
      if (showDlg == QLatin1String("0")) {
        SuspName = false;
      } else {
        SuspName = true;
        const QString showMsg =
            editor.NamingScript ? editor.NamingScript->Variable(QStringLiteral("ShowMsg")).trimmed() : QString();
        editor.NewFileNameMsg = showMsg.isEmpty() ? QStringLiteral("Скрипт запросил вызов диалога") : showMsg;
      }
    }
  }

  text = TrimControls(text);
  if (s.DoRenameUnicodeFileName) text = FileNameCharacters(text, s.DoFileNamesCp1251);
  text = CollapseBlanks(MakeValidFileName(text, true));
  while (text.startsWith(QLatin1Char('\\'))) text.remove(0, 1);

  if (s.DoRestrictFileNameLength) {
    const int limit =
        (s.MaxFileNameLength > kMaxPathLength || s.MaxFileNameLength < 8) ? kMaxPathLength : s.MaxFileNameLength;
    const QString joined = RestrictParts(text, limit);
    if (!joined.isEmpty()) text = joined;
  }
  text = ShortenName(text, kMaxPathLength - static_cast<int>(editor.locOutDir.size()));
  return text + QStringLiteral(".fb2");
}

}  // namespace shelvix
