// Windows-1251 conversion in both directions.

#include "text/Cp1251.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QTest>

using namespace shelvix;

class TestCp1251 : public QObject {
  Q_OBJECT

 private slots:
  void encode_data();
  void encode();
  void everyByteRoundTrips();
  void agreesWithSystemConverter();
};

// Each unmappable character becomes a single '?' byte. This covers é, a CJK ideograph and a lone
// surrogate. A surrogate pair counts as one character, so "a😀b" yields the three bytes "a?b". The
// alphabet row fixes the block ends, А at 0xC0 and я at 0xFF, while Ё, №, the Ukrainian letters
// and the typography sit outside that block.
void TestCp1251::encode_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("ascii") << QStringLiteral("Abc 1~") << QByteArray("Abc 1~");
  QTest::newRow("alphabet ends") << QStringLiteral("АЯая") << QByteArray("\xC0\xDF\xE0\xFF");
  QTest::newRow("ё and numero") << QStringLiteral("Ёё№") << QByteArray("\xA8\xB8\xB9");
  QTest::newRow("ukrainian") << QStringLiteral("ЇїІіЄєҐґЎў") << QByteArray("\xAF\xBF\xB2\xB3\xAA\xBA\xA5\xB4\xA1\xA2");
  QTest::newRow("typography") << QStringLiteral("«—…»€") << QByteArray("\xAB\x97\x85\xBB\x88");
  QTest::newRow("unmappable") << QStringLiteral("é漢") << QByteArray("??");
  QTest::newRow("surrogate pair is one character") << QStringLiteral("a😀b") << QByteArray("a?b");
  QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
  QTest::newRow("empty") << QString() << QByteArray();
}

void TestCp1251::encode() {
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  QCOMPARE(ToCp1251(text), bytes);
}

// Decoding all 256 bytes must give 256 UTF-16 units, one per byte, and encoding them must give the
// same bytes back. The last loop checks that no decoded unit falls back to '?' unless it is '?'
// itself.
void TestCp1251::everyByteRoundTrips() {
  QByteArray all;
  for (int byte = 0; byte < 256; ++byte) all.append(char(byte));
  const QString text = FromCp1251(all);
  QCOMPARE(text.size(), 256);
  QCOMPARE(ToCp1251(text), all);
  for (QChar c : text) QVERIFY(ToCp1251Char(c) != '?' || c == u'?');
}

// Where Qt has an ICU-backed windows-1251 converter, both decode every byte alike.
void TestCp1251::agreesWithSystemConverter() {
  // The test is skipped, not failed, when Qt has no such converter.
  QStringDecoder decoder("windows-1251");
  if (!decoder.isValid()) QSKIP("no windows-1251 converter in this Qt build");
  QByteArray all;
  for (int byte = 0; byte < 256; ++byte) all.append(char(byte));
  QCOMPARE(FromCp1251(all), QString(decoder(all)));
}

QTEST_APPLESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
