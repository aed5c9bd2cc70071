// The cover and the other pictures of a book, cover suspicion and image references.

#include "base/Settings.h"
#include "model/FB2FileData.h"

#include "ModelTestDocs.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Draws a solid image of the given size and encodes it in the given Qt format name into a byte
// array, so the tests get real picture data with a known width and height.
QByteArray EncodedImage(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkRed);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Base64 wrapped into lines, as books hold it.
QString Base64Lines(const QByteArray& data) {
  // For example, a 200-character encoding becomes lines of 76, 76 and 48 characters with a newline
  // before and after them, so the loader must skip line breaks inside the base64 text.
  const QString text = QString::fromLatin1(data.toBase64());
  QStringList lines;
  for (qsizetype at = 0; at < text.size(); at += 76) lines << text.mid(at, 76);
  return "\n" + lines.join(u'\n') + "\n";
}

// The id, type and text go into the markup unescaped, so test values must not contain quotes or
// markup characters.
QString Binary(const QString& id, const QString& contentType, const QString& text) {
  return QStringLiteral("<binary id=\"%1\" content-type=\"%2\">%3</binary>").arg(id, contentType, text);
}

// A book whose cover refers to coverRef, followed by the given binaries.
QString BookWithCover(const QString& coverRef, const QString& binaries) {
  // The body also refers to "#pic.png"; only the otherPictures test supplies a binary with that
  // id, and LoadPictures(false) ignores that binary, so the cover tests still find Pictures empty.
  return Fb2("<description><title-info><coverpage><image l:href=\"" + coverRef +
             "\"/></coverpage>"
             "</title-info></description><body><section><image l:href=\"#pic.png\"/></section></body>" +
             binaries);
}

// The data refers to nodes of doc (Node(), BinaryNode()), so doc is declared first: it is filled
// before LoadData runs in the body and is destroyed only after data.
struct TBook {
  std::unique_ptr<TXmlDocument> doc;
  TFB2FileData data;
  explicit TBook(const QString& xml) : doc(LoadBookXml(xml)) { data.LoadData(doc.get()); }
};

}  // namespace

class TestFB2Pictures : public QObject {
  Q_OBJECT

 private slots:
  void cover_data();
  void cover();
  void otherPictures();
  void bookWithoutCover();
  void suspiciousCover_data();
  void suspiciousCover();
  void imageLinks_data();
  void imageLinks();
  void linkNameWritesReference();
  void pictureClear();
};

// The content type is the declared type without its "image/" part ("image/png" gives "png", and
// "jpg" stays "jpg"), or "unknown" when no binary matches. The kind and size come from the decoded
// bytes, so a binary declared as jpeg that holds a PNG is still imkPng and 40 x 60.
void TestFB2Pictures::cover_data() {
  QTest::addColumn<QString>("coverRef");
  QTest::addColumn<QString>("binaries");
  QTest::addColumn<QString>("contentType");
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("correct");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("hasData");  // data that is no picture still has a size
  const QByteArray png = EncodedImage(40, 60, "PNG");
  const QByteArray jpeg = EncodedImage(30, 20, "JPEG");
  QTest::newRow("png cover") << "#cover.jpg" << Binary("cover.jpg", "image/png", Base64Lines(png)) << "png"
                             << int(imkPng) << true << 40 << 60 << true;
  QTest::newRow("jpeg cover") << "#c" << Binary("c", "image/jpeg", Base64Lines(jpeg)) << "jpeg" << int(imkJepg) << true
                              << 30 << 20 << true;
  QTest::newRow("said jpeg, holds png") << "#c" << Binary("c", "image/jpeg", Base64Lines(png)) << "jpeg" << int(imkPng)
                                        << true << 40 << 60 << true;
  QTest::newRow("content type without image/")
      << "#c" << Binary("c", "jpg", Base64Lines(jpeg)) << "jpg" << int(imkJepg) << true << 30 << 20 << true;
  QTest::newRow("reference without #") << "c" << Binary("c", "image/png", Base64Lines(png)) << "png" << int(imkPng)
                                       << true << 40 << 60 << true;
  // Two binaries share the id "c"; the expected PNG type, kind and size come from the first of
  // them.
  QTest::newRow("first binary of the id wins")
      << "#c" << Binary("c", "image/png", Base64Lines(png)) + Binary("c", "image/jpeg", Base64Lines(jpeg)) << "png"
      << int(imkPng) << true << 40 << 60 << true;
  // Plain text decodes to bytes, so there is data with a size, but it is not a picture: the kind
  // is imkUnk and the size is 0 x 0.
  QTest::newRow("not a picture") << "#c" << Binary("c", "image/png", Base64Lines("plain text")) << "png" << int(imkUnk)
                                 << false << 0 << 0 << true;
  // Text that is not base64 gives no data at all, so Size() is 0.
  QTest::newRow("not base64") << "#c" << Binary("c", "image/png", "@@@ not base64 @@@") << "png" << int(imkUnk) << false
                              << 0 << 0 << false;
  // No binary has the id "c", so the cover is present but has nothing to load.
  QTest::newRow("binary missing") << "#c" << Binary("other", "image/png", Base64Lines(png)) << "unknown" << int(imkUnk)
                                  << false << 0 << 0 << false;
}

// LoadPictures(false) loads only the cover. In every row the cover counts as present and loaded,
// even when its binary is missing. IsCoverSuspicious(false) must equal !correct: a cover that did
// not load correctly is suspicious even when the size thresholds are not checked.
void TestFB2Pictures::cover() {
  QFETCH(QString, coverRef);
  QFETCH(QString, binaries);
  QFETCH(QString, contentType);
  QFETCH(int, kind);
  QFETCH(bool, correct);
  QFETCH(int, width);
  QFETCH(int, height);
  TBook book(BookWithCover(coverRef, binaries));
  book.data.LoadPictures(false);
  const TFB2Picture& cover = book.data.CoverPage;
  QVERIFY(cover.IsPresent());
  QVERIFY(cover.IsLoaded());
  QCOMPARE(cover.ContentType(), contentType);
  QCOMPARE(int(cover.ImageKind()), kind);
  QCOMPARE(cover.IsLoadedCorrectly(), correct);
  QCOMPARE(cover.Width(), width);
  QCOMPARE(cover.Height(), height);
  QFETCH(bool, hasData);
  QCOMPARE(cover.Size() > 0, hasData);
  QCOMPARE(book.data.IsCoverSuspicious(false), !correct);
  QVERIFY(book.data.Pictures.empty());
}

// Pictures follows the binaries in document order and leaves out the cover's binary. It also lists
// "broken", which no image refers to, so it is built from the binaries and not from the image
// links. "AAAA" decodes to 3 bytes, so that picture has a size but is not loaded correctly.
// Non-cover pictures have a binary node but no image node.
void TestFB2Pictures::otherPictures() {
  const QByteArray png = EncodedImage(10, 12, "PNG");
  TBook book(BookWithCover("#c", Binary("c", "image/png", Base64Lines(png)) +
                                     Binary("pic.png", "image/png", Base64Lines(png)) +
                                     Binary("broken", "image/jpeg", "AAAA")));
  book.data.LoadPictures(true);
  QCOMPARE(book.data.CoverPage.PictureName(), "c");
  QCOMPARE(book.data.Pictures.size(), size_t(2));
  const TFB2Picture& pic = *book.data.Pictures[0];
  QCOMPARE(pic.PictureName(), "pic.png");
  QCOMPARE(pic.Size(), int(png.size()));
  QCOMPARE(pic.Width(), 10);
  QVERIFY(!pic.Node());
  QCOMPARE(pic.BinaryNode().Attribute("id"), std::optional<QString>("pic.png"));
  const TFB2Picture& broken = *book.data.Pictures[1];
  QCOMPARE(broken.Size(), 3);
  QVERIFY(broken.IsLoaded());
  QVERIFY(!broken.IsLoadedCorrectly());

  book.data.LoadPictures(true);  // a second call replaces the pictures
  // Two again and not four: the earlier list was not kept.
  QCOMPARE(book.data.Pictures.size(), size_t(2));
}

// With no coverpage element the cover is absent and its content type is empty, not the "unknown"
// that Clear() gives. It is never suspicious, but the other binary is still listed.
void TestFB2Pictures::bookWithoutCover() {
  TBook book(Fb2("<description><title-info/></description>" +
                 Binary("a", "image/png", Base64Lines(EncodedImage(2, 2, "PNG")))));
  book.data.LoadPictures(true);
  QVERIFY(!book.data.CoverPage.IsPresent());
  QCOMPARE(book.data.CoverPage.ContentType(), "");
  QVERIFY(!book.data.IsCoverSuspicious(true));
  QCOMPARE(book.data.Pictures.size(), size_t(1));
}

// The test sets the limits to 600 wide and 800 high. Only a cover strictly larger is suspicious:
// 600 x 800 passes, and 601 or 801 fails. With 200 KB the rows depend on width and height; a limit
// of 0 KB makes any encoded cover too large. Without thresholds the 700 x 1000 cover is not
// suspicious.
void TestFB2Pictures::suspiciousCover_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("sizeLimitKb");
  QTest::addColumn<bool>("withThreshold");
  QTest::addColumn<bool>("suspicious");
  QTest::newRow("1000 high, 700 wide") << 700 << 1000 << 200 << true << true;
  QTest::newRow("same without thresholds") << 700 << 1000 << 200 << false << false;
  QTest::newRow("800 x 600 is the limit") << 600 << 800 << 200 << true << false;
  QTest::newRow("one pixel wider") << 601 << 800 << 200 << true << true;
  QTest::newRow("one pixel higher") << 600 << 801 << 200 << true << true;
  QTest::newRow("larger than the size limit") << 100 << 100 << 0 << true << true;
}

// MySettings is global. It is restored before QCOMPARE because a failed QCOMPARE returns from the
// slot at once, and the changed limits would then stay in force for the later tests.
void TestFB2Pictures::suspiciousCover() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(int, sizeLimitKb);
  QFETCH(bool, withThreshold);
  QFETCH(bool, suspicious);
  const TMySettings saved = MySettings;
  MySettings.SuspiciousCoverSize = sizeLimitKb;
  MySettings.SuspiciousCoverHeight = 800;
  MySettings.SuspiciousCoverWidth = 600;
  TBook book(BookWithCover("#c", Binary("c", "image/png", Base64Lines(EncodedImage(width, height, "PNG")))));
  book.data.LoadPictures(false);
  const bool answer = book.data.IsCoverSuspicious(withThreshold);
  MySettings = saved;
  QCOMPARE(answer, suspicious);
}

// The expected names are in sorted order, not document order ("b.png" comes before "a.png" in the
// book). The cover link "c" is included, a picture used twice appears twice, an image without a
// reference gives an empty name that sorts first, and an image nested in an image is skipped.
void TestFB2Pictures::imageLinks_data() {
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("images");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("l prefix") << "l"
                            << "<image l:href=\"#b.png\"/><image l:href=\"#a.png\"/>"
                            << QStringList{"a.png", "b.png", "c"};
  QTest::newRow("xlink prefix") << "xlink"
                                << "<image xlink:href=\"#x\"/>" << QStringList{"c", "x"};
  QTest::newRow("reference without #") << "l"
                                       << "<image l:href=\"plain\"/>" << QStringList{"c", "plain"};
  QTest::newRow("same picture twice") << "l"
                                      << "<image l:href=\"#c\"/>" << QStringList{"c", "c"};
  QTest::newRow("image without reference") << "l"
                                           << "<image/>" << QStringList{"", "c"};
  QTest::newRow("image inside an image is not visited")
      << "l"
      << "<image l:href=\"#outer\"><image l:href=\"#inner\"/></image>" << QStringList{"c", "outer"};
}

// Fb2 gets the prefix so that the link attribute is bound to it. Each link reports prefix:href as
// its attribute name, and no image is found because the book has no binaries. IndexOf("c") must
// match the sorted position, and an unknown name gives -1.
void TestFB2Pictures::imageLinks() {
  QFETCH(QString, prefix);
  QFETCH(QString, images);
  QFETCH(QStringList, names);
  const QString href = prefix + ":href";
  TBook book(Fb2("<description><title-info><coverpage><image " + href +
                     "=\"#c\"/></coverpage></title-info>"
                     "</description><body><section><p>x</p>" +
                     images + "</section></body>",
                 prefix));
  book.data.PicLinksLoad();
  QVERIFY(book.data.PicLinksLoaded());
  QStringList found;
  for (qsizetype i = 0; i < book.data.PicLinksList.Count(); ++i) {
    found << book.data.PicLinksList.Names(i);
    const TFB2ImageLink* link = book.data.PicLinksList.Objects(i);
    QCOMPARE(link->LinkName(), book.data.PicLinksList.Names(i));
    QCOMPARE(link->LinkAttr.AttrName(), href);
    QVERIFY(!link->ImageFound());
  }
  QCOMPARE(found, names);
  QCOMPARE(book.data.PicLinksList.IndexOf("c"), qsizetype(names.indexOf("c")));
  QCOMPARE(book.data.PicLinksList.IndexOf("missing"), qsizetype(-1));
}

// SaveToXML writes "#" followed by the link name. The second image had no href, so the attribute
// is created. The new name depends on whether the link already had a name, so the order in which
// Objects() returns the links does not matter.
void TestFB2Pictures::linkNameWritesReference() {
  TBook book(Fb2("<body><image l:href=\"#old\"/><image/></body>"));
  book.data.PicLinksLoad();
  QCOMPARE(book.data.PicLinksList.Count(), 2);
  for (qsizetype i = 0; i < 2; ++i) {
    TFB2ImageLink* link = book.data.PicLinksList.Objects(i);
    link->SetLinkName(link->LinkName().isEmpty() ? "added" : "new.png");
    link->SaveToXML();
  }
  const TXmlNode body = ElementAt(*book.doc, "body");
  QCOMPARE(body.FirstChild().Attribute("l:href"), std::optional<QString>("#new.png"));
  QCOMPARE(body.FirstChild().NextSibling().Attribute("l:href"), std::optional<QString>("#added"));
}

// Clear() resets every field and both nodes; the content type becomes "unknown", not empty.
void TestFB2Pictures::pictureClear() {
  TBook book(BookWithCover("#c", Binary("c", "image/png", Base64Lines(EncodedImage(3, 3, "PNG")))));
  book.data.LoadPictures(false);
  TFB2Picture& cover = book.data.CoverPage;
  cover.Clear();
  QCOMPARE(cover.ContentType(), "unknown");
  QCOMPARE(cover.Size() + cover.Width() + cover.Height(), 0);
  QVERIFY(!cover.IsLoaded() && !cover.IsPresent() && !cover.IsLoadedCorrectly());
  QCOMPARE(int(cover.ImageKind()), int(imkUnk));
  QVERIFY(!cover.Node() && !cover.BinaryNode());
  QCOMPARE(cover.PictureName(), "");
}

QTEST_GUILESS_MAIN(TestFB2Pictures)
#include "tst_fb2pictures.moc"
