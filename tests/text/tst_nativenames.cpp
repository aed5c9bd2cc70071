// File names as the file system has them: decoding names that are not UTF-8, and finding
// the real bytes of a shown path below recorded folders.

#include "base/NativeNames.h"
#include "text/Cp1251.h"

#include <QtTest>

using namespace shelvix;

class TestNativeNames : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // cleanup runs after every data row, so the names that nativePath registers are cleared before
  // the next row and each row starts with an empty record.
  void cleanup() { ForgetNativeNames(); }

  void decodeFileName_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("book.fb2") << "book.fb2";
    QTest::newRow("UTF-8 stays UTF-8") << QString("Книга.fb2").toUtf8() << "Книга.fb2";
    // ToCp1251 gives single-byte names that are not valid UTF-8, so DecodeFileName must read them
    // as Windows-1251. The row above shows that valid UTF-8 is still read as UTF-8.
    QTest::newRow("Windows-1251") << ToCp1251(u"Книга.fb2") << "Книга.fb2";
    QTest::newRow("Windows-1251 ё and №") << ToCp1251(u"Ёлка №1.fb2") << "Ёлка №1.fb2";
  }
  void decodeFileName() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QCOMPARE(DecodeFileName(raw), text);
  }

  void nativePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("native");
    const QByteArray folder = "/in/" + ToCp1251(u"Папка");
    QTest::newRow("nothing recorded above") << "/out/Папка/a.fb2" << QString("/out/Папка/a.fb2").toUtf8();
    QTest::newRow("the recorded folder") << "/in/Папка" << folder;
    QTest::newRow("the folder with its slash") << "/in/Папка/" << folder + "/";
    // A name with no record of its own keeps its UTF-8 bytes, but the recorded folder above it
    // supplies the native bytes of the prefix.
    QTest::newRow("a UTF-8 name below it") << "/in/Папка/Том.fb2" << folder + "/" + QString("Том.fb2").toUtf8();
    QTest::newRow("a recorded name below it") << "/in/Папка/Книга.fb2" << folder + "/" + ToCp1251(u"Книга.fb2");
    // "Папка2" starts with the same letters as the recorded folder but does not end at a slash
    // there, so the record does not apply and plain UTF-8 comes back.
    QTest::newRow("a name that only begins alike") << "/in/Папка2/x" << QString("/in/Папка2/x").toUtf8();
  }
  void nativePath() {
    QFETCH(QString, path);
    QFETCH(QByteArray, native);
    const QByteArray folder = "/in/" + ToCp1251(u"Папка");
    // The records are made inside each row because cleanup clears them after every row.
    RegisterNativeName("/in/Папка", folder);
    RegisterNativeName("/in/Папка/Книга.fb2", folder + "/" + ToCp1251(u"Книга.fb2"));
    QCOMPARE(NativePath(path), native);
  }
};

QTEST_GUILESS_MAIN(TestNativeNames)
#include "tst_nativenames.moc"
