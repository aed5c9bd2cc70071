// The author step of the second pass: each book author is looked up in the author rules
// (for the book's language, then for every language), confirmed or replaced (a rule may
// turn one author into several), or tested for plausibility, alphabets and letter case;
// finally repeated authors are marked. A book with more authors than kMaxCheckedAuthors
// has its first ones checked and the rest left as they are, with a warning line: every
// author costs lookups in the reference data.

#include "checks/NamePlausibility.h"
#include "checks/SecondPassSteps.h"

#include "base/Settings.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "refdb/RuleLookup.h"
#include "text/Util.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace shelvix {

namespace {

QString FullName(const TFB2AuthorName& author) { return author.GetNameStr(false, true); }

bool SameName(const TAuthorName& a, const TAuthorName& b) {
  return a.LName == b.LName && a.FName == b.FName && a.MName == b.MName && a.Nickname == b.Nickname;
}

// Gives a part the value unless it has it already, so an unchanged part stays unmodified.
void Take(TFB2TagData& part, const QString& value) {
  if (part.NewValue() != value) part.SetNewValue(value);
}

}  // namespace

TAuthorName TSecondPass::LookupRecord(const TFB2AuthorName& author, QString& key) const {
  const TMySettings& s = c_.Settings;
  TAuthorName an;
  an.LName = author.LName.NewValue().trimmed();
  an.FName = author.FName.NewValue().trimmed();
  an.MName = author.MName.NewValue().trimmed();
  an.Nickname = author.Nickname.NewValue().trimmed();
  if (!s.DoIgnoreAuthEMailHPage) {
    an.Homepage = author.Homepage.NewValue().trimmed();
    an.Email = author.Email.NewValue().trimmed();
  }
  if (s.AuthorIdMode == 0) an.Id = author.Id.NewValue().trimmed();
  key = GetNameIndexFromAu(an).toUpper();
  if (s.AuthorIdMode == 1) an.Id = author.Id.NewValue().trimmed();
  if (s.DoIgnoreAuthEMailHPage) {
    an.Homepage = author.Homepage.NewValue().trimmed();
    an.Email = author.Email.NewValue().trimmed();
  }
  return an;
}

std::optional<TAuthorRule> TSecondPass::FindAuthorRule(const QString& key, bool* withLang) {
  if (!Reference()) return std::nullopt;
  TRuleLookup& rules = c_.Reference->Rules();
  std::optional<TAuthorRule> rule = rules.Author(key, lang_);
  if (withLang) *withLang = rule.has_value();
  if (!rule) rule = rules.Author(key, QStringLiteral("0"));
  return rule;
}

void TSecondPass::CheckAuthors() {
  const TMySettings& s = c_.Settings;
  TAuthorList& authors = book_.BookAuthors;
  const bool sendAway = ed_.BadNameMode == TBadNameMode::MoveToSuspicious;
  if (authors.empty()) {
    NotOk();
    if (sendAway) Log(CheckCodeText(cecAuthorEmpty), true);
  }
  for (auto& author : authors) {
    const int code = author->CheckErrorCode();
    if (code != cecSkipped && code != cecAuthorKept && code != cecAuthorChanged) author->SetCheckErrorCode(cecNone);
  }

  // The authors checked: the first kMaxCheckedAuthors of the book, and the authors their
  // rules insert behind them.
  std::size_t checked = std::min(authors.size(), kMaxCheckedAuthors);
  if (authors.size() > kMaxCheckedAuthors)
    Log(QStringLiteral("слишком много авторов: проверены первые %1 из %2").arg(kMaxCheckedAuthors).arg(authors.size()),
        true);
  for (std::size_t i = 0; i < checked; ++i) {
    TFB2AuthorName& author = *authors[i];
    if (s.AuthorIdMode == 2 && !author.Id.NewValue().trimmed().isEmpty()) {
      const QString loaded = author.Id.OldValue();
      author.Id.SetNewValue(QString());
      LogBehindName(QStringLiteral(": Очищен id ") + loaded + QStringLiteral(" для автора ") +
                    FullName(author).trimmed());
    }
    if (author.CheckErrorCode() == cecAuthorKept) continue;
    if (FullName(author).trimmed().isEmpty()) {
      author.SetCheckErrorCode(cecAuthorEmpty);
      NotOk();
      if (sendAway) Log(CheckCodeText(cecAuthorEmpty), true);
      continue;
    }

    QString key;
    const TAuthorName record = LookupRecord(author, key);
    std::optional<TAuthorRule> rule;
    if (key != QLatin1String(";;")) rule = FindAuthorRule(key, &author.withlang);
    else author.withlang = false;
    if (!rule) {
      NoteAuthorIndex(int(i));
      noAllFind_ = true;
      CheckUnknownAuthor(author, record);
      continue;
    }
    const TAuthorName target{rule->TargFName, rule->TargMName, rule->TargLName, rule->TargNName, {}, {}, {}};
    if (!rule->Change && SameName(target, record)) {
      author.SetCheckErrorCode(cecAuthorFound);
      continue;
    }
    const std::size_t before = authors.size();
    ReplaceAuthorFromRule(i, *rule);
    checked += authors.size() - before;
  }
  MarkDuplicateAuthors(checked);
}

// The rule's targets may name several authors (";" between them): the first replaces
// the book author, the others are inserted behind it in their order. `index` ends on
// the last author inserted, so the walk goes on behind them.
void TSecondPass::ReplaceAuthorFromRule(std::size_t& index, const TAuthorRule& rule) {
  const TMySettings& s = c_.Settings;
  TAuthorList& authors = book_.BookAuthors;
  TFB2AuthorName& author = *authors[index];
  const QString oldKey = author.GetFullNameIndex();
  const TAuthorName before = author.ToAuthorName();
  const auto trimmed = [](const QString& v) { return v.trimmed(); };
  QString newKeys;
  bool replaced = false;
  std::size_t insertAt = index + 1;
  TAuthorName target;
  for (int n = 1; TFB2FileData::GetAuthorFromMulti(n, rule.TargFName, rule.TargMName, rule.TargLName, rule.TargNName,
                                                   rule.TargHPage, rule.TargEmail, rule.TargId, target);
       ++n) {
    if (n == 1) {
      const TAuthorName now{trimmed(before.FName),    trimmed(before.MName),    trimmed(before.LName),
                            trimmed(before.Nickname), trimmed(before.Homepage), trimmed(before.Email),
                            trimmed(before.Id)};
      const bool sameContacts =
          s.DoIgnoreAuthEMailHPage || (now.Email == target.Email && now.Homepage == target.Homepage);
      const bool sameId = now.Id == target.Id || s.AuthorIdMode != 0;
      if (SameName(now, target) && sameContacts && sameId) {
        author.SetCheckErrorCode(cecAuthorFound);
        continue;
      }
      Take(author.LName, target.LName);
      Take(author.FName, target.FName);
      Take(author.MName, target.MName);
      Take(author.Nickname, target.Nickname);
      if (!s.DoIgnoreAuthEMailHPage) {
        Take(author.Homepage, target.Homepage);
        Take(author.Email, target.Email);
      }
      Take(author.Id, target.Id);
      author.SetCheckErrorCode(cecAuthorReplaced);
      newKeys = GetNameIndexFromAu(target);
      replaced = true;
      continue;
    }
    TFB2AuthorName* added = book_.AddBookAuthor(target.FName, target.LName, target.MName, target.Nickname,
                                                target.Homepage, target.Email, target.Id);
    added->SetCheckErrorCode(cecAuthorReplaced);
    // AddBookAuthor appends; the new author goes behind the ones inserted before it.
    if (insertAt < authors.size() - 1) {
      auto moved = std::move(authors.back());
      authors.pop_back();
      authors.insert(authors.begin() + std::ptrdiff_t(insertAt), std::move(moved));
    }
    ++insertAt;
    newKeys += QStringLiteral(" +") + GetNameIndexFromAu(target);
    replaced = true;
  }
  if (replaced) {
    r_.FileChanged = true;
    book_.AuthorModified = true;
    Log(CheckCodeText(cecAuthorReplaced) + QStringLiteral(" с ") + oldKey + QStringLiteral(" на ") + newKeys);
  }
  index = insertAt - 1;
}

void TSecondPass::CheckUnknownAuthor(TFB2AuthorName& author, const TAuthorName& record) {
  const TMySettings& s = c_.Settings;
  const QString name = FullName(author);
  TAuthorName proposal;
  TDataModule1* reference = Reference() ? c_.Reference : nullptr;
  const bool strange = StrangeName(record, proposal, [reference](const QString& firstName) {
    return reference && reference->FNameExists(firstName);
  });
  author.authname = proposal;
  if (strange) {
    NotOk();
    author.SetCheckErrorCode(cecAuthorSuspicious);
    Log(CheckCodeText(cecAuthorSuspicious) + QStringLiteral(": ") + name);
  }
  const int mask = AlphabetMask(name);
  if (s.DoCheckLatCyr && author.CheckErrorCode() == cecNone && (mask & abCyrillic) && (mask & abOther)) {
    NotOk();
    author.SetCheckErrorCode(cecAuthorMixedAlphabet);
    Log(CheckCodeText(cecAuthorMixedAlphabet) + QStringLiteral(": ") + MarkCyrillicRuns(name));
  }
  if (s.SpellCheckCaseMode != 0) {
    QString answer;
    bool worked = false;
    if (!SpellCheck(name, 3, answer, worked)) {
      NotOk();
      author.SetCheckErrorCode(cecUnexpectedCase);
      Log(CheckCodeText(cecUnexpectedCase) + QStringLiteral(": ") + answer + QStringLiteral(". Сейчас: ") + name);
    }
  }
}

// Authors whose full name (letter case aside) repeats an earlier one among the first
// `count`: each repetition is marked once, grouped behind the first author of its name.
void TSecondPass::MarkDuplicateAuthors(std::size_t count) {
  TAuthorList& authors = book_.BookAuthors;
  const bool sendAway = ed_.BadNameMode == TBadNameMode::MoveToSuspicious;
  count = std::min(count, authors.size());
  // Names by their first author; each first author lists the authors that repeat it.
  QHash<QString, std::size_t> first;
  first.reserve(qsizetype(count));
  std::vector<std::vector<std::size_t>> repeats(count);
  for (std::size_t j = 0; j < count; ++j) {
    const QString name = FullName(*authors[j]).toUpper();
    const auto it = first.constFind(name);
    if (it == first.cend()) first.insert(name, j);
    else repeats[it.value()].push_back(j);
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (const std::size_t j : repeats[i]) {
      authors[j]->SetCheckErrorCode(cecAuthorDuplicate);
      NotOk();
      NoteAuthorIndex(int(j));
      if (sendAway) Log(CheckCodeText(cecAuthorDuplicate) + QLatin1Char(' ') + FullName(*authors[j]));
    }
  }
}

}  // namespace shelvix
