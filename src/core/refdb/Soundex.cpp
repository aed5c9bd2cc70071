// Sound codes of the authors' target names: coding a name, storing the codes of a
// record, and rebuilding them all.

#include "base/UserInterface.h"
#include "refdb/DataModule.h"
#include "refdb/LookupSupport.h"
#include "text/TextWords.h"

#include <algorithm>

namespace shelvix {

namespace {

// Words in front of a first name that are not a first name of their own.
bool IsNameParticle(const QString& word) {
  static const QStringList particles{
      QStringLiteral("DE"),    QStringLiteral("DA"),   QStringLiteral("DI"),   QStringLiteral("DEL"),
      QStringLiteral("D"),     QStringLiteral("LA"),   QStringLiteral("DU"),   QStringLiteral("LE"),
      QStringLiteral("VAN"),   QStringLiteral("VON"),  QStringLiteral("DELA"), QStringLiteral("ДЕ"),
      QStringLiteral("ДА"),    QStringLiteral("ДИ"),   QStringLiteral("ДЕЛЬ"), QStringLiteral("Д"),
      QStringLiteral("ЛА"),    QStringLiteral("ДЮ"),   QStringLiteral("ЛЕ"),   QStringLiteral("ВАН"),
      QStringLiteral("ФОН"),   QStringLiteral("ДЕЛА"), QStringLiteral("МАК"),  QStringLiteral("СЕНТ"),
      QStringLiteral("SAINT"), QStringLiteral("ЛЯ")};
  return particles.contains(word.toUpper());
}

void AddSortedOnce(QStringList& list, const QString& text) {
  const auto place = std::lower_bound(list.begin(), list.end(), text);
  if (place == list.end() || *place != text) list.insert(place, text);
}

// Name parts are coded from at most this many characters. Stored names are far shorter
// (their columns are narrower) and a word's code comes from its beginning, so the cut
// changes no code that could match; it keeps a 10,000-character name from a book from
// costing seconds.
constexpr qsizetype kCodedPartLength = 256;

// Authors read per commit while the codes are rebuilt.
constexpr int kRecalcBatch = 500;

void FillSoundexListOfCurrent(TDataModule1& dm) {
  const TFbDataSet& a = dm.tblAuthors;
  dm.FillSoundexList(a.AsString(QStringLiteral("TARGLNAME")), a.AsString(QStringLiteral("TARGFNAME")),
                     a.AsString(QStringLiteral("TARGMNAME")), a.AsString(QStringLiteral("TARGNNAME")));
}

// Runs the prepared insert of the sound-code query for every code of an author.
void InsertCodes(TFbQuery& insert, const QVariant& authorId, const QStringList& codes) {
  for (const QString& code : codes) {
    insert.SetParam(QStringLiteral("AUTHOR_ID"), authorId);
    insert.SetParam(QStringLiteral("SOUNDEX"), code);
    insert.ExecQuery();
  }
}

}  // namespace

// A code as stored: cut to the column's width (a name of more than three words gives a
// longer code), so that stored and searched codes compare alike.
QString TDataModule1::SoundCode(const QString& code) {
  const int width = ColumnWidth(QStringLiteral("SOUNDEX"), QStringLiteral("SOUNDEX"));
  return width > 0 ? code.left(width).trimmed() : code.trimmed();
}

void TDataModule1::GetSoundex(const QString& lastName, const QString& firstName, const QString& middleName) {
  const QString alname = lastName.left(kCodedPartLength);
  const QString afname = firstName.left(kCodedPartLength);
  const QString amname = middleName.left(kCodedPartLength);
  const QString sep = QStringLiteral(";");
  const auto add = [&](const QString& text) {
    DM.SoundEx(text);
    for (const QString& code : DM.OutList()) {
      const QString stored = SoundCode(code);
      if (!stored.isEmpty()) AddSortedOnce(SL, stored);
    }
  };
  add(alname + sep + afname);
  if (afname.contains(QLatin1Char(' '))) {
    const QString firstWord = afname.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (!firstWord.isEmpty() && !IsNameParticle(firstWord)) add(alname + sep + firstWord);
  }
  if (!alname.isEmpty() && !afname.isEmpty() && !amname.isEmpty()) {
    add(alname + sep + afname + sep + amname);
    if (!IsInitial(amname) || IsInitial(afname)) add(alname + sep + amname);
  }
}

void TDataModule1::FillSoundexList(const QString& alname, const QString& afname, const QString& amname,
                                   const QString& anname) {
  SL.clear();
  if (!(alname + afname + amname).trimmed().isEmpty()) GetSoundex(alname, afname, amname);
  if (!anname.trimmed().isEmpty()) GetSoundex(anname, QString(), QString());
}

void TDataModule1::FillSoundexForCurr(bool docommit) {
  FillSoundexListOfCurrent(*this);
  InsertCodes(qrySoundex, tblAuthors.Value(QStringLiteral("ID")), SL);
  qrySoundex.Close();
  if (docommit) pFIBTransaction1.CommitRetaining();
}

// Runs for every author written (an import writes thousands): prepared at connect.
void TDataModule1::DeleteSoundexFor(int author_id) {
  qrySoundexDelete.SetParam(QStringLiteral("AUTHOR_ID"), author_id);
  qrySoundexDelete.ExecQuery();
  qrySoundexDelete.Close();
}

void TDataModule1::DeleteSoundexSeriesFor(int series_id) {
  TFbQuery q(pFIBDatabase1);
  q.SetSql(QStringLiteral("delete from SERIES_SOUNDEX where SERIES_ID = :SERIES_ID"));
  q.SetParam(QStringLiteral("SERIES_ID"), series_id);
  q.ExecQuery();
  q.Close();
}

// Commits after every batch of authors (not after every code): the result is the same
// and a large table takes minutes instead of hours.
void TDataModule1::ReCalcSoundex() {
  tblAuthors.DisableControls();
  struct TResumeGrid {
    TFbDataSet& ds;
    ~TResumeGrid() { ds.EnableControls(); }
  } resume{tblAuthors};

  TFbQuery clear(pFIBDatabase1);
  clear.SetSql(QStringLiteral("delete from SOUNDEX"));
  clear.ExecQuery();
  clear.Close();
  pFIBTransaction1.CommitRetaining();

  TFbQuery authors(pFIBDatabase1);
  authors.SetSql(QStringLiteral("select ID, TARGLNAME, TARGFNAME, TARGMNAME, TARGNNAME from AUTHORS"));
  int done = 0;
  for (authors.ExecQuery(); !authors.Eof(); authors.Next()) {
    FillSoundexList(authors.FieldAsString(1), authors.FieldAsString(2), authors.FieldAsString(3),
                    authors.FieldAsString(4));
    InsertCodes(qrySoundex, authors.Field(0), SL);
    if (++done % kRecalcBatch == 0) {
      pFIBTransaction1.CommitRetaining();
      ui_.ProcessMessages();
    }
  }
  authors.Close();
  qrySoundex.Close();
  pFIBTransaction1.CommitRetaining();
  SetIndexStat();
}

QString TDataModule1::GetCurSoundex() {
  FillSoundexListOfCurrent(*this);
  const QString lineBreak = QStringLiteral("\n\r");
  QString text = GetNameIndexCurr() + lineBreak + QString::number(SL.size());
  for (const QString& code : SL) text += lineBreak + code;
  return text;
}

}  // namespace shelvix
