// The picture check: references, unused binaries, renaming to the extension of the
// image kind, content types, warning lines and log lines; bad picture data; the
// corpus books with binaries.

#include "base/RunLog.h"
#include "base/Settings.h"
#include "checks/PictureChecks.h"
#include "model/FB2FileData.h"
#include "model/PictureData.h"
#include "text/Util.h"

#include "../model/ModelTestDocs.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// The full path handed to CheckPicture; the log shows only kBookName.
const QString kBookPath = QStringLiteral("/books/in/book.fb2");
const QString kBookName = QStringLiteral("book.fb2");
// Passed both to the check and to LogIndent, so written and expected lines carry the same
// indentation.
constexpr int kLevel = 1;
constexpr int kCover = -1;  // the picture under test: the cover, or an index into Pictures
// A GIF of one pixel (Qt reads GIF but does not write it).
const QString kGif = QStringLiteral("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

// Encodes image into memory in the named format. A quality of -1 keeps the encoder's default, and
// a failed save leaves the array empty.
QByteArray EncodedImage(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// An 8 × 6 picture of one colour; pngWholeness expects its width of 8 back.
QByteArray SmallImage(const char* format) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  return EncodedImage(image, format);
}

// Base64 wrapped into lines, as books hold it.
QString Base64Lines(const QByteArray& data) {
  // Each 76-character piece is preceded by a line break, and one more break ends the text; the
  // reserve counts one break per line plus two. For 100 base64 characters the result is a break,
  // 76 characters, a break, 24 characters and a break.
  const QByteArray text = data.toBase64();
  QString lines;
  lines.reserve(text.size() + text.size() / 76 + 2);
  for (qsizetype at = 0; at < text.size(); at += 76) lines += u'\n' + QString::fromLatin1(text.mid(at, 76));
  return lines + u'\n';
}

// A binary element; a null id or content type leaves the attribute out.
QString Bin(const QString& id, const QString& contentType, const QString& text) {
  // A null QString leaves the attribute out, while an empty but non-null one writes it with an
  // empty value.
  QString attributes;
  if (!id.isNull()) attributes += QStringLiteral(" id=\"%1\"").arg(id);
  if (!contentType.isNull()) attributes += QStringLiteral(" content-type=\"%1\"").arg(contentType);
  return "<binary" + attributes + ">" + text + "</binary>";
}

// An image element; "{P}" stands for the book's XLink prefix. A null href leaves the
// reference out.
QString Img(const QString& href) {
  return href.isNull() ? QStringLiteral("<image/>") : QStringLiteral("<image {P}:href=\"%1\"/>").arg(href);
}

// A book with a cover referring to coverRef (none when null), a body holding bodyXml
// and the binaries behind it.
QString Book(const QString& coverRef, const QString& bodyXml, const QString& binaries, const QString& prefix) {
  // A null coverRef builds no coverpage at all, whereas an empty one would build a cover image
  // with an empty reference.
  const QString cover = coverRef.isNull() ? QString() : "<coverpage>" + Img(coverRef) + "</coverpage>";
  const QString content = "<description><title-info>" + cover + "<lang>ru</lang></title-info></description>" +
                          "<body><section>" + bodyXml + "<p>text</p></section></body>" + binaries;
  // The prefix goes into every image element, including those the caller put in bodyXml, and Fb2
  // receives it for the document as well.
  return Fb2(QString(content).replace(QStringLiteral("{P}"), prefix), prefix);
}

// Visits the element descendants of node depth first, in document order, parents before children.
// node itself is not visited, and non-element children are skipped along with anything below them.
template <typename TFunction>
void ForEachElement(const TXmlNode& node, const TFunction& visit) {
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() != TXmlNodeType::Element) continue;
    visit(child);
    ForEachElement(child, visit);
  }
}

// The reference of an image element: its first href attribute, with any prefix or
// none; "" for none.
QString AnyHref(const TXmlNode& image) {
  // The model reads only the book's own prefix, but this accepts an href under any prefix, so
  // ImageRefs sees every reference present in the XML.
  const TXmlNodeList attributes = image.AttributeNodes();
  for (int i = 0; i < attributes.Count(); ++i) {
    const QString name = attributes.Nodes(i).NodeName();
    if (name == u"href" || name.endsWith(u":href")) return attributes.Nodes(i).NodeValue().value_or(QString());
  }
  return {};
}

// The references of all image elements in document order.
QStringList ImageRefs(const TXmlDocument& doc, const std::function<QString(const TXmlNode&)>& href = AnyHref) {
  QStringList refs;
  ForEachElement(doc.DocumentElement(), [&](const TXmlNode& node) {
    if (IsElementNamed(node, u"image")) refs << href(node);
  });
  return refs;
}

// Only binaries directly under the root element are collected.
QList<TXmlNode> Binaries(const TXmlDocument& doc) {
  QList<TXmlNode> binaries;
  for (TXmlNode child = doc.DocumentElement().FirstChild(); child; child = child.NextSibling()) {
    if (IsElementNamed(child, u"binary")) binaries << child;
  }
  return binaries;
}

QStringList BinaryIds(const TXmlDocument& doc) {
  QStringList ids;
  // A binary without an id shows as "".
  for (const TXmlNode& binary : Binaries(doc)) ids << binary.Attribute("id").value_or(QString());
  return ids;
}

QStringList WarningLines(const TFB2Picture& pict) {
  QStringList lines;
  // Each line reads as tag, colon and text, for example "6:" followed by the unused-attachment
  // warning.
  for (const TWarningLine& line : pict.Warnings) lines << QString::number(line.Tag) + u':' + line.Text;
  return lines;
}

// What the check writes for texts: warning lines of the book at kLevel.
QStringList LogLines(const QStringList& texts) {
  QStringList lines;
  // Each text begins with a blank, so a line becomes the prefix for 1, the indentation of kLevel,
  // "book.fb2:" and then the text.
  for (const QString& text : texts) lines << TRunLog::PrefixFor(1) + LogIndent(kLevel) + kBookName + u':' + text;
  return lines;
}

// A loaded book, its log and the check's context.
struct TCheckedBook {
  std::unique_ptr<TXmlDocument> doc;
  TFB2FileData data;
  TRunLog log;
  TMySettings settings;
  bool fileChanged = false;

  // allPages: the other pictures are loaded, as when all pictures are checked.
  TCheckedBook(std::unique_ptr<TXmlDocument> document, bool checkAll, bool allPages) : doc(std::move(document)) {
    // DoCheckAllPuctures decides whether a picture that is referenced elsewhere may still be
    // renamed, as the "referenced twice" rows show.
    settings.DoCheckAllPuctures = checkAll;
    data.LoadData(doc.get());
    data.LoadPictures(allPages);
  }

  // kCover selects the cover page; any other value indexes Pictures, which has entries only when
  // the other pictures were loaded.
  TFB2Picture& Picture(int index) { return index == kCover ? data.CoverPage : *data.Pictures[size_t(index)]; }

  bool Check(TFB2Picture& pict, bool isCover) {
    // The check receives the model, log, settings, change flag, path and level as one context, and
    // sets fileChanged through it.
    return CheckPicture({data, log, settings, fileChanged, kBookPath, kLevel}, pict, isCover);
  }
};

// The link list holds exactly the references of the document, sorted by name.
void VerifyLinkList(const TCheckedBook& book) {
  // Also requires each entry's name to equal its object's LinkName, so a rename has to reach both.
  QStringList listed;
  const TPicLinksList& links = book.data.PicLinksList;
  for (qsizetype i = 0; i < links.Count(); ++i) {
    QCOMPARE(links.Names(i), links.Objects(i)->LinkName());
    listed << links.Names(i);
  }
  QStringList expected;
  // The references under the book's XLink prefix, as the model reads them.
  const QString hrefName = book.data.XmlnsName() + ":href";
  const auto modelHref = [&](const TXmlNode& image) { return image.Attribute(hrefName).value_or(QString()); };
  // LinkTarget turns each reference into the name the list is keyed by, and sorting matches the
  // list's order by name.
  for (const QString& ref : ImageRefs(*book.doc, modelHref)) expected << LinkTarget(ref);
  expected.sort();
  QCOMPARE(listed, expected);
}

// A JPEG whose frame header claims the given size: the decoder would have to refuse
// it, only the header tells the size.
QByteArray JpegClaiming(int width, int height) {
  // The assert expects a baseline frame header, marker FF C0, in the encoded data. After the
  // marker come two length bytes and one precision byte, so the height is at offset 5 and the
  // width at offset 7, both big-endian 16-bit. Only the header changes; the scan data still
  // describes 8 × 6 pixels.
  QByteArray jpeg = SmallImage("JPEG");
  const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  Q_ASSERT(frame > 0);
  qToBigEndian<quint16>(quint16(height), jpeg.data() + frame + 5);
  qToBigEndian<quint16>(quint16(width), jpeg.data() + frame + 7);
  return jpeg;
}

// The first half of a JPEG whose scan data is most of it.
QByteArray HalfJpeg() {
  // Random pixels at quality 95 barely compress, so scan data fills most of the file. The fixed
  // seed gives the same bytes on every run, and the first half still holds all the headers.
  QImage image(64, 64, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y)
    random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
  const QByteArray jpeg = EncodedImage(image, "JPEG", 95);
  return jpeg.left(jpeg.size() / 2);
}

// A noisy grey JPEG; 4600 × 4100 pixels make about 30 MB.
QByteArray ThirtyMegabyteJpeg(int width, int height) {
  // QImage pads each row to a multiple of four bytes, so bytesPerLine / 4 words fill a whole row
  // including its padding; the fixed seed makes the result repeatable.
  QImage image(width, height, QImage::Format_Grayscale8);
  QRandomGenerator random(20240601);
  for (int y = 0; y < height; ++y)
    random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.bytesPerLine() / 4);
  return EncodedImage(image, "JPEG", 100);
}

// A PNG with one byte of its last data chunk changed (a critical chunk's checksum no
// longer matches).
QByteArray PngWithBrokenData() {
  QByteArray png = SmallImage("PNG");
  // Four bytes past the last "IDAT" is the first byte of that chunk's data; flipping bits in its
  // third byte leaves the stored CRC no longer matching.
  const qsizetype data = png.lastIndexOf("IDAT") + 4;
  png[data + 2] = char(png[data + 2] ^ 0x5A);
  return png;
}

// The same for a text chunk, which the PNG decoder only warns about.
QByteArray PngWithBrokenText() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  image.setText("Comment", "picture");
  QByteArray png = EncodedImage(image, "PNG");
  // Four bytes past "tEXt" is the first letter of the keyword "Comment"; XOR with 0x20 switches
  // its case, so the chunk's CRC no longer matches.
  const qsizetype text = png.indexOf("tEXt") + 4;
  png[text] = char(png[text] ^ 0x20);
  return png;
}

}  // namespace

// The slots are defined below.
class TestPictureChecks : public QObject {
  Q_OBJECT

 private slots:
  void checkPicture_data();
  void checkPicture();
  void imageFoundMarks();
  void pngWholeness_data();
  void pngWholeness();
  void largePicture_data();
  void largePicture();
  void corpusBook_data();
  void corpusBook();
};

// picture is kCover or an index into Pictures. checkAll sets DoCheckAllPuctures and also loads the
// other pictures. ok is CheckPicture's answer, and ids and refs are the binary ids and image
// references afterwards. contentType is the checked binary's attribute, logTexts pass through
// LogLines, warnings read "tag:text", and changed is the change flag.
void TestPictureChecks::checkPicture_data() {
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("coverRef");
  QTest::addColumn<QString>("bodyXml");
  QTest::addColumn<QString>("binaries");
  QTest::addColumn<int>("picture");
  QTest::addColumn<bool>("checkAll");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QStringList>("ids");
  QTest::addColumn<QStringList>("refs");
  QTest::addColumn<QString>("contentType");
  QTest::addColumn<QStringList>("logTexts");
  QTest::addColumn<QStringList>("warnings");
  QTest::addColumn<bool>("changed");

  const QString png = Base64Lines(SmallImage("PNG"));
  const QString jpeg = Base64Lines(SmallImage("JPEG"));
  const QString none;
  const QString l = QStringLiteral("l");
  const QString typePng = QStringLiteral("image/png");
  const QString typeJpeg = QStringLiteral("image/jpeg");
  const QStringList nothing;

  // PNG data under a .jpg name, referenced only by the cover. The binary and the reference become
  // cover.png, the content type follows, and the two log lines appear in that order.
  QTest::newRow("png cover named .jpg, referenced once")
      << l << "#cover.jpg"
      << "" << Bin("cover.jpg", typeJpeg, png) << kCover << false << true << QStringList{"cover.png"}
      << QStringList{"#cover.png"} << typePng
      << QStringList{" Имя обложки заменено с \"cover.jpg\" на \"cover.png\"",
                     " Атрибут обложки \"cover.png\" content-type заменен с \"image/jpeg\" на \"image/png\""}
      << nothing << true;
  // When the body also refers to the cover's binary and not all pictures are checked, the cover
  // keeps its name: the check answers false, logs the reason and adds warning 7.
  QTest::newRow("cover referenced twice")
        << l << "#cover.jpg" << Img("#cover.jpg") << Bin("cover.jpg", typePng, png) << kCover << false << false
        << QStringList{"cover.jpg"} << QStringList{"#cover.jpg", "#cover.jpg"} << typePng
        << QStringList{" Имя файла обложки имеет расширение \".jpg\". Должно быть \".png\". "
                       "Ссылка на \"cover.jpg\" встречается в тексте."}
        << QStringList{"7:Не могу изменить обложку \"cover.jpg\": Ссылка встречается в тексте"} << false;
  // With all pictures checked, the same rename goes through and both references follow it.
  QTest::newRow("cover referenced twice, all pictures checked")
      << l << "#cover.jpg" << Img("#cover.jpg") << Bin("cover.jpg", typePng, png) << kCover << true << true
      << QStringList{"cover.png"} << QStringList{"#cover.png", "#cover.png"} << typePng
      << QStringList{" Имя обложки заменено с \"cover.jpg\" на \"cover.png\""} << nothing << true;
  QTest::newRow("picture referenced twice keeps its name")
      << l << none << Img("#pic.jpg") + Img("#pic.jpg") << Bin("pic.jpg", typePng, png) << 0 << false << true
      << QStringList{"pic.jpg"} << QStringList{"#pic.jpg", "#pic.jpg"} << typePng << nothing << nothing << false;
  QTest::newRow("picture referenced twice, all pictures checked")
      << l << none << Img("#pic.jpg") + Img("#pic.jpg") << Bin("pic.jpg", typePng, png) << 0 << true << true
      << QStringList{"pic.png"} << QStringList{"#pic.png", "#pic.png"} << typePng
      << QStringList{" Имя картинки заменено с \"pic.jpg\" на \"pic.png\""} << nothing << true;
  // A rename onto a name another binary holds is refused with warning 8. This happens whether that
  // binary is loaded as a picture or, as in the next row, only present in the document.
  QTest::newRow("new name is another binary's")
        << l << "#cover.jpg" << Img("#cover.png") << Bin("cover.jpg", typePng, png) + Bin("cover.png", typePng, png)
        << kCover << true << false << QStringList{"cover.jpg", "cover.png"}
        << QStringList{"#cover.jpg", "#cover.png"} << typePng
        << QStringList{" Имя файла обложки имеет расширение \".jpg\". Должно быть \".png\". "
                       "Вложение \"cover.png\" уже определено."}
        << QStringList{"8:Не могу изменить обложку \"cover.jpg\": \"cover.png\" уже определено"} << false;
  QTest::newRow("new name is another binary's, only the cover loaded")
        << l << "#cover.jpg" << "" << Bin("cover.jpg", typePng, png) + Bin("cover.png", typePng, png) << kCover
        << false << false << QStringList{"cover.jpg", "cover.png"} << QStringList{"#cover.jpg"} << typePng
        << QStringList{" Имя файла обложки имеет расширение \".jpg\". Должно быть \".png\". "
                       "Вложение \"cover.png\" уже определено."}
        << QStringList{"8:Не могу изменить обложку \"cover.jpg\": \"cover.png\" уже определено"} << false;
  QTest::newRow("new name is the cover's")
        << l << "#c.png" << Img("#c.jpg") << Bin("c.png", typePng, png) + Bin("c.jpg", typePng, png) << 0 << true
        << false << QStringList{"c.png", "c.jpg"} << QStringList{"#c.png", "#c.jpg"} << typePng
        << QStringList{" Имя файла картинки имеет расширение \".jpg\". Должно быть \".png\". "
                       "Вложение \"c.png\" уже определено."}
        << QStringList{"8:Не могу изменить картинку \"c.jpg\": \"c.png\" уже определено"} << false;
  // A section id blocks the new name in the same way a binary does.
  QTest::newRow("new name is a section's id")
        << l << none << Img("#pic.jpg") + "<section id=\"pic.png\"><p>note</p></section>" << Bin("pic.jpg", typePng, png)
        << 0 << true << false << QStringList{"pic.jpg"} << QStringList{"#pic.jpg"} << typePng
        << QStringList{" Имя файла картинки имеет расширение \".jpg\". Должно быть \".png\". "
                       "Вложение \"pic.png\" уже определено."}
        << QStringList{"8:Не могу изменить картинку \"pic.jpg\": \"pic.png\" уже определено"} << false;
  // A reference to pic.png with no binary behind it also blocks the rename, with its own log and
  // warning text.
  QTest::newRow("new name already referenced")
        << l << none << Img("#pic.jpg") + Img("#pic.png") << Bin("pic.jpg", typePng, png) << 0 << true << false
        << QStringList{"pic.jpg"} << QStringList{"#pic.jpg", "#pic.png"} << typePng
        << QStringList{" Имя файла картинки имеет расширение \".jpg\". Должно быть \".png\". "
                       "Ссылка на \"pic.png\" уже встречается в тексте."}
        << QStringList{"8:Не могу изменить \"pic.jpg\":Ссылка на \"pic.png\" уже встречается в тексте."} << false;
  // Picture 0 is the unused pic.jpg. It is reported as unused, and its PNG data under a .jpg name
  // is not renamed.
  QTest::newRow("unused picture is reported once, whatever its extension")
      << l << none << Img("#pic.png") << Bin("pic.jpg", typePng, png) + Bin("pic.png", typePng, png) << 0 << true
      << false << QStringList{"pic.jpg", "pic.png"} << QStringList{"#pic.png"} << typePng
      << QStringList{" Неиспользуемая картинка. Ссылка на \"pic.jpg\" не найдена в тексте"}
      << QStringList{"6:Вложение \"pic.jpg\" не используется"} << false;
  // Even when the picture is unused, a wrong content type is corrected and the file counts as
  // changed.
  QTest::newRow("unused picture still gets its content type")
      << l << none << "" << Bin("pic.png", typeJpeg, png) << 0 << false << false << QStringList{"pic.png"}
      << QStringList{} << typePng
      << QStringList{" Неиспользуемая картинка. Ссылка на \"pic.png\" не найдена в тексте",
                     " Атрибут картинки \"pic.png\" content-type заменен с \"image/jpeg\" на \"image/png\""}
      << QStringList{"6:Вложение \"pic.png\" не используется"} << true;
  // Extensions compare without regard to case, and .jpeg counts as JPEG, so neither this row nor
  // the next changes anything.
  QTest::newRow("extension in capitals fits")
      << l << "#COVER.JPG"
      << "" << Bin("COVER.JPG", typeJpeg, jpeg) << kCover << false << true << QStringList{"COVER.JPG"}
      << QStringList{"#COVER.JPG"} << typeJpeg << nothing << nothing << false;
  QTest::newRow(".jpeg fits a JPEG") << l << "#cover.jpeg"
                                     << "" << Bin("cover.jpeg", typeJpeg, jpeg) << kCover << false << true
                                     << QStringList{"cover.jpeg"} << QStringList{"#cover.jpeg"} << typeJpeg << nothing
                                     << nothing << false;
  // A name without an extension gets the extension of its kind appended.
  QTest::newRow("name without extension")
      << l << "#cover"
      << "" << Bin("cover", typePng, png) << kCover << false << true << QStringList{"cover.png"}
      << QStringList{"#cover.png"} << typePng << QStringList{" Имя обложки заменено с \"cover\" на \"cover.png\""}
      << nothing << true;
  // Only the part after the last dot is replaced, so "a.b.png" becomes "a.b.jpg".
  QTest::newRow("JPEG named .png, name with several dots")
      << l << none << Img("#a.b.png") << Bin("a.b.png", typePng, jpeg) << 0 << false << true << QStringList{"a.b.jpg"}
      << QStringList{"#a.b.jpg"} << typeJpeg
      << QStringList{" Имя картинки заменено с \"a.b.png\" на \"a.b.jpg\"",
                     " Атрибут картинки \"a.b.jpg\" content-type заменен с \"image/png\" на \"image/jpeg\""}
      << nothing << true;
  // A missing attribute is logged as replaced from "".
  QTest::newRow("content type missing")
      << l << "#c.png"
      << "" << Bin("c.png", none, png) << kCover << false << true << QStringList{"c.png"} << QStringList{"#c.png"}
      << typePng << QStringList{" Атрибут обложки \"c.png\" content-type заменен с \"\" на \"image/png\""} << nothing
      << true;
  QTest::newRow("content type image/jpg")
      << l << "#c.jpg"
      << "" << Bin("c.jpg", "image/jpg", jpeg) << kCover << false << true << QStringList{"c.jpg"}
      << QStringList{"#c.jpg"} << typeJpeg
      << QStringList{" Атрибут обложки \"c.jpg\" content-type заменен с \"image/jpg\" на \"image/jpeg\""} << nothing
      << true;
  // The references live under the prefix "xlink" instead of "l", and the rename still finds them.
  QTest::newRow("xlink prefix") << "xlink"
                                << "#cover.jpg"
                                << "" << Bin("cover.jpg", typePng, png) << kCover << false << true
                                << QStringList{"cover.png"} << QStringList{"#cover.png"} << typePng
                                << QStringList{" Имя обложки заменено с \"cover.jpg\" на \"cover.png\""} << nothing
                                << true;
  // A reference without "#" still finds its binary and is written back with "#".
  QTest::newRow("reference without #") << l << "cover.jpg"
                                       << "" << Bin("cover.jpg", typePng, png) << kCover << false << true
                                       << QStringList{"cover.png"} << QStringList{"#cover.png"} << typePng
                                       << QStringList{" Имя обложки заменено с \"cover.jpg\" на \"cover.png\""}
                                       << nothing << true;
  // Checking the cover renames only the cover's binary; x.jpg also holds PNG data but stays as it
  // is.
  QTest::newRow("cover check leaves other binaries alone")
      << l << "#cover.jpg" << Img("#x.jpg") << Bin("cover.jpg", typePng, png) + Bin("x.jpg", typePng, png) << kCover
      << false << true << QStringList{"cover.png", "x.jpg"} << QStringList{"#cover.png", "#x.jpg"} << typePng
      << QStringList{" Имя обложки заменено с \"cover.jpg\" на \"cover.png\""} << nothing << true;
  // Pictures that are no JPEG or PNG keep name and content type.
  QTest::newRow("not an image") << l << none << Img("#pic.jpg")
                                << Bin("pic.jpg", typePng, Base64Lines("plain text, no picture")) << 0 << true << true
                                << QStringList{"pic.jpg"} << QStringList{"#pic.jpg"} << typePng << nothing << nothing
                                << false;
  // Without its end, the PNG is not taken as a picture and nothing changes, whereas the half JPEG
  // in the next row is still renamed to .jpg.
  QTest::newRow("truncated png") << l << none << Img("#pic.jpg")
                                 << Bin("pic.jpg", typePng, Base64Lines(SmallImage("PNG").chopped(20))) << 0 << true
                                 << true << QStringList{"pic.jpg"} << QStringList{"#pic.jpg"} << typePng << nothing
                                 << nothing << false;
  QTest::newRow("truncated jpeg is still a JPEG")
      << l << none << Img("#pic.png") << Bin("pic.png", typeJpeg, Base64Lines(HalfJpeg())) << 0 << true << true
      << QStringList{"pic.jpg"} << QStringList{"#pic.jpg"} << typeJpeg
      << QStringList{" Имя картинки заменено с \"pic.png\" на \"pic.jpg\""} << nothing << true;
  QTest::newRow("not base64") << l << none << Img("#pic.jpg") << Bin("pic.jpg", typePng, "@@ not base64 @@") << 0
                              << true << true << QStringList{"pic.jpg"} << QStringList{"#pic.jpg"} << typePng << nothing
                              << nothing << false;
  QTest::newRow("gif") << l << none << Img("#pic.png") << Bin("pic.png", typePng, kGif) << 0 << true << true
                       << QStringList{"pic.png"} << QStringList{"#pic.png"} << typePng << nothing << nothing << false;
  QTest::newRow("empty binary") << l << none << Img("#pic.jpg") << Bin("pic.jpg", typePng, "") << 0 << true << true
                                << QStringList{"pic.jpg"} << QStringList{"#pic.jpg"} << typePng << nothing << nothing
                                << false;
  // A binary without an id and an image without a reference do not pair up, so the binary counts
  // as unused under the empty name.
  QTest::newRow("binary without id") << l << none << Img(none) << Bin(none, typePng, png) << 0 << true << false
                                     << QStringList{""} << QStringList{""} << typePng
                                     << QStringList{" Неиспользуемая картинка. Ссылка на \"\" не найдена в тексте"}
                                     << QStringList{"6:Вложение \"\" не используется"} << false;
  // The cover refers to a missing binary, so there is no binary node whose content type could be
  // compared; the check answers true and changes nothing.
  QTest::newRow("cover pointing nowhere")
      << l << "#missing.png" << Img("#pic.png") << Bin("pic.png", typePng, png) << kCover << true << true
      << QStringList{"pic.png"} << QStringList{"#missing.png", "#pic.png"} << QString() << nothing << nothing << false;
}

void TestPictureChecks::checkPicture() {
  QFETCH(QString, prefix);
  QFETCH(QString, coverRef);
  QFETCH(QString, bodyXml);
  QFETCH(QString, binaries);
  QFETCH(int, picture);
  QFETCH(bool, checkAll);
  // The other pictures are loaded when all are checked, or when the picture under test is one of
  // them, since only then is Pictures filled.
  TCheckedBook book(LoadBookXml(Book(coverRef, bodyXml, binaries, prefix)), checkAll, checkAll || picture != kCover);
  TFB2Picture& pict = book.Picture(picture);

  // QTEST compares with the current row's column of that name.
  QTEST(book.Check(pict, picture == kCover), "ok");
  QTEST(BinaryIds(*book.doc), "ids");
  QTEST(ImageRefs(*book.doc), "refs");
  QFETCH(QString, contentType);
  if (pict.BinaryNode()) QCOMPARE(pict.BinaryNode().Attribute("content-type").value_or(QString()), contentType);
  QFETCH(QStringList, logTexts);
  QCOMPARE(book.log.Lines(), LogLines(logTexts));
  QTEST(WarningLines(pict), "warnings");
  QTEST(book.fileChanged, "changed");

  // The model follows the document: the picture's name (an empty binary has none), its
  // content type, the link list.
  if (pict.BinaryNode().NodeValue())
    QCOMPARE(pict.PictureName(), pict.BinaryNode().Attribute("id").value_or(QString()));
  // ContentType holds only the part after "image/".
  if (pict.IsLoadedCorrectly()) QCOMPARE("image/" + pict.ContentType(), contentType);
  VerifyLinkList(book);

  // A second check finds nothing more to change and repeats no warning line.
  const QString xml = book.doc->Xml();
  const QStringList warnings = WarningLines(pict);
  // Cleared so that after the second check the flag shows only what that check changed.
  book.fileChanged = false;
  book.Check(pict, picture == kCover);
  QCOMPARE(book.doc->Xml(), xml);
  QCOMPARE(WarningLines(pict), warnings);
  QVERIFY(!book.fileChanged);
}

// The cover c.jpg is referenced from the cover page and from the body, p.jpg from the body,
// gone.png points at nothing, and one image has no reference. Both binaries hold PNG data under
// .jpg names.
void TestPictureChecks::imageFoundMarks() {
  const QString png = Base64Lines(SmallImage("PNG"));
  TCheckedBook book(LoadBookXml(Book("#c.jpg", Img("#p.jpg") + Img("#c.jpg") + Img("#gone.png") + Img(QString()),
                                     Bin("c.jpg", "image/png", png) + Bin("p.jpg", "image/png", png), "l")),
                    true, true);
  // With all pictures loaded, both checks rename: c.jpg becomes c.png and p.jpg becomes p.png.
  QVERIFY(book.Check(book.data.CoverPage, true));
  QVERIFY(book.Check(*book.data.Pictures[0], false));
  QStringList found;
  // Walks the link list in its name order and keeps the links marked as having found their image.
  for (qsizetype i = 0; i < book.data.PicLinksList.Count(); ++i) {
    const TFB2ImageLink* link = book.data.PicLinksList.Objects(i);
    if (link->ImageFound()) found << link->LinkName();
  }
  // Links to the checked pictures, under their new names; not the dangling ones.
  QCOMPARE(found, QStringList({"c.png", "c.png", "p.png"}));
}

// A PNG ends with the 12-byte IEND chunk: 4 bytes of length, 4 of type and 4 of CRC. Cutting 12
// bytes removes it and the data no longer decodes; cutting only the 4 CRC bytes still decodes;
// cutting 6, into the type, does not. Zero bytes after the end are ignored.
void TestPictureChecks::pngWholeness_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<bool>("decoded");
  const QByteArray png = SmallImage("PNG");
  QTest::newRow("whole") << png << true;
  QTest::newRow("end chunk missing") << png.chopped(12) << false;
  QTest::newRow("end chunk without its checksum") << png.chopped(4) << true;
  QTest::newRow("end chunk's type cut") << png.chopped(6) << false;
  QTest::newRow("trailing bytes after the end") << png + QByteArray(16, '\0') << true;
  QTest::newRow("data chunk damaged") << PngWithBrokenData() << false;
  QTest::newRow("text chunk damaged") << PngWithBrokenText() << true;
  QTest::newRow("signature only") << png.left(8) << false;
  // After the signature, a chunk declares a length far beyond the data that is left.
  QTest::newRow("chunk length beyond the data") << png.left(8) + QByteArray("\x7F\xFF\xFF\xFFIHDR", 8) << false;
}

void TestPictureChecks::pngWholeness() {
  QFETCH(QByteArray, data);
  QFETCH(bool, decoded);
  // Reads the data as a PNG.
  const TPictureInfo info = ReadPictureData(data, "png");
  QCOMPARE(info.IsDecoded(), decoded);
  // The width is SmallImage's 8 only when the data decodes, and 0 otherwise.
  QCOMPARE(info.Width, decoded ? 8 : 0);
  // What a PNG decoder makes of the data agrees.
  QCOMPARE(!QImage::fromData(data, "PNG").isNull(), decoded);
}

void TestPictureChecks::largePicture_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  // Far beyond what an image decoder may allocate: the size comes from the header.
  QTest::newRow("header of 60000 x 50000") << JpegClaiming(60000, 50000) << 60000 << 50000;
  // A real encoded image of 4600 × 4100 noisy grey pixels.
  QTest::newRow("30 MB") << ThirtyMegabyteJpeg(4600, 4100) << 4600 << 4100;
}

void TestPictureChecks::largePicture() {
  QFETCH(QByteArray, data);
  QFETCH(int, width);
  QFETCH(int, height);
  // The document service refuses text nodes beyond 10 MB while parsing, so the
  // picture's text is put into a parsed book.
  auto doc = LoadBookXml(Book("#big.png", "", Bin("big.png", "image/png", ""), "l"));
  // Set after parsing, so the parser never sees the long text node.
  ElementAt(*doc, "binary").SetNodeValue(Base64Lines(data));
  QElapsedTimer timer;
  timer.start();
  // Neither all pictures nor the other pages: only the cover is loaded.
  TCheckedBook book(std::move(doc), false, false);
  const TFB2Picture& cover = book.data.CoverPage;
  QVERIFY(cover.IsLoadedCorrectly());
  // Size is the decoded byte count, the length of data rather than of its base64 text.
  QCOMPARE(cover.Size(), int(data.size()));
  QCOMPARE(cover.Width(), width);
  QCOMPARE(cover.Height(), height);
  // JPEG data under big.png, so the check answers true and renames both the binary and the
  // reference to big.jpg.
  QVERIFY(book.Check(book.data.CoverPage, true));
  QCOMPARE(BinaryIds(*book.doc), QStringList{"big.jpg"});
  QCOMPARE(ImageRefs(*book.doc), QStringList{"#big.jpg"});
  // Reading base64 text and one header, never the pixels.
  QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed()) + " ms"));
}

// Rows come from the corpus manifest, a JSON array of book entries. Only books with at least one
// binary that are well-formed and not zipped are used, each of them twice: once with only the
// cover checked and once with all pictures.
void TestPictureChecks::corpusBook_data() {
  SHELVIX_NEEDS_CORPUS();
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<bool>("checkAll");
  QFile manifest(CorpusManifest());
  QVERIFY2(manifest.open(QIODevice::ReadOnly), qPrintable(manifest.fileName()));
  const QJsonArray books = QJsonDocument::fromJson(manifest.readAll()).array();
  int count = 0;
  for (const QJsonValue& value : books) {
    const QJsonObject book = value.toObject();
    if (book["binaries"].toInt() == 0 || book["well_formed"].toString() != "well-formed" || book["zipped"].toBool())
      continue;
    const QString file = book["file"].toString();
    for (const bool checkAll : {false, true})
      QTest::addRow("%s, %s", qPrintable(file), checkAll ? "all pictures" : "cover") << file << checkAll;
    ++count;
  }
  // At least 20 such books are required; fewer make the data function fail.
  QVERIFY2(count >= 20, "the manifest lists the books with binaries");
}

// The checks as the description pass runs them: the cover when it decodes, then, when
// all pictures are checked, every other picture. Afterwards no binary is lost, and
// every reference that found its binary before finds a binary with the same data.
void TestPictureChecks::corpusBook() {
  QFETCH(QString, fileName);
  QFETCH(bool, checkAll);
  auto doc = std::make_unique<TXmlDocument>();
  doc->SetPreserveWhiteSpace(false);
  doc->LoadFromFile(CorpusBooksDir() + fileName);
  // Maps each reference to the text of the first binary with that id, so the first wins when ids
  // repeat, or to "(none)" when nothing matches. Comparing these lists before and after shows that
  // renames kept every reference on the same data.
  const auto resolved = [](const TXmlDocument& document) {
    QHash<QString, QString> dataById;
    for (const TXmlNode& binary : Binaries(document)) {
      const QString id = binary.Attribute("id").value_or(QString());
      if (!dataById.contains(id)) dataById.insert(id, binary.Text());
    }
    QStringList targets;
    for (const QString& ref : ImageRefs(document)) targets << dataById.value(LinkTarget(ref), QStringLiteral("(none)"));
    return targets;
  };
  // The binaries' texts in order; if this is unchanged, no binary was lost, added or altered.
  const auto allData = [](const TXmlDocument& document) {
    QStringList data;
    for (const TXmlNode& binary : Binaries(document)) data << binary.Text();
    return data;
  };
  const QStringList targetsBefore = resolved(*doc);
  const QStringList dataBefore = allData(*doc);
  const QString xmlBefore = doc->Xml();

  TCheckedBook book(std::move(doc), checkAll, checkAll);
  // The cover is checked only when it loaded correctly.
  if (book.data.CoverPage.IsLoadedCorrectly()) book.Check(book.data.CoverPage, true);
  if (checkAll) {
    for (const auto& pict : book.data.Pictures) book.Check(*pict, false);
  }

  QCOMPARE(allData(*book.doc), dataBefore);
  QCOMPARE(resolved(*book.doc), targetsBefore);
  // The flag must be set exactly when the XML text changed.
  QCOMPARE(book.fileChanged, book.doc->Xml() != xmlBefore);
  // The link list is compared only when it was loaded.
  if (book.data.PicLinksLoaded()) VerifyLinkList(book);
  // The changed document reads back as it is.
  TXmlDocument reread;
  // Parsing the written XML again must resolve the references the same way.
  reread.LoadFromXml(book.doc->Xml());
  QCOMPARE(resolved(reread), targetsBefore);
}

QTEST_GUILESS_MAIN(TestPictureChecks)
#include "tst_picturechecks.moc"
