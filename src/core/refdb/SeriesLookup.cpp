// Series rules and their links to authors: finding a rule, the series of a book's
// authors, and keeping the per-author rules.

#include "refdb/DataModule.h"
#include "refdb/LookupSupport.h"
#include "refdb/RuleLookup.h"

namespace shelvix {

int TDataModule1::LocateSeries(const QString& nameindex, const QString& lang) {
  return LocateByNameIndex(pFIBDatabase1, tblSeries, nameindex, lang,
                           ColumnWidth(QStringLiteral("SERIES"), QStringLiteral("NAMEINDEX")));
}

TRuleLookup& TDataModule1::Rules() {
  if (!rules_) rules_ = std::make_unique<TRuleLookup>(*this);
  return *rules_;
}

bool TDataModule1::LocateSerAuthor(int sid, int aid) {
  if (!tblSerAuthors.LocateNearest({sid})) return false;
  for (; !tblSerAuthors.Eof() && tblSerAuthors.AsInteger(QStringLiteral("SERIES_ID")) == sid; tblSerAuthors.Next())
    if (tblSerAuthors.AsInteger(QStringLiteral("AUTHOR_ID")) == aid) return true;
  return false;
}

std::optional<TDataModule1::TSerAuthorLink> TDataModule1::FindSerAuthorLink(int sid, int aid) {
  qrySerAuthorLink.SetParam(QStringLiteral("SERIES_ID"), sid);
  qrySerAuthorLink.SetParam(QStringLiteral("AUTHOR_ID"), aid);
  qrySerAuthorLink.ExecQuery();
  std::optional<TSerAuthorLink> link;
  if (!qrySerAuthorLink.Eof())
    link = TSerAuthorLink{qrySerAuthorLink.Field(0), qrySerAuthorLink.Field(1), qrySerAuthorLink.Field(2)};
  qrySerAuthorLink.Close();
  return link;
}

void TDataModule1::FillSeriesList(const QString& authors_ids, const QString& lang, QList<TIdText>& outSL) {
  outSL.clear();
  const QList<qint64> ids = ParseIdList(authors_ids);
  if (ids.isEmpty()) return;
  // Driven by the links of the authors (indexed), each series once.
  QVariantMap params;
  const QString sql = QStringLiteral(
                          "select distinct s.ID, s.LANG, s.NAMEINDEX from SERIES_AUTHOR sa "
                          "join SERIES s on s.ID = sa.SERIES_ID where ") +
                      IdListCondition(QStringLiteral("sa.AUTHOR_ID"), ids, params) +
                      QStringLiteral(" and s.LANG in (cast(:LANG as varchar(8191)), '0') order by s.NAMEINDEX, s.LANG");
  // A language longer than the column is stored nowhere: only the rules for every language apply.
  const bool fits = FitsColumn(lang, ColumnWidth(QStringLiteral("SERIES"), QStringLiteral("LANG")));
  params.insert(QStringLiteral("LANG"), fits ? lang : QStringLiteral("0"));
  TFbQuery q(pFIBDatabase1);
  q.SetSql(sql);
  BindParams(q, params);
  for (q.ExecQuery(); !q.Eof(); q.Next())
    outSL.append({q.FieldAsString(2) + QLatin1Char(';') + q.FieldAsString(1), q.Field(0).toInt()});
  q.Close();
}

bool TDataModule1::IsAutSerLinkExists(const QString& authors_ids, int serid) {
  const QList<qint64> ids = ParseIdList(authors_ids);
  if (ids.isEmpty()) return false;
  QVariantMap params{{QStringLiteral("SERIES_ID"), serid}};
  TFbQuery q(pFIBDatabase1);
  q.SetSql(QStringLiteral("select first 1 1 from SERIES_AUTHOR where SERIES_ID = :SERIES_ID and ") +
           IdListCondition(QStringLiteral("AUTHOR_ID"), ids, params));
  BindParams(q, params);
  q.ExecQuery();
  const bool exists = !q.Eof();
  q.Close();
  return exists;
}

// Written with one statement, so a filter on the links dataset (a series dialog showing
// another series) cannot turn an existing link into a duplicate insert.
void TDataModule1::SerAutLinkAdd(int sid, int aid, int noptions, const QString& targname, const QString& namedata) {
  // Prepared at connect: an import writes thousands of links.
  TFbQuery& q = qrySerAuthorLinkPut;
  q.SetParam(QStringLiteral("SERIES_ID"), sid);
  q.SetParam(QStringLiteral("AUTHOR_ID"), aid);
  q.SetParam(QStringLiteral("NOPTIONS"), noptions);
  q.SetParam(QStringLiteral("TARGNAME"), targname);
  q.SetParam(QStringLiteral("NAMEDATA"), namedata);
  q.ExecQuery();
  q.Close();
  LinksChanged();
  if (tblSerAuthors.Active() && !InImport) LocateSerAuthor(sid, aid);
}

void TDataModule1::SerAutLinkDel(int sid, int aid) {
  TFbQuery q(pFIBDatabase1);
  q.SetSql(QStringLiteral("delete from SERIES_AUTHOR where SERIES_ID = :SERIES_ID and AUTHOR_ID = :AUTHOR_ID"));
  q.SetParam(QStringLiteral("SERIES_ID"), sid);
  q.SetParam(QStringLiteral("AUTHOR_ID"), aid);
  q.ExecQuery();
  q.Close();
  LinksChanged();
}

// A link written or deleted by a statement is committed as a post through the links
// dataset would be, and shown; during an import the links are not re-read per link.
void TDataModule1::LinksChanged() {
  if (tblSerAuthors.AutoCommit) pFIBTransaction1.CommitRetaining();
  if (tblSerAuthors.Active() && !InImport) tblSerAuthors.Refresh();
}

// The links go with their series (the database cascades the delete).
void TDataModule1::DeleteSeriesAll() {
  TFbQuery q(pFIBDatabase1);
  q.SetSql(QStringLiteral("delete from SERIES"));
  q.ExecQuery();
  q.Close();
  pFIBTransaction1.CommitRetaining();
  for (TFbDataSet* ds : {&tblSeries, &tblSerAuthors}) {
    ds->Close();
    ds->Open();
  }
}

}  // namespace shelvix
