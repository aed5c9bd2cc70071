// Events of the author and series datasets: every posted author gets its sound codes
// anew and may bring a new first name; a posted series loses stale sound rows.

#include "base/Settings.h"
#include "refdb/DataModule.h"

namespace shelvix {

void TDataModule1::AttachRecordEvents() {
  tblAuthors.BeforeEdit = [this](TFbDataSet& ds) { tblAuthorsBeforeEdit(ds); };
  tblAuthors.BeforeInsert = [this](TFbDataSet& ds) { tblAuthorsBeforeInsert(ds); };
  tblAuthors.AfterPost = [this](TFbDataSet& ds) { tblAuthorsAfterPost(ds); };
  tblSeries.BeforeEdit = [this](TFbDataSet& ds) { tblSeriesBeforeEdit(ds); };
  tblSeries.BeforeInsert = [this](TFbDataSet& ds) { tblSeriesBeforeInsert(ds); };
  tblSeries.AfterPost = [this](TFbDataSet& ds) { tblSeriesAfterPost(ds); };
  RecalcSoundexHandler = [this] { ReCalcSoundex(); };
}

void TDataModule1::tblAuthorsBeforeEdit(TFbDataSet& DataSet) {
  oldid = static_cast<int>(DataSet.AsInteger(QStringLiteral("ID")));
}

void TDataModule1::tblAuthorsBeforeInsert(TFbDataSet&) { oldid = -1; }

// The old codes go and the new ones come in one commit, so no reader sees an author
// without codes. During an import the importer commits in batches.
void TDataModule1::tblAuthorsAfterPost(TFbDataSet& DataSet) {
  if (oldid >= 0) DeleteSoundexFor(oldid);
  FillSoundexForCurr(!InImport);
  oldid = -1;
  if (MySettings.DoAppendNames && !InImport) AskToAddFirstName(DataSet.AsString(QStringLiteral("TARGFNAME")));
}

void TDataModule1::tblSeriesBeforeEdit(TFbDataSet& DataSet) {
  oldserid = static_cast<int>(DataSet.AsInteger(QStringLiteral("ID")));
}

void TDataModule1::tblSeriesBeforeInsert(TFbDataSet&) { oldserid = -1; }

// Series keep no sound codes; rows of an edited series are removed.
void TDataModule1::tblSeriesAfterPost(TFbDataSet&) {
  if (oldserid >= 0) {
    DeleteSoundexSeriesFor(oldserid);
    if (!InImport) pFIBTransaction1.CommitRetaining();
  }
  oldserid = -1;
}

}  // namespace shelvix
