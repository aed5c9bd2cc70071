/*
 * Holds the editable description of a FictionBook document. LoadData reads title-info,
 * document-info, publish-info and the program's own custom-info into tags and owned lists; SaveXML
 * writes them back into the same libxml document. Saving removes elements of a kind that no item
 * owns, reuses each item's loaded element or creates one, and moves it into schema order with
 * ElementFor and MoveBehind. The document is only pointed at through FXML, which ClearData resets
 * without deleting. LoadPictures and PicLinksLoad read the binaries and image references of the
 * document loaded last.
 */
#include "model/FB2FileData.h"

#include "base/Settings.h"
#include "model/Fb2Dom.h"
#include "xml/XmlDocument.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace shelvix {

namespace {

const QString kAuthor = QStringLiteral("author");
const QString kSequence = QStringLiteral("sequence");
const QString kInfoType = QStringLiteral("info-type");

// The XLink prefix the root declares; without one, the prefix of its first prefixed
// namespace declaration (books name XLink differently, but always declare it first).
QString XlinkPrefix(const TXmlNode& root) {
  // An empty prefix is passed over, since a default namespace declaration does not apply to
  // attributes such as href.
  if (const std::optional<QString> prefix = root.LookupPrefix(QString::fromLatin1(kXlinkNamespaceUri));
      prefix && !prefix->isEmpty())
    return *prefix;
  // nsDef is libxml's list of the declarations on this element in document order; a default
  // declaration has a null prefix and is skipped.
  for (const xmlNs* ns = root.Raw()->nsDef; ns; ns = ns->next) {
    if (ns->prefix) return QString::fromUtf8(reinterpret_cast<const char*>(ns->prefix));
  }
  // Empty when the root declares no prefixed namespace at all.
  return {};
}

// Whether a node is the element of an item of the list; the nodes are gathered once, so
// that asking for every child of a long list stays linear.
template <typename TList>
std::function<bool(const TXmlNode&)> IsNodeOfAny(const TList& list) {
  // The set is shared, so copies of the returned std::function use the one set built here; items
  // without a node add nothing.
  auto nodes = std::make_shared<QSet<const void*>>();
  nodes->reserve(qsizetype(list.size()));
  for (const auto& item : list)
    if (item->Node()) nodes->insert(item->Node().Raw());
  return [nodes](const TXmlNode& node) { return nodes->contains(node.Raw()); };
}

bool IsShelvixInfo(const TXmlNode& node) {
  return IsElementNamed(node, u"custom-info") && node.Attribute(kInfoType) == kShelvixInfoType.toString();
}

// Places each person in an element named name behind anchor, in list order, and
// writes it; returns the last element placed (anchor when the list is empty).
TXmlNode PlacePersons(const TXmlNode& parent, TAuthorList& persons, TXmlNode anchor) {
  // Author elements that no person in the list owns are removed; the element name is always
  // "author", whatever the list holds.
  RemoveChildElements(parent, kAuthor, IsNodeOfAny(persons));
  for (const auto& person : persons) {
    const TXmlNode element = ElementFor(parent, person->Node(), kAuthor);
    MoveBehind(parent, element, anchor);
    // The node is set before SaveToXML because that method writes into Node() and returns at once
    // without one.
    person->SetNode(element);
    person->SaveToXML();
    anchor = element;
  }
  return anchor;
}

// Appends each series in an element of its own at the end of parent and writes it.
void PlaceSeries(const TXmlNode& parent, TSeriesList& series) {
  // Sequence elements no series owns are removed; each series is then appended at the end, so
  // series always follow the other children of parent.
  RemoveChildElements(parent, kSequence, IsNodeOfAny(series));
  for (const auto& one : series) {
    const TXmlNode element = ElementFor(parent, one->Node(), kSequence);
    parent.ChildNodes().Add(element);
    SaveSeriesTo(*one, element);
  }
}

// The single element of a value: the tag's own element (others of its name removed)
// or a new one, placed behind anchor and written.
TXmlNode PlaceSingle(const TXmlNode& parent, TFB2TagData& tag, const QString& name, const TXmlNode& anchor) {
  // Other elements of the name are removed, so exactly one remains.
  RemoveChildElements(parent, name, [&](const TXmlNode& node) { return node == tag.Node(); });
  const TXmlNode element = ElementFor(parent, tag.Node(), name);
  MoveBehind(parent, element, anchor);
  tag.WriteTo(element);
  return element;
}

TXmlNode FirstChildOf(const TXmlNode& parent, std::initializer_list<QStringView> names) {
  // The first name of the list that is present wins, whatever the document order of the elements.
  for (const QStringView name : names) {
    if (const TXmlNode child = ChildElement(parent, name)) return child;
  }
  return {};
}

QString NthEntry(const QString& list, int n) {
  const QStringList entries = list.split(u';');
  // Entries are numbered from 1. Example: "A; B;C" with n 2 gives "B"; n 0 or 4 gives an empty
  // string, and "A;;C" with n 2 gives an empty string too.
  return n >= 1 && n <= entries.size() ? entries[n - 1].trimmed() : QString();
}

}  // namespace

TFB2FileData::~TFB2FileData() { ClearData(); }

// The owned lists free their items; FXML is dropped without being deleted.
void TFB2FileData::ClearData() {
  FXmlnsName.clear();
  BookAuthors.clear();
  DocAuthors.clear();
  Translaters.clear();
  Genre.clear();
  BookSeries.clear();
  PublishSeries.clear();
  Pictures.clear();
  PicLinksList.Clear();
  CoverPage.Clear();
  for (TFB2TagData* tag :
       {&BookTitle, &Keywords, &DocVersion, &Language, &ShelvixInfo, &ProgramUsed, &ISBN, &BookName, &Publisher, &City, &Year})
    tag->Clear();
  DocumentDate.Clear();
  FPicLinksLoaded = false;
  FModified = false;
  SeriesModified = false;
  GenreModified = false;
  DocAuthorModified = false;
  AuthorModified = false;
  FXML = nullptr;
}

void TFB2FileData::LoadData(TXmlDocument* aXML) {
  // Clearing first means an inactive or empty document leaves an empty description, with FXML
  // still set to aXML.
  ClearData();
  FXML = aXML;
  if (!aXML || !aXML->Active()) return;
  const TXmlNode root = aXML->DocumentElement();
  if (!root) return;
  FXmlnsName = XlinkPrefix(root);
  const TXmlNode description = ChildElement(root, u"description");
  // Only direct children of description count; a custom-info is taken only when its info-type is
  // the program's own.
  for (TXmlNode child = description.FirstChild(); child; child = child.NextSibling()) {
    if (IsElementNamed(child, u"title-info")) LoadTitleInfo(child);
    else if (IsElementNamed(child, u"document-info")) LoadDocumentInfo(child);
    else if (IsElementNamed(child, u"publish-info")) LoadPublishInfo(child);
    else if (IsShelvixInfo(child)) ShelvixInfo.Load(child);
  }
}

void TFB2FileData::LoadTitleInfo(const TXmlNode& titleInfo) {
  for (TXmlNode child = titleInfo.FirstChild(); child; child = child.NextSibling()) {
    if (IsElementNamed(child, u"author")) {
      BookAuthors.push_back(std::make_unique<TFB2AuthorName>(child));
    } else if (IsElementNamed(child, u"book-title")) {
      BookTitle.Load(child);
    } else if (IsElementNamed(child, u"lang")) {
      Language.Load(child);
    } else if (IsElementNamed(child, u"keywords")) {
      Keywords.Load(child);
    } else if (IsElementNamed(child, u"coverpage")) {
      // CoverPage is bound to the image inside coverpage, not to coverpage itself; a coverpage
      // without an image leaves it untouched.
      if (const TXmlNode image = ChildElement(child, u"image")) CoverPage.Load(image);
    } else if (IsElementNamed(child, u"genre")) {
      Genre.push_back(std::make_unique<TFB2Genre>(child));
    } else if (IsElementNamed(child, u"sequence")) {
      BookSeries.push_back(std::make_unique<TFB2Series>(child));
      // Nested series are read right after the series element itself.
      BookSeries.back()->LoadSubSeries();
    } else if (IsElementNamed(child, u"translator")) {
      Translaters.push_back(std::make_unique<TFB2AuthorName>(child));
    }
  }
}

void TFB2FileData::LoadDocumentInfo(const TXmlNode& documentInfo) {
  for (TXmlNode child = documentInfo.FirstChild(); child; child = child.NextSibling()) {
    if (IsElementNamed(child, u"author")) DocAuthors.push_back(std::make_unique<TFB2AuthorName>(child));
    else if (IsElementNamed(child, u"date")) DocumentDate.Load(child);
    else if (IsElementNamed(child, u"version")) DocVersion.Load(child);
    else if (IsElementNamed(child, u"program-used")) ProgramUsed.Load(child);
  }
}

void TFB2FileData::LoadPublishInfo(const TXmlNode& publishInfo) {
  for (TXmlNode child = publishInfo.FirstChild(); child; child = child.NextSibling()) {
    if (IsElementNamed(child, u"book-name")) {
      BookName.Load(child);
    } else if (IsElementNamed(child, u"publisher")) {
      Publisher.Load(child);
    } else if (IsElementNamed(child, u"city")) {
      City.Load(child);
    } else if (IsElementNamed(child, u"year")) {
      Year.Load(child);
    } else if (IsElementNamed(child, u"isbn")) {
      ISBN.Load(child);
    } else if (IsElementNamed(child, u"sequence")) {
      PublishSeries.push_back(std::make_unique<TFB2Series>(child));
      PublishSeries.back()->LoadSubSeries();
    }
  }
}

bool TFB2FileData::SaveXML() {
  if (!FXML || !FXML->Active() || !FXML->DocumentElement()) return false;
  const TXmlNode root = FXML->DocumentElement();
  TXmlNode description = ChildElement(root, u"description");
  // A missing description or title-info is created at the first position of its parent.
  if (!description) description = AddFb2Child(root, QStringLiteral("description"), 0);
  TXmlNode titleInfo = ChildElement(description, u"title-info");
  if (!titleInfo) titleInfo = AddFb2Child(description, QStringLiteral("title-info"), 0);

  SaveTitleInfo(titleInfo);
  SaveDocumentInfo(description);
  SavePublishInfo(description);

  // The known parts first, in FictionBook order; other children keep their order.
  int index = 0;
  for (const QStringView name : {u"title-info", u"src-title-info", u"document-info", u"publish-info"}) {
    const TXmlNode part = ChildElement(description, name);
    if (!part) continue;
    TXmlNodeList children = description.ChildNodes();
    if (children.IndexOf(part) != index) {
      children.Remove(part);
      children.Insert(index, part);
    }
    ++index;
  }

  // Runs after the reordering, so the custom-info it may add is not among the moved parts.
  SaveShelvixInfo(description);
  // The result is whether description holds a document-info once everything is written.
  return bool(ChildElement(description, u"document-info"));
}

void TFB2FileData::SaveTitleInfo(const TXmlNode& titleInfo) {
  TXmlNode anchor;
  // Genres come first: unowned genre elements go, and each genre is chained behind the previous
  // one from a null anchor.
  RemoveChildElements(titleInfo, u"genre", IsNodeOfAny(Genre));
  for (const auto& genre : Genre) {
    const TXmlNode element = ElementFor(titleInfo, genre->Node(), QStringLiteral("genre"));
    MoveBehind(titleInfo, element, anchor);
    // As with persons, the node is set before SaveToXML writes into it.
    genre->SetNode(element);
    genre->SaveToXML();
    anchor = element;
  }
  anchor = PlacePersons(titleInfo, BookAuthors, anchor);
  anchor = PlaceSingle(titleInfo, BookTitle, QStringLiteral("book-title"), anchor);

  const QString value = QStringLiteral("value");
  // The title date is not held in a tag; only a blank value attribute is removed from it, and
  // value_or covers an attribute that HasAttribute reported but Attribute did not return.
  if (const TXmlNode date = ChildElement(titleInfo, u"date");
      date && date.HasAttribute(value) && date.Attribute(value).value_or(QString()).trimmed().isEmpty())
    date.AttributeNodes().Delete(value);

  // The names are in reverse schema order, so lang lands behind the latest present of coverpage,
  // date, keywords and annotation, or behind book-title when none is there.
  const TXmlNode langAnchor = FirstChildOf(titleInfo, {u"coverpage", u"date", u"keywords", u"annotation"});
  PlaceSingle(titleInfo, Language, QStringLiteral("lang"), langAnchor ? langAnchor : anchor);

  for (const auto& translator : Translaters) {
    // Unmodified translators keep their element as it is; new ones get an element added to
    // title-info and are not moved afterwards.
    if (!translator->Modified()) continue;
    if (!translator->Node()) translator->SetNode(AddFb2Child(titleInfo, QStringLiteral("translator")));
    translator->SaveToXML();
  }
  // Series are appended last, after lang and the translators.
  PlaceSeries(titleInfo, BookSeries);
}

void TFB2FileData::SaveDocumentInfo(const TXmlNode& description) {
  TXmlNode documentInfo = ChildElement(description, u"document-info");
  if (!documentInfo) documentInfo = AddFb2Child(description, QStringLiteral("document-info"), 1);

  // Document authors are rewritten only when the list changed or a person in it did.
  const bool authorsChanged = DocAuthorModified || std::any_of(DocAuthors.begin(), DocAuthors.end(),
                                                               [](const auto& a) { return a->Modified(); });
  if (authorsChanged) PlacePersons(documentInfo, DocAuthors, TXmlNode());

  // The date is written only when modified; a new date element goes behind program-used, else
  // behind the last document author that already sits in document-info.
  if (DocumentDate.Modified()) {
    if (!DocumentDate.Node()) {
      TXmlNode anchor = ChildElement(documentInfo, u"program-used");
      // The parent check covers an author whose node is null or lies outside this document-info.
      if (!anchor && !DocAuthors.empty() && DocAuthors.back()->Node().ParentNode() == documentInfo)
        anchor = DocAuthors.back()->Node();
      const TXmlNode date = AddFb2Child(documentInfo, QStringLiteral("date"));
      MoveBehind(documentInfo, date, anchor);
      DocumentDate.SetNode(date);
    }
    DocumentDate.SaveToXML();
  }

  if (DocVersion.Modified()) {
    if (!DocVersion.Node()) {
      // In front of the history and the publishers, which follow the version.
      const TXmlNode follower = FirstChildOf(documentInfo, {u"history", u"publisher"});
      // -1 is passed when neither history nor publisher exists.
      const int at = follower ? documentInfo.ChildNodes().IndexOf(follower) : -1;
      DocVersion.SetNode(AddFb2Child(documentInfo, QStringLiteral("version"), at));
    }
    DocVersion.SetValueToXML();
  }
  // Only FModified is cleared here; SeriesModified, GenreModified and the author flags keep their
  // values.
  FModified = false;
}

// The order must match kNames in SavePublishInfo, which pairs the two by index.
std::vector<TFB2TagData*> TFB2FileData::PublishTags() { return {&BookName, &Publisher, &City, &Year, &ISBN}; }

void TFB2FileData::SavePublishInfo(const TXmlNode& description) {
  static const std::array<QString, 5> kNames = {QStringLiteral("book-name"), QStringLiteral("publisher"),
                                                QStringLiteral("city"), QStringLiteral("year"), QStringLiteral("isbn")};
  const std::vector<TFB2TagData*> tags = PublishTags();
  // Without any series or any non-empty publish value the whole publish-info element is removed.
  const bool needed = !PublishSeries.empty() || std::any_of(tags.begin(), tags.end(), [](const TFB2TagData* tag) {
    return !tag->NewValue().isEmpty();
  });

  TXmlNode publishInfo = ChildElement(description, u"publish-info");
  if (!needed) {
    RemoveFromParent(publishInfo);
    return;
  }
  if (!publishInfo) publishInfo = AddFb2Child(description, QStringLiteral("publish-info"), 2);

  for (size_t i = 0; i < tags.size(); ++i) {
    TFB2TagData* tag = tags[i];
    // A tag with a value keeps only its own element; a tag with an empty value loses every element
    // of its name.
    RemoveChildElements(publishInfo, kNames[i],
                        [tag](const TXmlNode& node) { return !tag->NewValue().isEmpty() && node == tag->Node(); });
  }
  RemoveChildElements(publishInfo, kSequence, IsNodeOfAny(PublishSeries));
  // The values are appended in kNames order and the series after them, so any foreign children of
  // publish-info end up in front.
  for (size_t i = 0; i < tags.size(); ++i) {
    TFB2TagData* tag = tags[i];
    if (tag->NewValue().isEmpty()) continue;
    const TXmlNode element = ElementFor(publishInfo, tag->Node(), kNames[i]);
    publishInfo.ChildNodes().Add(element);
    tag->WriteTo(element);
  }
  PlaceSeries(publishInfo, PublishSeries);
}

void TFB2FileData::SaveShelvixInfo(const TXmlNode& description) {
  // Every custom-info of the program is removed before one new element is written, so duplicates
  // from the file collapse into one.
  if (!ShelvixInfo.Modified()) return;
  TXmlNodeList children = description.ChildNodes();
  for (int i = children.Count() - 1; i >= 0; --i) {
    if (IsShelvixInfo(children.Nodes(i))) children.Delete(i);
  }
  if (ShelvixInfo.NewValue().isEmpty()) {
    // An empty value leaves no element, so the tag is detached and no longer counts as modified.
    ShelvixInfo.SetNode(TXmlNode());
    ShelvixInfo.SetModified(false);
    return;
  }
  TXmlNode info = AddFb2Child(description, QStringLiteral("custom-info"));
  info.SetAttribute(kInfoType, kShelvixInfoType.toString());
  ShelvixInfo.SetNode(info);
  ShelvixInfo.SetValueToXML();
}

TFB2AuthorName* TFB2FileData::AddAuthor(TAuthorList& list, const QString& FN, const QString& LN, const QString& MN,
                                        const QString& NN, const QString& HP, const QString& EM, const QString& AID) {
  auto author = std::make_unique<TFB2AuthorName>();
  const std::array<std::pair<TFB2TagData*, const QString*>, 7> parts = {{{&author->FName, &FN},
                                                                         {&author->LName, &LN},
                                                                         {&author->MName, &MN},
                                                                         {&author->Nickname, &NN},
                                                                         {&author->Homepage, &HP},
                                                                         {&author->Email, &EM},
                                                                         {&author->Id, &AID}}};
  // An empty argument leaves its part untouched instead of setting an empty new value.
  for (const auto& [tag, value] : parts) {
    if (!value->isEmpty()) tag->SetNewValue(*value);
  }
  list.push_back(std::move(author));
  // Only FModified is set; the returned pointer is owned by the list and stays valid until the
  // person is erased or the list is cleared.
  FModified = true;
  return list.back().get();
}

TFB2AuthorName* TFB2FileData::AddBookAuthor(const QString& FN, const QString& LN, const QString& MN, const QString& NN,
                                            const QString& HP, const QString& EM, const QString& AID) {
  return AddAuthor(BookAuthors, FN, LN, MN, NN, HP, EM, AID);
}

TFB2AuthorName* TFB2FileData::AddDocAuthor(const QString& FN, const QString& LN, const QString& MN, const QString& NN,
                                           const QString& HP, const QString& EM, const QString& AID) {
  return AddAuthor(DocAuthors, FN, LN, MN, NN, HP, EM, AID);
}

TFB2AuthorName* TFB2FileData::AddTranslater(const QString& FN, const QString& LN, const QString& MN, const QString& NN,
                                            const QString& HP, const QString& EM, const QString& AID) {
  return AddAuthor(Translaters, FN, LN, MN, NN, HP, EM, AID);
}

void TFB2FileData::DeleteAuthor(TAuthorList& List, qsizetype i) {
  // An index outside the list is ignored without touching any flag.
  if (i < 0 || i >= qsizetype(List.size())) return;
  // The element leaves the document before the person is freed, so a later save cannot find it
  // again.
  RemoveFromParent(List[size_t(i)]->Node());
  List.erase(List.begin() + i);
  FModified = true;
  AuthorModified = true;
}

// The name lists are taken in the order first, middle, last, unlike AddAuthor's first, last,
// middle. Example: n 2 with FN "Ivan;Petr" gives FName "Petr"; the result is false when all seven
// entries come out empty.
bool TFB2FileData::GetAuthorFromMulti(int n, const QString& FN, const QString& MN, const QString& LN, const QString& NN,
                                      const QString& HP, const QString& EM, const QString& Id, TAuthorName& an) {
  an.FName = NthEntry(FN, n);
  an.MName = NthEntry(MN, n);
  an.LName = NthEntry(LN, n);
  an.Nickname = NthEntry(NN, n);
  an.Homepage = NthEntry(HP, n);
  an.Email = NthEntry(EM, n);
  an.Id = NthEntry(Id, n);
  return !(an == TAuthorName());
}

QString TFB2FileData::GetFB2Year() const {
  // A publish year wins; otherwise the text of the title-info date is returned, never its value
  // attribute.
  if (!Year.NewValue().isEmpty()) return Year.NewValue();
  if (!FXML || !FXML->Active()) return {};
  const TXmlNode titleInfo = ChildElement(ChildElement(FXML->DocumentElement(), u"description"), u"title-info");
  const TXmlNode date = ChildElement(titleInfo, u"date");
  return date ? date.Text() : QString();
}

void TFB2FileData::LoadPictures(bool AllPages) {
  const TXmlNode root = FXML && FXML->Active() ? FXML->DocumentElement() : TXmlNode();
  // The cover counts as loaded but not correctly loaded until LoadPicture runs on a matching
  // binary.
  CoverPage.SetIsLoaded(true);
  CoverPage.SetIsLoadedCorrectly(false);
  if (CoverPage.Node()) {
    CoverPage.SetIsPresent(true);
    QString reference;
    const TXmlNodeList attributes = CoverPage.Node().AttributeNodes();
    for (int i = 0; i < attributes.Count(); ++i) {
      const TXmlNode attribute = attributes.Nodes(i);
      const std::optional<QString> value = attribute.NodeValue();
      // Any prefix is accepted for href, so a cover is found even when the book names XLink
      // differently.
      if (attribute.NodeName().endsWith(u":href") && value) {
        reference = LinkTarget(*value);
        break;
      }
    }
    if (!reference.isEmpty()) {
      for (TXmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        // The cover binary is the first top-level binary whose id equals the link target.
        if (IsElementNamed(child, u"binary") && child.Attribute(QStringLiteral("id")) == reference) {
          CoverPage.LoadPicture(child);
          break;
        }
      }
    }
  } else {
    CoverPage.Clear();
    CoverPage.SetContentType(QString());
  }

  if (!AllPages) return;
  // Pictures is rebuilt from every top-level binary except the cover's own, matched by its picture
  // name.
  Pictures.clear();
  const QString coverName = CoverPage.PictureName();
  for (TXmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
    if (!IsElementNamed(child, u"binary")) continue;
    if (!coverName.isEmpty() && child.Attribute(QStringLiteral("id")) == coverName) continue;
    auto picture = std::make_unique<TFB2Picture>();
    picture->LoadPicture(child);
    Pictures.push_back(std::move(picture));
  }
}

void TFB2FileData::PicLinksLoad() {
  PicLinksList.Clear();
  const TXmlNode root = FXML && FXML->Active() ? FXML->DocumentElement() : TXmlNode();
  // The walk recurses through element children only; each image is stored under its link name and
  // passed the XLink prefix found at load.
  const std::function<void(const TXmlNode&)> walk = [&](const TXmlNode& node) {
    if (IsElementNamed(node, u"image")) {
      auto link = std::make_unique<TFB2ImageLink>(node, FXmlnsName);
      const QString name = link->LinkName();
      PicLinksList.Add(name, std::move(link));
      return;  // nothing inside an image is a reference
    }
    for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
      if (child.NodeType() == TXmlNodeType::Element) walk(child);
    }
  };
  if (root) walk(root);
  FPicLinksLoaded = true;
}

bool TFB2FileData::IsCoverSuspicious(bool WithTreshold) const {
  if (!CoverPage.IsPresent()) return false;
  // A present cover without a positive size, height or width counts as suspicious even without the
  // threshold.
  if (CoverPage.Size() <= 0 || CoverPage.Height() <= 0 || CoverPage.Width() <= 0) return true;
  if (!WithTreshold) return false;
  // The size setting is taken in kilobytes; widening to qint64 before multiplying by 1024 keeps
  // large settings from overflowing.
  return qint64(CoverPage.Size()) > qint64(MySettings.SuspiciousCoverSize) * 1024 ||
         CoverPage.Height() > MySettings.SuspiciousCoverHeight || CoverPage.Width() > MySettings.SuspiciousCoverWidth;
}

qint64 TFB2FileData::FileSize() const {
  if (!FXML) return -1;
  const QFileInfo file(FXML->FileName());
  // -1 also when the file named by the document no longer exists.
  return file.exists() ? file.size() : -1;
}

bool TFB2FileData::Modified() const {
  const auto anyModified = [](const auto& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& item) { return item->Modified(); });
  };
  // Genres are asked through the base TFB2TagData::Modified; of the publish data only ISBN is
  // consulted, and publish series are not.
  return BookTitle.Modified() || DocVersion.Modified() || DocumentDate.Modified() || Language.Modified() ||
         ISBN.Modified() || ShelvixInfo.Modified() || FModified || SeriesModified || GenreModified ||
         DocAuthorModified || AuthorModified || anyModified(BookAuthors) || anyModified(DocAuthors) ||
         anyModified(Translaters) ||
         std::any_of(Genre.begin(), Genre.end(), [](const auto& g) { return g->TFB2TagData::Modified(); }) ||
         anyModified(BookSeries);
}

}  // namespace shelvix
