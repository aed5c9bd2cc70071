// The series steps of the second pass: series (book series, then the publisher's) are
// looked up in the series rules and renamed or confirmed, a publisher's series found in
// the book series moves to the publishing information, numbers are checked and empty
// series removed; then series names are tested for alphabets, letter case and repeats.

#include "checks/SecondPassSteps.h"

#include "base/RunLog.h"
#include "base/Settings.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "refdb/RuleLookup.h"
#include "text/Util.h"

namespace shelvix {

namespace {

// Series codes that say the name needs no lookup any more.
bool SeriesNameSettled(int code) {
  return code == cecSeriesFound || code == cecSeriesReplaced || code == cecSeriesKept || code == cecSeriesChanged;
}

constexpr int kSeriesKeyLength = 252;

}  // namespace

// The rule that counts for a series: the series rule itself when it holds for every
// author, else the link of the series to one of the book's authors.
struct TSecondPass::TCountingSeriesRule {
  QString TargName;
  QString NameData;
  int NOptions = 0;
};

std::optional<TSecondPass::TCountingSeriesRule> TSecondPass::CountingSeriesRule(const QString& key,
                                                                                const QString& lang) {
  TRuleLookup& rules = c_.Reference->Rules();
  const std::optional<TSeriesRule> rule = rules.Series(key, lang);
  if (!rule) return std::nullopt;
  if (rule->ForAll) return TCountingSeriesRule{rule->TargName, rule->NameData, rule->NOptions};
  for (const auto& author : book_.BookAuthors) {
    if (author->GetNameStr(false, true).isEmpty()) continue;
    QString authorKey;
    LookupRecord(*author, authorKey);
    const std::optional<TAuthorRule> authorRule = FindAuthorRule(authorKey);
    if (!authorRule) continue;
    if (const std::optional<TSeriesLinkRule> link = rules.SeriesLink(rule->Id, authorRule->Id)) {
      const QString target = link->TargName.isEmpty() ? rule->TargName : link->TargName;
      return TCountingSeriesRule{target, link->NameData.trimmed(), link->NOptions};
    }
  }
  return std::nullopt;
}

void TSecondPass::LookupSeries() {
  const TMySettings& s = c_.Settings;
  seriesSeen_ = 0;
  seriesFound_ = 0;
  const bool bookOk = LookupSeriesList(book_.BookSeries, true);
  const bool publishOk = LookupSeriesList(book_.PublishSeries, false);
  if (!bookOk || !publishOk) NotOk();
  if (s.DoCheckSeriesAlways && !(book_.BookSeries.empty() && book_.PublishSeries.empty()) && !ed_.SerieConfirm) {
    if (seriesFound_ < seriesSeen_) NotOk(false);
    else ed_.SerieConfirm = true;
  }
}

// Walks the list from its last series to its first, each with its sub-series.
bool TSecondPass::LookupSeriesList(TSeriesList& list, bool bookPass) {
  bool ok = true;
  for (std::size_t i = list.size(); i-- > 0;)
    if (!LookupOneSeries(list, i, bookPass)) ok = false;
  return ok;
}

// `index` is the series' place in `list`; the series may leave the list (moved to the
// publishing information, or removed as empty with its sub-series in its place).
bool TSecondPass::LookupOneSeries(TSeriesList& list, std::size_t& index, bool bookPass) {
  const TMySettings& s = c_.Settings;
  TFB2Series* series = list[index].get();
  bool ok = true;
  bool moved = false;
  ++seriesSeen_;
  const QString name = series->SeriesName.NewValue();
  if (!name.isEmpty() && !SeriesNameSettled(series->SeriesName.CheckErrorCode()) && Reference()) {
    const QString key = name.toUpper().left(kSeriesKeyLength);
    std::optional<TCountingSeriesRule> rule = CountingSeriesRule(key, lang_);
    if (!rule) rule = CountingSeriesRule(key, QStringLiteral("0"));
    if (rule) {
      // A rule without a target name replaces nothing: it never empties the book's value.
      const QString target = rule->TargName.trimmed().isEmpty() ? name : rule->TargName;
      if (name != target) {
        series->SeriesName.SetNewValue(target);
        r_.FileChanged = true;
        series->SeriesName.SetCheckErrorCode(cecSeriesReplaced);
        Log(CheckCodeText(cecSeriesReplaced) + QStringLiteral(" с ") + series->SeriesName.OldValue() +
                QStringLiteral(" на ") + target,
            true);
      } else {
        series->SeriesName.SetCheckErrorCode(cecSeriesFound);
      }
      series->Noptions = rule->NOptions;
      series->NameData = rule->NameData;
      if (bookPass && (rule->NOptions & soPublisher)) {
        book_.PublishSeries.push_back(std::move(list[index]));
        list.erase(list.begin() + std::ptrdiff_t(index));
        book_.SeriesModified = true;
        Log(QStringLiteral("Серия ") + series->SeriesName.NewValue() + QStringLiteral(" перемещена в publish-info"),
            true);
        --seriesSeen_;
        moved = true;
      }
      ++seriesFound_;
    }
  }

  if (!LookupSeriesList(series->SubSeries, bookPass)) ok = false;

  const QString& number = series->SeriesNum.NewValue();
  const bool numberSettled = series->SeriesNum.CheckErrorCode() == cecSeriesNoNumber;
  if (s.DoCheckSeriesNum && number.isEmpty() && !numberSettled) {
    ok = false;
    Log(QStringLiteral("Нет номера серии"));
  } else if (!number.isEmpty() && series->SeriesName.NewValue().isEmpty() && !numberSettled) {
    if (s.DoRemoveEmptySeries && !moved) {
      // The sub-series take the place of the removed series; they have been walked.
      auto removed = std::move(list[index]);
      list.erase(list.begin() + std::ptrdiff_t(index));
      list.insert(list.begin() + std::ptrdiff_t(index), std::make_move_iterator(removed->SubSeries.begin()),
                  std::make_move_iterator(removed->SubSeries.end()));
      book_.SeriesModified = true;
      --seriesSeen_;
      Log(QStringLiteral("Удалена пустая серия"));
    } else {
      ok = false;
      Log(QStringLiteral("Есть номер серии, но нет названия"));
    }
  }
  return ok;
}

void TSecondPass::CheckSeriesNames() {
  const bool publishOk = SeriesNameTest(book_.PublishSeries);
  const bool bookOk = SeriesNameTest(book_.BookSeries);
  const bool noRepeat = ed_.CheckSerirsForDouble();
  if (!noRepeat) Log(CheckCodeText(cecSeriesDuplicate), true);
  if (!publishOk || !bookOk || !noRepeat) {
    noAllFind_ = true;
    NotOk();
  }
}

bool TSecondPass::SeriesNameTest(TSeriesList& list) {
  const TMySettings& s = c_.Settings;
  bool ok = true;
  for (auto& series : list) {
    TFB2TagData& name = series->SeriesName;
    const QString text = name.NewValue();
    const int code = name.CheckErrorCode();
    if (!text.isEmpty() && !SeriesNameSettled(code) && code != cecSkipped) {
      if (s.DoCheckLatCyr && HasMixedAlphabetWord(text)) {
        ok = false;
        name.SetCheckErrorCode(cecMixedAlphabetWord);
        Log(QStringLiteral("В серии есть слово с латиницей и киррилицей: ") + MarkCyrillicRuns(text));
      }
      if (s.SpellCheckCaseMode != 0) {
        QString answer;
        bool worked = false;
        if (!SpellCheck(text, s.SpellCheckCaseMode, answer, worked)) {
          ok = false;
          name.SetCheckErrorCode(cecUnexpectedCase);
          if (worked) Log(QStringLiteral("Подозрительный регистр в серии: ") + text);
        }
      }
    }
    if (!SeriesNameTest(series->SubSeries)) ok = false;
  }
  return ok;
}

}  // namespace shelvix
