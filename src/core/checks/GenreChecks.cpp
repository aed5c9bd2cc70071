// The genre step of the second pass: each genre is settled by a decision of this run, an
// earlier result, the list of known genres or a genre rule (which may replace it or add
// another genre); then repeated genres are merged into the first, their matches added.

#include "checks/SecondPassSteps.h"

#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "refdb/RuleLookup.h"

#include <algorithm>

namespace shelvix {

namespace {

constexpr int kGenreKeyLength = 252;

// A genre's match as a number; -1 when it is none.
int MatchOf(const TFB2Genre& genre) {
  bool ok = false;
  const int value = genre.GenreMatch.NewValue().trimmed().toInt(&ok);
  return ok ? value : -1;
}

}  // namespace

void TSecondPass::CheckGenres() {
  TGenreTagList& genres = book_.Genre;
  if (genres.empty()) {
    noAllFind_ = true;
    NotOk(false);
  }
  // Genres added by a rule are appended behind the ones walked here.
  for (std::size_t i = genres.size(); i-- > 0;) {
    if (!SettleGenre(*genres[i])) {
      noAllFind_ = true;
      NotOk(false);
    }
  }
  MergeGenres();
}

bool TSecondPass::SettleGenre(TFB2Genre& genre) {
  const QString value = genre.NewValue();

  if (!ed_.GenresInSession.isEmpty()) {
    for (const auto& author : book_.BookAuthors) {
      const QString replacement = ed_.SessionGenre(TEditorState::SessionGenreKey(value, *author));
      if (replacement.isEmpty()) continue;
      if (replacement != value) {
        genre.SetNewValue(replacement);
        r_.FileChanged = true;
        genre.SetCheckErrorCode(cecSeriesReplaced);
        LogBehindName(QStringLiteral(": Жанр изменен по справочнику сессии с ") + genre.OldValue() +
                      QStringLiteral(" на ") + replacement);
      }
      return true;
    }
  }

  if (genre.CheckErrorCode() != cecNone) return true;

  qsizetype known = 0;
  if (ed_.GenreList.Find(value, known)) {
    genre.SetCheckErrorCode(cecSkipped);
    return true;
  }

  if (!Reference()) return false;
  TRuleLookup& rules = c_.Reference->Rules();
  std::optional<TGenreRule> rule = rules.Genre(value);
  for (std::size_t a = 0; !rule && a < book_.BookAuthors.size(); ++a)
    rule = rules.Genre(
        (value + QLatin1Char(';') + book_.BookAuthors[a]->GetFullNameIndex().toLower()).left(kGenreKeyLength));
  if (!rule) return false;

  // A rule without a target genre replaces nothing: it never empties the book's genre.
  const QString target = rule->TargName.trimmed();
  if (!rule->Change || target.isEmpty() || target == QLatin1String("+")) {
    genre.SetCheckErrorCode(cecSeriesFound);
  } else if (rule->TargName.startsWith(QLatin1Char('+'))) {
    if (genre.CheckErrorCode() == cecNone) {
      genre.SetCheckErrorCode(cecSkipped);
      const QString added = rule->TargName.mid(1);
      ed_.AddGenre(added, QString());
      r_.FileChanged = true;
      LogBehindName(QStringLiteral(": Жанр добавлен по справочнику ") + added);
    }
  } else if (rule->TargName != value) {
    genre.SetNewValue(rule->TargName);
    r_.FileChanged = true;
    genre.SetCheckErrorCode(cecSeriesReplaced);
    LogBehindName(QStringLiteral(": Жанр изменен по справочнику  с ") + genre.OldValue() + QStringLiteral(" на ") +
                  rule->TargName);
  } else {
    genre.SetCheckErrorCode(cecSeriesFound);
  }
  return true;
}

void TSecondPass::MergeGenres() {
  TGenreTagList& genres = book_.Genre;
  for (std::size_t i = 0; i < genres.size(); ++i) {
    for (std::size_t j = genres.size() - 1; j > i; --j) {
      if (genres[j]->NewValue() != genres[i]->NewValue()) continue;
      const int later = MatchOf(*genres[j]);
      if (later > 0) {
        const int first = MatchOf(*genres[i]);
        const int merged = std::min(first < 1 ? later : first + later, 100);
        if (merged > 0) genres[i]->GenreMatch.SetNewValue(QString::number(merged));
      }
      const QString value = genres[j]->NewValue();
      genres.erase(genres.begin() + std::ptrdiff_t(j));
      book_.GenreModified = true;
      LogBehindName(QStringLiteral(": Удален дубль жанра ") + value);
    }
  }
}

}  // namespace shelvix
