#pragma once
// The description of one book: authors, title, genres, language, series, document and
// publishing information, the cover, the pictures and the program's own information
// element, loaded from the book's XML document and written back into it.

#include "model/AuthorName.h"
#include "model/FB2AuthorName.h"
#include "model/FB2Date.h"
#include "model/FB2Genre.h"
#include "model/FB2Picture.h"
#include "model/FB2Series.h"
#include "model/FB2TagData.h"
#include "model/PicLinksList.h"

#include <memory>
#include <vector>

namespace shelvix {

class TXmlDocument;

using TAuthorList = std::vector<std::unique_ptr<TFB2AuthorName>>;
using TGenreTagList = std::vector<std::unique_ptr<TFB2Genre>>;
using TSeriesList = std::vector<std::unique_ptr<TFB2Series>>;
using TPictureList = std::vector<std::unique_ptr<TFB2Picture>>;

// The "info-type" of the program's own "custom-info" element.
inline constexpr QStringView kShelvixInfoType = u"shelvix-info";

class TFB2FileData {
 public:
  TFB2FileData() = default;
  ~TFB2FileData();
  TFB2FileData(const TFB2FileData&) = delete;
  TFB2FileData& operator=(const TFB2FileData&) = delete;

  // Empties every list, tag and flag and forgets the document.
  void ClearData();
  // Loads the description of the document. Errors of the document service
  // (TXmlError) are passed on.
  void LoadData(TXmlDocument* aXML);
  // Writes the model back into the document: genres, authors, title, language,
  // translators and series in FictionBook order in the title information; changed
  // document authors, date and version; the publishing information; the order of the
  // description's parts; the own information element. What the model does not know
  // stays as it is. True when the document information exists afterwards.
  bool SaveXML();

  // New persons without element; each non-empty argument becomes a modified part.
  TFB2AuthorName* AddBookAuthor(const QString& FN, const QString& LN, const QString& MN, const QString& NN,
                                const QString& HP, const QString& EM, const QString& AID);
  TFB2AuthorName* AddDocAuthor(const QString& FN, const QString& LN, const QString& MN, const QString& NN,
                               const QString& HP, const QString& EM, const QString& AID);
  TFB2AuthorName* AddTranslater(const QString& FN, const QString& LN, const QString& MN, const QString& NN,
                                const QString& HP, const QString& EM, const QString& AID);
  // Removes the person at index i of the list, and its element from the document.
  void DeleteAuthor(TAuthorList& List, qsizetype i);

  // Fills an with the n-th entry (from 1), trimmed, of each ";"-separated list; a list
  // with fewer entries gives an empty part. True when some part is not empty.
  static bool GetAuthorFromMulti(int n, const QString& FN, const QString& MN, const QString& LN, const QString& NN,
                                 const QString& HP, const QString& EM, const QString& Id, TAuthorName& an);

  // The publishing year, or the title information's date when there is none.
  QString GetFB2Year() const;

  // Decodes the cover and, with AllPages, every other binary into Pictures.
  void LoadPictures(bool AllPages);
  // Collects every "image" element of the document into PicLinksList.
  void PicLinksLoad();
  // A present cover without size or dimensions; with WithTreshold also one larger
  // than the settings SuspiciousCoverSize (KB), SuspiciousCoverHeight, SuspiciousCoverWidth.
  bool IsCoverSuspicious(bool WithTreshold) const;

  // Size of the document's file, -1 when it cannot be found.
  qint64 FileSize() const;
  // Any change of title, version, date, language, ISBN, own information, persons,
  // genres or book series (publishing information does not count).
  bool Modified() const;
  void SetModified(bool value) { FModified = value; }
  bool PicLinksLoaded() const { return FPicLinksLoaded; }
  TXmlDocument* XML() const { return FXML; }
  // The XLink prefix of the document ("l" for l:href), empty when none is declared.
  const QString& XmlnsName() const { return FXmlnsName; }

  bool GenreModified = false;
  TAuthorList BookAuthors;
  TAuthorList DocAuthors;
  TAuthorList Translaters;
  TGenreTagList Genre;
  TSeriesList BookSeries;
  TSeriesList PublishSeries;
  TPictureList Pictures;
  TFB2TagData BookTitle;
  // The title information's keywords, read only: nothing of the program changes them.
  TFB2TagData Keywords;
  TFB2TagData DocVersion;
  TFB2TagData Language;
  TFB2TagData ShelvixInfo;
  TFB2TagData ProgramUsed;
  TFB2TagData ISBN;
  TFB2TagData BookName;
  TFB2TagData Publisher;
  TFB2TagData City;
  TFB2TagData Year;
  TFB2Date DocumentDate;
  TFB2Picture CoverPage;
  TPicLinksList PicLinksList;
  bool DocAuthorModified = false;
  bool AuthorModified = false;
  bool SeriesModified = false;

 private:
  TFB2AuthorName* AddAuthor(TAuthorList& list, const QString& FN, const QString& LN, const QString& MN,
                            const QString& NN, const QString& HP, const QString& EM, const QString& AID);
  void LoadTitleInfo(const TXmlNode& titleInfo);
  void LoadDocumentInfo(const TXmlNode& documentInfo);
  void LoadPublishInfo(const TXmlNode& publishInfo);
  void SaveTitleInfo(const TXmlNode& titleInfo);
  void SaveDocumentInfo(const TXmlNode& description);
  void SavePublishInfo(const TXmlNode& description);
  void SaveShelvixInfo(const TXmlNode& description);
  std::vector<TFB2TagData*> PublishTags();

  TXmlDocument* FXML = nullptr;
  bool FModified = false;
  bool FPicLinksLoaded = false;
  QString FXmlnsName;
};

}  // namespace shelvix
