/*
 * Looks up reference rules through queries built once per lookup object. Authors and series are
 * found by name index and language, a series-author link by two IDs, genres without regard to case
 * and first names exactly. Each lookup first rejects a value wider than its column, then binds the
 * parameters, runs the query, reads at most one matching row and closes the query, so the same
 * query object serves the next call.
 */
#include "refdb/RuleLookup.h"

#include "refdb/DataModule.h"
#include "refdb/LookupSupport.h"

namespace shelvix {

namespace {

// The parameter names equal the column names, so Fits also receives them as column names.
const QString kKeyParam = QStringLiteral("NAMEINDEX");
const QString kLangParam = QStringLiteral("LANG");

// Only the SQL is set here; parameters are bound on each lookup.
std::unique_ptr<TFbQuery> Query(TFbConnection& connection, const char* sql) {
  auto q = std::make_unique<TFbQuery>(connection);
  q->SetSql(QString::fromLatin1(sql));
  return q;
}

// Runs a query bound to a name index and a language; the first row whose key and
// language equal the values exactly is read by `read`.
template <typename TRead>
auto FirstExact(TFbQuery& q, const QString& nameindex, const QString& lang, TRead read) -> decltype(read(q)) {
  // The rows are checked again in code for exact equality of both fields, so a row the engine's
  // comparison accepted but whose text differs is passed over.
  q.SetParam(kKeyParam, nameindex);
  q.SetParam(kLangParam, lang);
  // Default-constructed: for a std::optional result, no matching row yields nullopt.
  decltype(read(q)) result;
  for (q.ExecQuery(); !q.Eof(); q.Next()) {
    if (q.FieldAsString(0) == nameindex && q.FieldAsString(1) == lang) {
      result = read(q);
      break;
    }
  }
  // Reached after a break as well, so the cursor is closed before the next call binds new
  // parameters.
  q.Close();
  return result;
}

}  // namespace

TRuleLookup::TRuleLookup(TDataModule1& dm)
    : dm_(dm),
      author_(Query(dm.pFIBDatabase1,
                    "select NAMEINDEX, LANG, ID, CHANGE, TARGFNAME, TARGMNAME, TARGLNAME, TARGNNAME, TARGHPAGE, "
                    "TARGEMAIL, TARGID from AUTHORS where NAMEINDEX = cast(:NAMEINDEX as varchar(300)) "
                    "and LANG = cast(:LANG as varchar(10))")),
      series_(Query(dm.pFIBDatabase1,
                    "select NAMEINDEX, LANG, ID, FORALL, TARGNAME, NAMEDATA, NOPTIONS from SERIES "
                    "where NAMEINDEX = cast(:NAMEINDEX as varchar(300)) and LANG = cast(:LANG as varchar(10))")),
      link_(Query(dm.pFIBDatabase1,
                  "select TARGNAME, NAMEDATA, NOPTIONS from SERIES_AUTHOR "
                  "where SERIES_ID = :SERIES_ID and AUTHOR_ID = :AUTHOR_ID")),
      genre_(Query(dm.pFIBDatabase1,
                   "select NAMEINDEX, CHANGE, TARGNAME from GENRES "
                   "where upper(NAMEINDEX) = upper(cast(:NAMEINDEX as varchar(252)))")),
      firstName_(Query(dm.pFIBDatabase1,
                       "select NAMEINDEX from FNAMES where NAMEINDEX = cast(:NAMEINDEX as varchar(8191))")) {}

TRuleLookup::~TRuleLookup() = default;

// A value longer than its column is stored nowhere, and the engine would refuse it.
bool TRuleLookup::Fits(const QString& table, const QString& column, const QString& value) const {
  return FitsColumn(value, dm_.ColumnWidth(table, column));
}

std::optional<TAuthorRule> TRuleLookup::Author(const QString& nameindex, const QString& lang) {
  const QString table = QStringLiteral("AUTHORS");
  // A key longer than its column cannot be stored, so nullopt is returned without a query.
  if (!Fits(table, kKeyParam, nameindex) || !Fits(table, kLangParam, lang)) return std::nullopt;
  return FirstExact(*author_, nameindex, lang, [](const TFbQuery& q) -> std::optional<TAuthorRule> {
    // The indexes follow the select list: 2 ID, 3 CHANGE, 4 to 7 the four name parts, then 8
    // TARGHPAGE before 9 TARGEMAIL, then 10 TARGID. The rule's field order must match that.
    return TAuthorRule{q.Field(2).toInt(), q.Field(3).toBool(), q.FieldAsString(4),
                       q.FieldAsString(5), q.FieldAsString(6),  q.FieldAsString(7),
                       q.FieldAsString(8), q.FieldAsString(9),  q.FieldAsString(10)};
  });
}

std::optional<TSeriesRule> TRuleLookup::Series(const QString& nameindex, const QString& lang) {
  const QString table = QStringLiteral("SERIES");
  if (!Fits(table, kKeyParam, nameindex) || !Fits(table, kLangParam, lang)) return std::nullopt;
  return FirstExact(*series_, nameindex, lang, [](const TFbQuery& q) -> std::optional<TSeriesRule> {
    // The indexes follow the select list: 2 ID, 3 FORALL, 4 TARGNAME, 5 NAMEDATA, 6 NOPTIONS.
    return TSeriesRule{q.Field(2).toInt(), q.Field(3).toBool(), q.FieldAsString(4), q.FieldAsString(5),
                       q.Field(6).toInt()};
  });
}

// No width check, since both parameters are integer IDs. Only the first row is read, with no
// further comparison.
std::optional<TSeriesLinkRule> TRuleLookup::SeriesLink(int seriesId, int authorId) {
  link_->SetParam(QStringLiteral("SERIES_ID"), seriesId);
  link_->SetParam(QStringLiteral("AUTHOR_ID"), authorId);
  std::optional<TSeriesLinkRule> result;
  link_->ExecQuery();
  if (!link_->Eof())
    result = TSeriesLinkRule{link_->FieldAsString(0), link_->FieldAsString(1), link_->Field(2).toInt()};
  link_->Close();
  return result;
}

std::optional<TGenreRule> TRuleLookup::Genre(const QString& nameindex) {
  if (!Fits(QStringLiteral("GENRES"), kKeyParam, nameindex)) return std::nullopt;
  genre_->SetParam(kKeyParam, nameindex);
  std::optional<TGenreRule> result;
  for (genre_->ExecQuery(); !genre_->Eof(); genre_->Next()) {
    const QString key = genre_->FieldAsString(0);
    // The query upper-cases both sides, and the code compares again without regard to case. The
    // stored key goes into the rule, so searching for "abc" can return "ABC".
    if (key.compare(nameindex, Qt::CaseInsensitive) == 0) {
      result = TGenreRule{key, genre_->Field(1).toBool(), genre_->FieldAsString(2)};
      break;
    }
  }
  genre_->Close();
  return result;
}

bool TRuleLookup::FirstName(const QString& name) {
  // A name longer than the column cannot be stored, so it is not there.
  if (!Fits(QStringLiteral("FNAMES"), kKeyParam, name)) return false;
  firstName_->SetParam(kKeyParam, name);
  bool exists = false;
  // The loop stops at the first exact, case-sensitive match or at the last row.
  for (firstName_->ExecQuery(); !firstName_->Eof() && !exists; firstName_->Next())
    exists = firstName_->FieldAsString(0) == name;
  firstName_->Close();
  return exists;
}

}  // namespace shelvix
