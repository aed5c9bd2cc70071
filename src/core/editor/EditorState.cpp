/*
 * Keeps the editor's warning list, checks series for repeats, adds genres and remembers genre
 * choices for the run. Warnings are owned by WarningList. AddWarning refuses a warning that
 * matches an existing one by code, control and tags. FillCyrMismatch rebuilds the list after
 * clearing all but the skipped warnings, so a skipped warning blocks its own re-adding.
 * CheckSerirsForDouble walks the book and publisher series trees depth first and marks repeats
 * through check codes. GenresInSession holds "key=genre" lines that SessionGenre reads and
 * SetSessionGenre writes, and both match keys ignoring case.
 */
#include "editor/EditorState.h"

#include "base/RunLog.h"
#include "model/CheckCodes.h"
#include "text/Util.h"

#include <QSet>
#include <algorithm>

namespace shelvix {

namespace {

// One purely Cyrillic and the other purely non-Cyrillic.
bool MasksConflict(int a, int b) {
  // A mask with both bits set, or with neither, is mixed or empty and never conflicts. Example: a
  // name with only abOther against a title with only abCyrillic conflicts, but a title holding
  // both alphabets does not.
  const auto pureCyrillic = [](int m) { return (m & abCyrillic) && !(m & abOther); };
  const auto pureOther = [](int m) { return (m & abOther) && !(m & abCyrillic); };
  return (pureCyrillic(a) && pureOther(b)) || (pureOther(a) && pureCyrillic(b));
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Visits each series before its sub-series, at any depth. f must not add or remove series, because
// the range-for walks the lists as they stand.
template <typename F>
void ForEachSeriesDepthFirst(TSeriesList& list, const F& f) {
  for (auto& series : list) {
    f(*series);
    ForEachSeriesDepthFirst(series->SubSeries, f);
  }
}

}  // namespace

bool TEditorState::AddWarning(const QString& aWarning, int aCode, TWarningControl aCtrl, TFB2TagData* aTagA,
                              TFB2TagData* aTagB) {
  // The comparison ignores the text and the state, so a skipped warning with the same code,
  // control and tags blocks a new open one.
  for (const auto& w : WarningList)
    if (w->IsSameAs(aCode, aCtrl, aTagA, aTagB)) return false;
  WarningList.push_back(std::make_unique<TDataWarning>(aWarning, aCode, aCtrl, aTagA, aTagB));
  return true;
}

void TEditorState::WarningsClear(bool stay_skipped) {
  if (!stay_skipped) {
    WarningList.clear();
    return;
  }
  // Keeps only the warnings whose state is dwsSkipped.
  std::erase_if(WarningList, [](const auto& w) { return w->State != dwsSkipped; });
}

int TEditorState::FillCyrMismatch(const QString& title) {
  const TMySettings& s = MySettings;
  // Skipped warnings survive this clear, and AddWarning then refuses their duplicates, so a
  // skipped warning is not raised again.
  WarningsClear(true);
  int added = 0;
  const auto add = [&](const QString& text, int code, TWarningControl ctrl, TFB2TagData* a, TFB2TagData* b) {
    if (AddWarning(text, code, ctrl, a, b)) ++added;
  };

  const QString lang = fb2Data.Language.NewValue();
  // Commas around both the list and the language make only whole entries match. Example: with
  // CorrCyrLangs "ru,uk" and language "u", ",ru,uk," does not contain ",u,", so the language
  // counts as abOther.
  const int langMask =
      (QLatin1Char(',') + s.CorrCyrLangs + QLatin1Char(',')).contains(QLatin1Char(',') + lang + QLatin1Char(','))
          ? abCyrillic
          : abOther;
  const int titleMask = AlphabetMask(title);
  const QString markedTitle = Quoted(MarkCyrillicRuns(title));
  for (auto& author : fb2Data.BookAuthors) {
    // Authors with withlang set are left out of both author checks.
    if (author->withlang) continue;
    const QString name = author->GetNameStr(false, true);
    const int nameMask = AlphabetMask(name);
    const QString markedName = Quoted(MarkCyrillicRuns(name));
    if (s.DoCorrCyrAuthor_NS && MasksConflict(nameMask, titleMask))
      add(QStringLiteral("A: ") + markedName + QStringLiteral(" и T: ") + markedTitle, dwcAuthorTitleCyrillic,
          wctBookTitle, &fb2Data.BookTitle, author.get());
    if (s.DoCorrCyrLang_ANS && MasksConflict(langMask, nameMask))
      add(QStringLiteral("L: ") + Quoted(lang) + QStringLiteral(" и A: ") + markedName, dwcLangAuthor, wctLang,
          &fb2Data.Language, author.get());
  }
  // The title-against-language check hangs on the same setting as the author-against-language
  // check inside the loop.
  if (s.DoCorrCyrLang_ANS && MasksConflict(langMask, titleMask))
    add(QStringLiteral("L: ") + Quoted(lang) + QStringLiteral(" и T: ") + markedTitle, dwcLangTitle, wctLang,
        &fb2Data.Language, &fb2Data.BookTitle);

  if (s.DoShowCoverInfo) {
    const auto addLines = [&](TFB2TagData& tag) {
      // Each line of the element's own warning list becomes a warning whose code is line.Tag, with
      // this element as both tags.
      for (const TWarningLine& line : tag.Warnings) add(line.Text, line.Tag, wctWarnings, &tag, &tag);
    };
    addLines(fb2Data.CoverPage);
    if (s.DoCheckAllPuctures) {
      for (qsizetype i = 0; i < fb2Data.PicLinksList.Count(); ++i)
        if (TFB2ImageLink* link = fb2Data.PicLinksList.Objects(i)) addLines(*link);
      for (auto& picture : fb2Data.Pictures) addLines(*picture);
    }
  }
  return added;
}

bool TEditorState::CheckSerirsForDouble() {
  bool noRepeat = true;
  for (TSeriesList* list : {&fb2Data.BookSeries, &fb2Data.PublishSeries}) {
    QSet<QString> seen;  // repeats are only looked for within one kind of series
    ForEachSeriesDepthFirst(*list, [&](TFB2Series& series) {
      const QString& name = series.SeriesName.NewValue();
      const int code = series.SeriesName.CheckErrorCode();
      // Empty names, and names coded skipped, kept or changed, are neither marked nor recorded as
      // seen, so a kept name never makes a later equal name a duplicate.
      if (name.isEmpty() || code == cecSkipped || code == cecSeriesKept || code == cecSeriesChanged) return;
      if (seen.contains(name)) {
        // The first occurrence stays unmarked. Example: the names A, B, A mark only the third.
        series.SeriesName.SetCheckErrorCode(cecSeriesDuplicate);
        noRepeat = false;
      } else {
        seen.insert(name);
      }
    });
  }
  return noRepeat;
}

TFB2Genre* TEditorState::AddGenre(const QString& aName, const QString& aMatch) {
  auto genre = std::make_unique<TFB2Genre>();
  genre->SetNewValue(aName);
  if (!aMatch.trimmed().isEmpty()) genre->GenreMatch.SetNewValue(aMatch.trimmed());
  // The new genre carries the kept code, and GenreModified records that the book's genre list
  // changed.
  genre->SetCheckErrorCode(cecSeriesKept);
  // The raw pointer stays valid after the move, because the vector now owns the same object.
  TFB2Genre* added = genre.get();
  fb2Data.Genre.push_back(std::move(genre));
  fb2Data.GenreModified = true;
  if (Log) Log->WriteLogStr(LogIndent(CurLogLevel) + QStringLiteral("Добавлен жанр ") + aName);
  return added;
}

QString TEditorState::SessionGenreKey(const QString& genre, const TFB2AuthorName& author) {
  // The whole key is lower-cased, so both the genre code and the name index compare without case.
  return (genre + QLatin1Char(';') + author.GetFullNameIndex()).toLower();
}

QString TEditorState::SessionGenre(const QString& key) const {
  for (const QString& line : GenresInSession) {
    // The split is at the last "=", because the genre code holds none, so a key holding "=" is
    // still read whole.
    const qsizetype eq = line.lastIndexOf(QLatin1Char('='));
    if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return QString();
}

void TEditorState::SetSessionGenre(const QString& key, const QString& genre) {
  const QString line = key + QLatin1Char('=') + genre;
  for (QString& existing : GenresInSession) {
    const qsizetype eq = existing.lastIndexOf(QLatin1Char('='));
    // This uses the same matching as SessionGenre, so a key that differs only in case replaces the
    // earlier line instead of adding a second one.
    if (eq >= 0 && QStringView(existing).left(eq).compare(key, Qt::CaseInsensitive) == 0) {
      existing = line;
      return;
    }
  }
  GenresInSession.append(line);
}

}  // namespace shelvix
