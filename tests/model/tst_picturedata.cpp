// Base64 text of binaries and reading picture data as PNG or JPEG.

#include "model/PictureData.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace shelvix;

namespace {

// Fills an image of the given size with one colour and encodes it into memory with Qt's image
// writer. This yields real PNG, JPEG or BMP bytes whose size the tests know.
QByteArray EncodedImage(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

}  // namespace

class TestPictureData : public QObject {
  Q_OBJECT

 private slots:
  void base64_data();
  void base64();
  void readPicture_data();
  void readPicture();
};

// Line breaks, spaces and tabs are skipped, and a missing final padding is accepted. Any other
// character, or an "=" before the end, makes the text invalid. For example, "SGVsbG8h" has no
// padding and decodes to "Hello!".
void TestPictureData::base64_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<QByteArray>("data");
  QTest::newRow("plain") << "SGVsbG8=" << true << QByteArray("Hello");
  QTest::newRow("wrapped into lines") << "SGVs\r\n  bG8=\n" << true << QByteArray("Hello");
  QTest::newRow("tabs") << "\tSGVsbG8h" << true << QByteArray("Hello!");
  QTest::newRow("empty") << "" << true << QByteArray();
  QTest::newRow("foreign character") << "SGV*bG8=" << false << QByteArray();
  QTest::newRow("Cyrillic letter") << "SGVsbG8Ж" << false << QByteArray();
  QTest::newRow("padding inside") << "SG=sbG8=" << false << QByteArray();
  QTest::newRow("missing padding") << "SGVsbG8" << true << QByteArray("Hello");
}

void TestPictureData::base64() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QFETCH(QByteArray, data);
  // Filling the output with "untouched" beforehand lets the test see that a failed decode leaves
  // it unchanged.
  QByteArray decoded = "untouched";
  QCOMPARE(DecodeBase64Text(text, decoded), valid);
  QCOMPARE(IsBase64Text(text), valid);
  if (valid) QCOMPARE(decoded, data);
  else QCOMPARE(decoded, QByteArray("untouched"));
}

// The expected kind follows the bytes, not the content type, so PNG data declared as jpeg is still
// imkPng. BMP, garbage, the first half of a PNG and empty data all give imkUnk with a size of
// zero.
void TestPictureData::readPicture_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<QString>("contentType");
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  const QByteArray png = EncodedImage(30, 20, "PNG");
  const QByteArray jpeg = EncodedImage(17, 9, "JPEG");
  QTest::newRow("png as png") << png << "png" << int(imkPng) << 30 << 20;
  QTest::newRow("jpeg as jpeg") << jpeg << "jpeg" << int(imkJepg) << 17 << 9;
  QTest::newRow("jpeg as jpg") << jpeg << "jpg" << int(imkJepg) << 17 << 9;
  QTest::newRow("png said to be jpeg") << png << "jpeg" << int(imkPng) << 30 << 20;
  QTest::newRow("jpeg said to be png") << jpeg << "png" << int(imkJepg) << 17 << 9;
  QTest::newRow("jpeg of unknown type") << jpeg << "unknown" << int(imkJepg) << 17 << 9;
  QTest::newRow("bmp is neither") << EncodedImage(5, 5, "BMP") << "bmp" << int(imkUnk) << 0 << 0;
  QTest::newRow("garbage") << QByteArray("not a picture at all") << "jpeg" << int(imkUnk) << 0 << 0;
  QTest::newRow("truncated png") << png.left(png.size() / 2) << "png" << int(imkUnk) << 0 << 0;
  QTest::newRow("nothing") << QByteArray() << "png" << int(imkUnk) << 0 << 0;
}

void TestPictureData::readPicture() {
  QFETCH(QByteArray, data);
  QFETCH(QString, contentType);
  QFETCH(int, kind);
  QFETCH(int, width);
  QFETCH(int, height);
  const TPictureInfo info = ReadPictureData(data, contentType);
  QCOMPARE(int(info.Kind), kind);
  // IsDecoded must be true exactly when the kind is known.
  QCOMPARE(info.IsDecoded(), kind != imkUnk);
  QCOMPARE(info.Width, width);
  QCOMPARE(info.Height, height);
}

QTEST_GUILESS_MAIN(TestPictureData)
#include "tst_picturedata.moc"
