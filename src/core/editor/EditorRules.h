#pragma once
// The book editor's decisions written into the reference database as rules: an author
// rule (AUTHORS), a series rule (SERIES) and a genre rule (GENRES). Each finds the entry
// by its key or appends one, sets the fields and posts it; a refused post leaves the
// table as it was and throws the database error.

#include "model/AuthorName.h"

#include <QString>
#include <optional>

namespace shelvix {

class TDataModule1;

// Which target fields an author rule gets: home page and e-mail, and the id, are left
// out under the reduced identity.
struct TAuthorRuleParts {
  bool MailAndPage = true;
  bool Id = true;
};

// The rule (key, lang) with CHANGE and the target name; answers its ID.
int StoreAuthorRule(TDataModule1& dm, const QString& key, const QString& lang, bool change, const TAuthorName& target,
                    TAuthorRuleParts parts);

// The series rule (key, lang): CHANGE and FORALL always, TARGNAME, NAMEDATA and NOPTIONS
// when given (TARGNAME also only for a new entry when targNameNewOnly); answers its ID.
struct TSeriesRuleValues {
  bool Change = false;
  bool ForAll = true;
  std::optional<QString> TargName;
  bool TargNameNewOnly = false;
  std::optional<QString> NameData;
  std::optional<int> NOptions;
};
int StoreSeriesRule(TDataModule1& dm, const QString& key, const QString& lang, const TSeriesRuleValues& values);

// Genre rules: the key is a genre code, or a genre code, ";" and an author's name index,
// lower-cased and cut to 252 characters.
QString GenreRuleKey(const QString& key);
bool GenreRuleExists(TDataModule1& dm, const QString& key);
void StoreGenreRule(TDataModule1& dm, const QString& key, bool change, const QString& targName);

}  // namespace shelvix
