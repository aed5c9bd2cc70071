#pragma once
// Read-only lookups of the replacement rules that the analysis of a book applies:
// author, series, series-author link and genre rules, and the known first names. They leave the datasets of the
// dialogs where they are, bind every value and keep their statements prepared, so a run
// pays one indexed select per lookup.

#include <QString>
#include <memory>
#include <optional>

namespace shelvix {

class TDataModule1;
class TFbQuery;

struct TAuthorRule {
  int Id = -1;
  bool Change = false;
  QString TargFName, TargMName, TargLName, TargNName, TargHPage, TargEmail, TargId;
};

struct TSeriesRule {
  int Id = -1;
  bool ForAll = true;
  QString TargName;
  QString NameData;
  int NOptions = 0;
};

// The per-author rule of a series.
struct TSeriesLinkRule {
  QString TargName;
  QString NameData;
  int NOptions = 0;
};

struct TGenreRule {
  QString NameIndex;
  bool Change = false;
  QString TargName;
};

class TRuleLookup {
 public:
  explicit TRuleLookup(TDataModule1& dm);
  ~TRuleLookup();
  TRuleLookup(const TRuleLookup&) = delete;
  TRuleLookup& operator=(const TRuleLookup&) = delete;

  // The rule with exactly this name index and language (trailing blanks count).
  std::optional<TAuthorRule> Author(const QString& nameindex, const QString& lang);
  std::optional<TSeriesRule> Series(const QString& nameindex, const QString& lang);
  // The link of a series to an author, when there is one.
  std::optional<TSeriesLinkRule> SeriesLink(int seriesId, int authorId);
  // The genre rule whose name index equals the key ignoring case.
  std::optional<TGenreRule> Genre(const QString& nameindex);
  // Whether the first-name table holds exactly this name (trailing blanks count).
  bool FirstName(const QString& name);

 private:
  bool Fits(const QString& table, const QString& column, const QString& value) const;

  TDataModule1& dm_;
  std::unique_ptr<TFbQuery> author_, series_, link_, genre_, firstName_;
};

}  // namespace shelvix
