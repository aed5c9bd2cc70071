/*
 * Writes the editor's decisions as rows of the data module's author, series and genre tables. Each
 * store looks its key up first, then EditOrAppend edits the row it found or appends one and sets
 * the key fields, runs the fill lambda and posts. If the post fails, the row is cancelled and the
 * error is rethrown. The author and series stores then answer the row's ID through Relocate, which
 * commits with retaining and refreshes the table when a new row cannot be found yet. Genre keys
 * pass through GenreRuleKey both for the lookup and for the store, so the two agree.
 */
#include "editor/EditorRules.h"

#include "db/FbDataSet.h"
#include "refdb/DataModule.h"

#include <functional>

namespace shelvix {

namespace {

// Column names used by more than one rule table; LANG exists only in the author and series tables.
const QString kNameIndex = QStringLiteral("NAMEINDEX");
const QString kLang = QStringLiteral("LANG");
const QString kChange = QStringLiteral("CHANGE");

// Finds the entry (found: edit) or appends it with its key fields; then fill, post.
// A refused post is cancelled so the table stays browsable.
template <class Fill>
void EditOrAppend(TFbDataSet& table, bool found, const std::function<void()>& setKey, const Fill& fill) {
  if (found) {
    table.Edit();
  } else {
    table.Append();
    // Key fields are written only on append, since an edited row already holds this key.
    setKey();
  }
  try {
    // fill gets true for an appended row, so a caller can set some fields only on a new entry, as
    // StoreSeriesRule does.
    fill(!found);
    table.Post();
  } catch (...) {
    table.Cancel();
    // Rethrowing hands the original database error to the caller once the row is cancelled.
    throw;
  }
}

// The ID after posting; an appended entry the lookup cannot see yet is committed
// (keeping the transaction) and the table read again.
int Relocate(TDataModule1& dm, TFbDataSet& table, const std::function<int()>& locate) {
  int id = locate();
  // A negative answer means not found, and only then is the commit-and-refresh retry done. If the
  // second lookup is also negative, that value is returned as it is.
  if (id < 0) {
    dm.pFIBTransaction1.CommitRetaining();
    table.Refresh();
    id = locate();
  }
  return id;
}

}  // namespace

int StoreAuthorRule(TDataModule1& dm, const QString& key, const QString& lang, bool change, const TAuthorName& target,
                    TAuthorRuleParts parts) {
  TFbDataSet& t = dm.tblAuthors;
  // Any non-negative answer counts as found, and that decides between edit and append before
  // anything is written.
  const bool found = dm.LocateAuthor(key, lang) >= 0;
  EditOrAppend(
      t, found,
      [&] {
        t.SetValue(kNameIndex, key);
        t.SetValue(kLang, lang);
      },
      [&](bool) {
        t.SetValue(kChange, change);
        t.SetValue(QStringLiteral("TARGFNAME"), target.FName);
        t.SetValue(QStringLiteral("TARGMNAME"), target.MName);
        t.SetValue(QStringLiteral("TARGLNAME"), target.LName);
        t.SetValue(QStringLiteral("TARGNNAME"), target.Nickname);
        // When a part is switched off, its columns are not written at all, so an edited row keeps
        // the values it had.
        if (parts.MailAndPage) {
          t.SetValue(QStringLiteral("TARGHPAGE"), target.Homepage);
          t.SetValue(QStringLiteral("TARGEMAIL"), target.Email);
        }
        if (parts.Id) t.SetValue(QStringLiteral("TARGID"), target.Id);
      });
  return Relocate(dm, t, [&] { return dm.LocateAuthor(key, lang); });
}

int StoreSeriesRule(TDataModule1& dm, const QString& key, const QString& lang, const TSeriesRuleValues& v) {
  TFbDataSet& t = dm.tblSeries;
  const bool found = dm.LocateSeries(key, lang) >= 0;
  EditOrAppend(
      t, found,
      [&] {
        t.SetValue(kNameIndex, key);
        t.SetValue(kLang, lang);
      },
      [&](bool isNew) {
        t.SetValue(kChange, v.Change);
        t.SetValue(QStringLiteral("FORALL"), v.ForAll);
        // With TargNameNewOnly set, an existing row keeps its target name. Example: TargName
        // given, TargNameNewOnly true, row found, so isNew is false and TARGNAME is not written.
        if (v.TargName && (isNew || !v.TargNameNewOnly)) t.SetValue(QStringLiteral("TARGNAME"), *v.TargName);
        if (v.NameData) t.SetValue(QStringLiteral("NAMEDATA"), *v.NameData);
        if (v.NOptions) t.SetValue(QStringLiteral("NOPTIONS"), *v.NOptions);
      });
  return Relocate(dm, t, [&] { return dm.LocateSeries(key, lang); });
}

// Lower-cases first, then cuts: a 300-character key keeps its first 252 characters, lower-cased.
QString GenreRuleKey(const QString& key) { return key.toLower().left(252); }

bool GenreRuleExists(TDataModule1& dm, const QString& key) {
  return dm.tblGenres.Locate({kNameIndex}, {GenreRuleKey(key)});
}

void StoreGenreRule(TDataModule1& dm, const QString& key, bool change, const QString& targName) {
  TFbDataSet& t = dm.tblGenres;
  const QString k = GenreRuleKey(key);
  // Genre rules answer no ID, so no Relocate step follows the post.
  EditOrAppend(
      t, GenreRuleExists(dm, k), [&] { t.SetValue(kNameIndex, k); },
      [&](bool) {
        t.SetValue(kChange, change);
        t.SetValue(QStringLiteral("TARGNAME"), targName);
      });
}

}  // namespace shelvix
