// Exception words of the spelling check: words accepted as written, per language.

#include "refdb/DataModule.h"
#include "refdb/LookupSupport.h"

namespace shelvix {

namespace {

enum class TExclusionMatch { None, EngineEqual, Exact };

// A pair longer than its columns is stored nowhere.
bool FitsExclusions(TDataModule1& dm, const QString& aWord, const QString& lang) {
  return FitsColumn(aWord, dm.ColumnWidth(QStringLiteral("EXCLUSIONS"), QStringLiteral("WORDFORM"))) &&
         FitsColumn(lang, dm.ColumnWidth(QStringLiteral("EXCLUSIONS"), QStringLiteral("LANG")));
}

// The engine ignores trailing blanks when it compares: the rows it finds are compared
// exactly here.
TExclusionMatch FindExclusion(TFbQuery& q, const QString& aWord, const QString& lang) {
  if (q.Sql().isEmpty())
    q.SetSql(
        QStringLiteral("select LANG, WORDFORM from EXCLUSIONS where LANG = cast(:LANG as varchar(8191)) "
                       "and WORDFORM = cast(:WORDFORM as varchar(8191))"));
  q.SetParam(QStringLiteral("LANG"), lang);
  q.SetParam(QStringLiteral("WORDFORM"), aWord);
  TExclusionMatch match = TExclusionMatch::None;
  for (q.ExecQuery(); !q.Eof() && match != TExclusionMatch::Exact; q.Next())
    match = q.FieldAsString(0) == lang && q.FieldAsString(1) == aWord ? TExclusionMatch::Exact
                                                                      : TExclusionMatch::EngineEqual;
  q.Close();
  return match;
}

}  // namespace

// The letter-case check asks for most words of every title, often the same ones: answers
// are remembered until the table may have changed (ForgetExclusionAnswers).
bool TDataModule1::SpellCheckExclusion(const QString& aWord, const QString& lang) {
  const QString key = lang + QLatin1Char('\n') + aWord;
  if (const auto it = exclusionAnswers_.constFind(key); it != exclusionAnswers_.constEnd()) return *it;
  const bool found =
      FitsExclusions(*this, aWord, lang) && FindExclusion(qryExclusionFind, aWord, lang) == TExclusionMatch::Exact;
  exclusionAnswers_.insert(key, found);
  return found;
}

void TDataModule1::ForgetExclusionAnswers() { exclusionAnswers_.clear(); }

// A pair the table's key already holds in another trailing-blank spelling is not added
// either: the key would refuse it. A pair that does not fit is refused by the engine.
bool TDataModule1::AppendExclusion(const QString& aWord, const QString& lang) {
  if (FitsExclusions(*this, aWord, lang) && FindExclusion(qryExclusionFind, aWord, lang) != TExclusionMatch::None)
    return false;
  tblExclusions.Append();
  tblExclusions.SetValue(QStringLiteral("LANG"), lang);
  tblExclusions.SetValue(QStringLiteral("WORDFORM"), aWord);
  PostOrCancel(tblExclusions);
  ForgetExclusionAnswers();
  return true;
}

}  // namespace shelvix
