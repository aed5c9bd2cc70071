// The authors that may be a given person: by the sound of the name in its possible
// orders and abbreviations, by the last name with a matching first name or initial, by
// nickname, e-mail, home page and author id.

#include "refdb/DataModule.h"
#include "refdb/LookupSupport.h"
#include "text/TextWords.h"
#include "text/Util.h"

#include <QSet>

namespace shelvix {

namespace {

const QString kAuthorColumns = QStringLiteral(
    "a.ID, a.NAMEINDEX, a.LANG, a.TARGFNAME, a.TARGMNAME, a.TARGLNAME, a.TARGNNAME, a.TARGEMAIL, a.TARGHPAGE, "
    "a.TARGID");

// One search: the result list and the queries it runs again and again. The variants of
// a name share many codes and a common code names the same authors again and again, so
// each code is asked for once and an author's record is read once.
class TSimilarSearch {
 public:
  TSimilarSearch(TDataModule1& dm, bool withNameIndex, QStringList& out)
      : dm_(dm),
        withNameIndex_(withNameIndex),
        out_(out),
        byCode_(dm.pFIBDatabase1),
        byCodePrefix_(dm.pFIBDatabase1),
        author_(dm.pFIBDatabase1) {
    byCode_.SetSql(QStringLiteral("select AUTHOR_ID from SOUNDEX where SOUNDEX = cast(:SND as varchar(8191))"));
    byCodePrefix_.SetSql(
        QStringLiteral("select AUTHOR_ID from SOUNDEX where SOUNDEX starting with cast(:SND as varchar(8191))"));
    author_.SetSql(QStringLiteral("select ") + kAuthorColumns + QStringLiteral(" from AUTHORS a where a.ID = :ID"));
  }

  // The first name of the search after the names were shifted into empty places: when it
  // is an initial, codes are also matched as prefixes.
  void SetFirstName(const QString& firstName) { firstIsInitial_ = IsInitial(firstName); }

  // Authors with a sound code of the name (last, first, middle).
  void BySound(const QString& l, const QString& f, const QString& m) {
    dm_.SL.clear();
    dm_.GetSoundex(l, f, m);
    const QStringList codes = dm_.SL;
    for (const QString& code : codes)
      if (!prefixesAsked_.contains(code) && !codesAsked_.contains(code)) {
        codesAsked_.insert(code);
        AddAuthorsOf(byCode_, code);
      }
    if (!firstIsInitial_) return;
    for (const QString& code : codes)
      if (!prefixesAsked_.contains(code)) {
        prefixesAsked_.insert(code);
        AddAuthorsOf(byCodePrefix_, code);
      }
  }

  // Authors stored from `key` + ";" on (in name index order) whose target last name is
  // `key`, taken when the first names agree (see FirstNamesAgree).
  void ByLastName(const QString& key, const QString& firstName) {
    if (!Fits("TARGLNAME", key)) return;
    TFbQuery q(dm_.pFIBDatabase1);
    q.SetSql(QStringLiteral("select ") + kAuthorColumns +
             QStringLiteral(" from AUTHORS a where a.NAMEINDEX >= cast(:KEY as varchar(8191)) "
                            "order by a.NAMEINDEX, a.LANG"));
    q.SetParam(QStringLiteral("KEY"), key + QLatin1Char(';'));
    const QString given = firstName.toUpper();
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      if (q.FieldByNameAsString(QStringLiteral("TARGLNAME")).toUpper() != key) break;
      if (FirstNamesAgree(q.FieldByNameAsString(QStringLiteral("TARGFNAME")).toUpper(), given)) AddItem(q);
    }
    q.Close();
  }

  // Authors whose target column (e-mail, home page, id) equals the value.
  void ByColumn(const char* column, const QString& value) {
    if (!Fits(column, value)) return;
    TFbQuery q(dm_.pFIBDatabase1);
    q.SetSql(QStringLiteral("select ") + kAuthorColumns + QStringLiteral(" from AUTHORS a where a.") +
             QString::fromLatin1(column) + QStringLiteral(" = cast(:VALUE as varchar(8191))"));
    q.SetParam(QStringLiteral("VALUE"), value);
    for (q.ExecQuery(); !q.Eof(); q.Next()) AddItem(q);
    q.Close();
  }

 private:
  bool Fits(const char* column, const QString& value) {
    return FitsColumn(value, dm_.ColumnWidth(QStringLiteral("AUTHORS"), QString::fromLatin1(column)));
  }

  // F is the stored, G the given first name, both upper case.
  static bool FirstNamesAgree(const QString& F, const QString& G) {
    const bool sameLetter = !F.isEmpty() && !G.isEmpty() && F[0] == G[0];
    return (IsInitial(G) && sameLetter) || (IsInitial(F) && sameLetter) || F == G;
  }

  void AddAuthorsOf(TFbQuery& q, const QString& code) {
    q.SetParam(QStringLiteral("SND"), code);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      const qint64 id = q.Field(0).toLongLong();
      if (seenIds_.contains(id)) continue;
      author_.SetParam(QStringLiteral("ID"), id);
      author_.ExecQuery();
      if (!author_.Eof()) AddItem(author_);
      author_.Close();
    }
    q.Close();
  }

  // An author met again (most are, through several codes) gives the same item.
  void AddItem(const TFbQuery& row) {
    const qint64 id = row.Field(0).toLongLong();
    if (seenIds_.contains(id)) return;
    seenIds_.insert(id);
    QString item = TDataModule1::GetNameIndexCurrQuery(row);
    if (withNameIndex_)
      item += QLatin1Char('[') + row.FieldByNameAsString(QStringLiteral("NAMEINDEX")) + QLatin1Char(']');
    if (seen_.contains(item)) return;
    seen_.insert(item);
    out_ << item;
  }

  TDataModule1& dm_;
  bool withNameIndex_;
  QStringList& out_;
  QSet<QString> seen_;
  QSet<qint64> seenIds_;
  QSet<QString> codesAsked_;
  QSet<QString> prefixesAsked_;
  TFbQuery byCode_;
  TFbQuery byCodePrefix_;
  TFbQuery author_;
  bool firstIsInitial_ = false;
};

// Fills empty places: without a last name the first name (or else the middle name)
// becomes it; without a first name the middle name does.
void ShiftNames(QString& l, QString& f, QString& m) {
  if (l.isEmpty()) {
    if (!f.isEmpty()) {
      l = f;
      f = m;
    } else {
      l = m;
    }
    m.clear();
  } else if (f.isEmpty() && !m.isEmpty()) {
    f = m;
    m.clear();
  }
}

// The orders and abbreviations in which a name may have been stored.
void SearchNameVariants(TSimilarSearch& search, const QString& l, const QString& f, const QString& m) {
  search.BySound(l, f, m);
  if (!m.isEmpty()) {
    if (!IsInitial(m)) {
      search.BySound(m, f, l);
      search.BySound(m, l, f);
    }
    if (!IsInitial(f)) search.BySound(f, m, l);
    search.BySound(l, f, QString());
    if (m != f) {
      search.BySound(l, m, f);
      if (!IsInitial(m)) search.BySound(l, m, QString());
    }
    if (!IsInitial(f) && !IsInitial(m)) search.BySound(l, MakeInitial(f), MakeInitial(m));
  }
  if (!f.isEmpty()) {
    if (!IsInitial(f)) search.BySound(f, l, m);
    if (m.isEmpty()) search.BySound(l, MakeInitial(f), QString());
  }
}

bool HasAuthors(TFbConnection& connection) {
  TFbQuery q(connection);
  q.SetSql(QStringLiteral("select first 1 1 from AUTHORS"));
  q.ExecQuery();
  const bool any = !q.Eof();
  q.Close();
  return any;
}

}  // namespace

// The authors dataset is not moved: the scan by last name reads with a query of its own,
// so a grid showing the authors keeps its record (and a pending edit is not posted).
void TDataModule1::LoadSimilarList(const QString& alname, const QString& afname, const QString& amname,
                                   const QString& anname, const QString& aemail, const QString& ahpage,
                                   const QString& aid, bool withnameindex, QStringList& outSL) {
  outSL.clear();
  if (!HasAuthors(pFIBDatabase1)) return;
  TSimilarSearch search(*this, withnameindex, outSL);
  QString l = alname.trimmed();
  QString f = afname.trimmed();
  QString m = amname.trimmed();
  if (!(l.isEmpty() && f.isEmpty() && m.isEmpty())) {
    ShiftNames(l, f, m);
    search.SetFirstName(f);
    SearchNameVariants(search, l, f, m);
    const QString lastUpper = l.toUpper();
    search.ByLastName(lastUpper, f);
    QString joined = lastUpper;
    joined.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    if (joined != lastUpper) search.ByLastName(joined, f);
  }
  if (!anname.trimmed().isEmpty()) search.BySound(anname.trimmed(), QString(), QString());
  if (!aemail.trimmed().isEmpty()) search.ByColumn("TARGEMAIL", aemail.trimmed());
  if (!ahpage.trimmed().isEmpty()) search.ByColumn("TARGHPAGE", ahpage.trimmed());
  if (!aid.trimmed().isEmpty()) search.ByColumn("TARGID", aid.trimmed());
}

}  // namespace shelvix
