// Loading every well-formed corpus book into the description model and writing it back
// without changes keeps its bodies, binaries and everything the model does not know.

#include "archive/ArchiveReader.h"
#include "model/FB2FileData.h"
#include "xml/XmlDocument.h"

#include "ModelTestDocs.h"
#include "TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Elements of the title information that the model rewrites in its own order.
bool IsRewrittenTitlePart(const TXmlNode& node) {
  for (const QStringView name : {u"genre", u"author", u"book-title", u"lang", u"sequence"}) {
    if (IsElementNamed(node, name)) return true;
  }
  return false;
}

// The XML of each child that passes the filter, in document order.
QStringList ChildXml(const TXmlNode& parent, const std::function<bool(const TXmlNode&)>& take) {
  QStringList result;
  for (TXmlNode child = parent.FirstChild(); child; child = child.NextSibling()) {
    if (take(child)) result << child.Xml();
  }
  return result;
}

QString GetNameIndexOf(const TFB2AuthorName& p) {
  return GetNameIndex(p.LName.NewValue(), p.FName.NewValue(), p.MName.NewValue(), p.Nickname.NewValue(),
                      p.Homepage.NewValue(), p.Email.NewValue(), p.Id.NewValue());
}

// Everything the model reads, as one text per value, to compare two loads.
QStringList ModelValues(const TFB2FileData& d) {
  QStringList values;
  const auto persons = [&](const TAuthorList& list) {
    for (const auto& p : list) values << GetNameIndexOf(*p);
  };
  const std::function<void(const TSeriesList&)> series = [&](const TSeriesList& list) {
    for (const auto& s : list) {
      values << s->SeriesName.NewValue() + u'#' + s->SeriesNum.NewValue() + u'{';
      series(s->SubSeries);
      values << QStringLiteral("}");
    }
  };
  persons(d.BookAuthors);
  persons(d.DocAuthors);
  persons(d.Translaters);
  for (const auto& g : d.Genre) values << g->NewValue() + u'%' + g->GenreMatch.NewValue();
  series(d.BookSeries);
  series(d.PublishSeries);
  for (const TFB2TagData* tag :
       {&d.BookTitle, &d.DocVersion, &d.Language, &d.ShelvixInfo, &d.ProgramUsed, &d.ISBN, &d.BookName, &d.Publisher,
        &d.City, &d.Year, static_cast<const TFB2TagData*>(&d.DocumentDate), &d.DocumentDate.DateValue})
    values << tag->NewValue();
  values << QString::number(d.CoverPage.Node() ? 1 : 0);
  return values;
}

// A book as the batch run loads it; indented on output only when the run would save it.
std::unique_ptr<TXmlDocument> LoadAsRun(const QString& fileName, bool indented) {
  auto doc = std::make_unique<TXmlDocument>();
  doc->SetPreserveWhiteSpace(false);
  doc->SetIndentStr(QStringLiteral("\t"));
  doc->SetNodeAutoIndent(indented);
  doc->LoadFromFile(fileName);
  return doc;
}

}  // namespace

class TestFB2RoundTrip : public QObject {
  Q_OBJECT

  QTemporaryDir unpacked;  // the books of zipped corpus files

 private slots:
  void corpusBook_data();
  void corpusBook();
};

void TestFB2RoundTrip::corpusBook_data() {
  SHELVIX_NEEDS_CORPUS();
  QTest::addColumn<QString>("fileName");
  QFile manifest(CorpusManifest());
  QVERIFY2(manifest.open(QIODevice::ReadOnly), qPrintable(manifest.fileName()));
  const QJsonArray books = QJsonDocument::fromJson(manifest.readAll()).array();
  int count = 0;
  for (const QJsonValue& value : books) {
    const QJsonObject book = value.toObject();
    if (book["well_formed"].toString() != "well-formed") continue;
    const QString file = book["file"].toString();
    if (book["zipped"].toBool()) {
      // The book inside the ZIP, unpacked by the program's own archive reader.
      TArchiveReader reader;
      const QString folder = unpacked.filePath(file);
      QVERIFY2(reader.Open(CorpusBooksDir() + file) == TArchiveOpenResult::Opened, qPrintable(file));
      QVERIFY2(reader.ExtractAll(folder) && reader.ExtractedFiles().size() == 1, qPrintable(file));
      QTest::newRow(qPrintable(file)) << folder + "/" + reader.ExtractedFiles().first();
    } else {
      QTest::newRow(qPrintable(file)) << CorpusBooksDir() + file;
    }
    ++count;
  }
  QVERIFY2(count > 50, "the manifest lists the well-formed books");
}

void TestFB2RoundTrip::corpusBook() {
  QFETCH(QString, fileName);
  const auto original = LoadAsRun(fileName, false);
  TFB2FileData before;
  before.LoadData(original.get());

  const auto doc = LoadAsRun(fileName, true);
  TFB2FileData data;
  data.LoadData(doc.get());
  QVERIFY(data.SaveXML());
  QVERIFY(!data.Modified());
  QTemporaryDir folder;
  const QString savedFile = folder.filePath(QFileInfo(fileName).fileName());
  doc->SaveToFile(savedFile);
  const auto saved = LoadAsRun(savedFile, false);
  QCOMPARE(saved->Encoding(), original->Encoding());

  // The root's children other than the description: bodies, binaries and the rest.
  const auto notDescription = [](const TXmlNode& n) { return !IsElementNamed(n, u"description"); };
  QCOMPARE(ChildXml(saved->DocumentElement(), notDescription), ChildXml(original->DocumentElement(), notDescription));

  // Description parts the model does not write, in their order.
  const TXmlNode oldDescription = ElementAt(*original, "description");
  const TXmlNode newDescription = ElementAt(*saved, "description");
  const bool hadDocumentInfo = bool(ChildElement(oldDescription, u"document-info"));
  const auto untouched = [&](const TXmlNode& n) {
    return !IsElementNamed(n, u"title-info") && !IsElementNamed(n, u"publish-info") &&
           (hadDocumentInfo || !IsElementNamed(n, u"document-info"));
  };
  QCOMPARE(ChildXml(newDescription, untouched), ChildXml(oldDescription, untouched));
  if (!hadDocumentInfo) QVERIFY(!ChildElement(newDescription, u"document-info").HasChildNodes());

  // A blank value of the title's date is dropped on writing.
  const TXmlNode oldDate = ChildElement(ChildElement(oldDescription, u"title-info"), u"date");
  if (oldDate && oldDate.HasAttribute("value") && oldDate.Attribute("value")->trimmed().isEmpty())
    oldDate.AttributeNodes().Delete(QStringLiteral("value"));

  // Title information: what the model does not rewrite keeps its content and order.
  const auto notRewritten = [](const TXmlNode& n) { return !IsRewrittenTitlePart(n); };
  QCOMPARE(ChildXml(ChildElement(newDescription, u"title-info"), notRewritten),
           ChildXml(ChildElement(oldDescription, u"title-info"), notRewritten));

  // Publishing information keeps everything it held when it had a value, except its
  // empty single values, which are not written.
  const TXmlNode oldPublish = ChildElement(oldDescription, u"publish-info");
  for (const QStringView name : {u"book-name", u"publisher", u"city", u"year", u"isbn"}) {
    RemoveChildElements(oldPublish, name,
                        [](const TXmlNode& n) { return n.HasChildNodes() || n.AttributeNodes().Count() > 0; });
  }
  const TXmlNode newPublish = ChildElement(newDescription, u"publish-info");
  if (newPublish) QCOMPARE(newPublish.Xml(), oldPublish.Xml());
  else if (oldPublish) QVERIFY2(oldPublish.Text().trimmed().isEmpty(), "only an empty publish-info may go");

  // Every value of the model reads back the same.
  TFB2FileData after;
  after.LoadData(saved.get());
  QCOMPARE(ModelValues(after), ModelValues(before));
}

QTEST_GUILESS_MAIN(TestFB2RoundTrip)
#include "tst_fb2roundtrip.moc"
