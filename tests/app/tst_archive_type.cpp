// Archive type detection: RAR signatures at the start, in self-extracting executables
// (string resources, end of the DOS image, end of the PE image), and hostile headers.

#include "TestFiles.h"
#include "TestPaths.h"
#include "archive/GetArcType.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Checks where FindRarArchiveOffset finds a RAR signature, and that DefineFileArchType answers
// artRar exactly when such an offset is found. Put16 and Put32 write little-endian fields into
// byte arrays whose bytes must already exist. TPeFixture uses them to build a small PE32 image
// with one resource section, and DosStub builds a bare DOS header. Crafted rows put a signature at
// offset 0, at the end of the DOS image, at an offset named by string resources 1 to 7, or at the
// end of the PE image; the hostile rows then break one header field of an intact image at a time.
// Each crafted row is written to a temporary file before both calls read it, while corpus rows
// check the types of real files.
void Put16(QByteArray& b, int at, quint32 v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(QByteArray& b, int at, quint32 v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Seven signature bytes padded to 32 in all; the rows cut at 19 and 20 bytes show that a signature
// counts only when at least 20 bytes are there from its start.
const QByteArray kRar4 = QByteArray("Rar!\x1A\x07\x00", 7) + QByteArray(25, 'r');
// The eight-byte RAR5 signature, padded to the same 32 bytes as kRar4.
const QByteArray kRar5 = QByteArray("Rar!\x1A\x07\x01\x00", 8) + QByteArray(24, 'r');

// A small PE32 image with one resource section whose string table block 1 holds the
// given strings (identifiers 0 to 15). Layout offsets are exposed for the tests.
struct TPeFixture {
  static constexpr int kPeOffset = 64;
  // Section headers follow the 4-byte PE signature, the 20-byte file header and the 224-byte
  // optional header set below: 64 + 24 + 224 = 312.
  static constexpr int kSectionTable = kPeOffset + 24 + 224;
  // File offset of the section's raw data, after the first 0x200 bytes of headers; kSectionRva is
  // the address the section is mapped at.
  static constexpr int kSectionRaw = 0x200;
  static constexpr quint32 kSectionRva = 0x1000;
  // Resource layout inside the section: root directory at 0, type directory at 0x18, name
  // directory at 0x30, each a 16-byte header plus one 8-byte entry, so the 16-byte data entry
  // starts at 0x48 and the string block at 0x58.
  static constexpr int kDataEntry = 0x48;  // inside the section
  static constexpr int kStrings = 0x58;

  QByteArray Bytes;
  // File offset just past the section, which is the end of the PE image and the place an appended
  // archive would start.
  int OverlayOffset = 0;

  explicit TPeFixture(const QStringList& strings) {
    QByteArray rsrc(kStrings, '\0');
    // root: one numbered entry, type 6 (strings) → subdirectory at 0x18
    Put16(rsrc, 14, 1);
    Put32(rsrc, 16, 6);
    // The high bit marks the offset as a subdirectory rather than a data entry.
    Put32(rsrc, 20, 0x80000000u | 0x18);
    // type: block 1 → subdirectory at 0x30
    Put16(rsrc, 0x18 + 14, 1);
    Put32(rsrc, 0x18 + 16, 1);
    Put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    // name: language 0x419 → data entry
    Put16(rsrc, 0x30 + 14, 1);
    Put32(rsrc, 0x30 + 16, 0x419);
    // No high bit here, so this offset leads to the data entry.
    Put32(rsrc, 0x30 + 20, kDataEntry);
    QByteArray block;
    // A block always holds 16 strings, each a 16-bit length followed by UTF-16 units; identifiers
    // past the list get length 0, so an empty list gives a 32-byte block.
    for (int i = 0; i < 16; ++i) {
      const QString s = strings.value(i);
      QByteArray len(2, '\0');
      Put16(len, 0, quint32(s.size()));
      block += len;
      for (QChar ch : s) {
        QByteArray unit(2, '\0');
        Put16(unit, 0, ch.unicode());
        block += unit;
      }
    }
    // The data entry holds an RVA, so the reader has to map 0x1058 back to file offset 0x200 +
    // 0x58 through the section header.
    Put32(rsrc, kDataEntry, kSectionRva + kStrings);
    Put32(rsrc, kDataEntry + 4, quint32(block.size()));
    rsrc += block;
    // Raw size is rounded up to 0x200: with an empty list, 0x58 + 32 = 0x78 bytes become 0x200, so
    // OverlayOffset ends up at 0x400.
    const int rawSize = (rsrc.size() + 0x1FF) / 0x200 * 0x200;
    const int virtualSize = rsrc.size();
    rsrc.resize(rawSize, '\0');

    Bytes = QByteArray(kSectionRaw, '\0');
    Bytes[0] = 'M';
    Bytes[1] = 'Z';
    Put16(Bytes, 2, 64);  // e_cblp: the DOS image ends at 64, where the PE header is
    Put16(Bytes, 4, 1);   // e_cp
    // The field at 0x3C gives the file offset of the PE header.
    Put32(Bytes, 0x3C, kPeOffset);
    Bytes.replace(kPeOffset, 4, QByteArray("PE\0\0", 4));
    Put16(Bytes, kPeOffset + 4, 0x14C);
    Put16(Bytes, kPeOffset + 6, 1);     // sections
    Put16(Bytes, kPeOffset + 20, 224);  // optional header size
    const int opt = kPeOffset + 24;
    Put16(Bytes, opt, 0x10B);
    // Count of data directories; the resource directory is entry 2, and entries are 8 bytes each
    // starting at opt + 96.
    Put32(Bytes, opt + 92, 16);  // data directories
    Put32(Bytes, opt + 96 + 2 * 8, kSectionRva);
    Put32(Bytes, opt + 96 + 2 * 8 + 4, quint32(virtualSize));
    // Section header: the name, then virtual size at +8, RVA at +12, raw size at +16 and raw file
    // offset at +20.
    Bytes.replace(kSectionTable, 5, ".rsrc");
    Put32(Bytes, kSectionTable + 8, quint32(virtualSize));
    Put32(Bytes, kSectionTable + 12, kSectionRva);
    Put32(Bytes, kSectionTable + 16, quint32(rawSize));
    Put32(Bytes, kSectionTable + 20, kSectionRaw);
    Bytes += rsrc;
    OverlayOffset = Bytes.size();
  }

  // Pads with filler up to offset and puts the bytes there.
  void PlaceAt(int offset, const QByteArray& what) {
    // The filler is 'x' and never starts a signature; replace overwrites bytes already present and
    // extends the array when what runs past its end.
    if (Bytes.size() < offset) Bytes.append(QByteArray(offset - Bytes.size(), 'x'));
    Bytes.replace(offset, what.size(), what);
  }
};

// A 64-byte DOS header on its own; as the dos rows show, its image size is (pages - 1) * 512 +
// lastPageBytes, where 0 stands for a full last page, so (16, 2) gives 528 and (0, 2) gives 1024.
QByteArray DosStub(quint16 lastPageBytes, quint16 pages) {
  QByteArray b(64, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put16(b, 2, lastPageBytes);
  Put16(b, 4, pages);
  return b;
}

}  // namespace

class TestArchiveType : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void corpus_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("type");
    QTest::newRow("rar5") << "two-books-and-text.rar" << int(artRar);
    QTest::newRow("rar5 holding zip") << "zip-inside-rar.rar" << int(artRar);
    QTest::newRow("rar4") << "rar4-unicode-names.rar" << int(artRar);
    QTest::newRow("cut rar") << "truncated.rar" << int(artRar);
    QTest::newRow("self-extractor") << "sfx-two-books.exe" << int(artRar);
    // Only RAR is recognised: a 7z, or a RAR stored inside a ZIP, still gives artUnknown, while a
    // ZIP inside a RAR is artRar.
    QTest::newRow("zip") << "book-and-picture.zip" << int(artUnknown);
    QTest::newRow("zip holding rar") << "rar-inside-zip.zip" << int(artUnknown);
    QTest::newRow("cp866 zip") << "cp866-names.zip" << int(artUnknown);
    QTest::newRow("encrypted zip") << "encrypted.zip" << int(artUnknown);
    QTest::newRow("cut zip") << "truncated.zip" << int(artUnknown);
    QTest::newRow("7z") << "book.7z" << int(artUnknown);
    QTest::newRow("text") << "README.md" << int(artUnknown);
  }
  void corpus() {
    QFETCH(QString, file);
    QFETCH(int, type);
    QCOMPARE(int(DefineFileArchType(CorpusArchivesDir() + file)), type);
  }

  void selfExtractorOffsetIsTheDosImageEnd() {
    SHELVIX_NEEDS_CORPUS();
    // The fixture's DOS header says one page with 64 bytes in use.
    const QByteArray exe = ReadFile(CorpusArchivesDir() + "sfx-two-books.exe");
    // The archive starts where the DOS header says the image ends, and the rest of the executable
    // is byte for byte the standalone archive.
    QCOMPARE(FindRarArchiveOffset(CorpusArchivesDir() + "sfx-two-books.exe"), qint64(64));
    QCOMPARE(exe.mid(64), ReadFile(CorpusArchivesDir() + "two-books-and-text.rar"));
  }

  void crafted_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("offset");

    QTest::newRow("empty") << QByteArray() << qint64(-1);
    QTest::newRow("rar shorter than 20 bytes") << kRar4.left(19) << qint64(-1);
    QTest::newRow("rar of 20 bytes") << kRar4.left(20) << qint64(0);
    QTest::newRow("rar5 at start") << kRar5 << qint64(0);
    QTest::newRow("no signature") << QByteArray(100, 'a') << qint64(-1);

    // DOS header only: page count and last-page size place the archive.
    QTest::newRow("dos image, partial last page")
        << DosStub(16, 2) + QByteArray(512 + 16 - 64, 'x') + kRar4 << qint64(512 + 16);
    QTest::newRow("dos image, full pages") << DosStub(0, 2) + QByteArray(1024 - 64, 'x') + kRar5 << qint64(1024);
    // 0xFFFF pages put the image end far past the file, so nothing is found even though a
    // signature sits right after the header.
    QTest::newRow("dos image past the end") << DosStub(0, 0xFFFF) + kRar4 << qint64(-1);
    QTest::newRow("dos header cut short") << QByteArray("MZ") + QByteArray(30, 'x') << qint64(-1);
    // The header puts the image end at 64 but the signature is at 264; only the offset the header
    // gives is tried, and no scan finds it.
    QTest::newRow("signature not where the header says") << DosStub(64, 1) + QByteArray(200, 'x') + kRar4 << qint64(-1);

    // String resources 1 to 7 give offsets; the first that holds a signature wins.
    {
      // Strings 1 and 4 give no offset that holds a signature. Both fixtures' resource sections
      // round up to 0x200 bytes, so each OverlayOffset is 1024, and the 1124 written into named is
      // also right for named.
      TPeFixture pe({"", "not a number", "", "", "999999999", "", ""});
      pe.PlaceAt(pe.OverlayOffset + 100, kRar4);
      TPeFixture named({"", "", "", QString::number(pe.OverlayOffset + 100)});
      named.PlaceAt(named.OverlayOffset + 100, kRar4);
      QTest::newRow("string resource 3") << named.Bytes << qint64(named.OverlayOffset + 100);
      // The signature at 1124 is named by no string, and the end of the image at 1024 holds
      // filler, so nothing is found.
      QTest::newRow("string resources without offsets") << pe.Bytes << qint64(-1);
    }
    {
      TPeFixture pe({"", " 4096 "});
      pe.PlaceAt(4096, kRar5);
      QTest::newRow("string resource 1 with blanks, rar5") << pe.Bytes << qint64(4096);
    }
    {
      TPeFixture pe({"", "", "", "", "", "", "", "", "4096"});  // identifier 8 is not looked at
      pe.PlaceAt(4096, kRar4);
      QTest::newRow("string resource 8 ignored") << pe.Bytes << qint64(-1);
    }
    {
      TPeFixture pe({});
      pe.PlaceAt(pe.OverlayOffset, kRar4);
      QTest::newRow("end of the PE image") << pe.Bytes << qint64(pe.OverlayOffset);
    }

    // Hostile headers: every field points somewhere it must not.
    {
      TPeFixture pe({"", "4096"});
      pe.PlaceAt(4096, kRar4);
      // Each row below changes a single field of this image, which on its own gives 4096, so every
      // -1 is caused by that one field.
      QTest::newRow("intact image the hostile rows break") << pe.Bytes << qint64(4096);
      QByteArray b = pe.Bytes;
      // The PE header offset now points past the end of the file.
      Put32(b, 0x3C, 0xFFFFFFF0u);
      QTest::newRow("PE header offset past the end") << b << qint64(-1);
      b = pe.Bytes;
      Put16(b, TPeFixture::kPeOffset + 6, 0xFFFF);
      QTest::newRow("absurd section count") << b << qint64(-1);
      b = pe.Bytes;
      Put16(b, TPeFixture::kPeOffset + 20, 0xFFFF);
      QTest::newRow("optional header past the end") << b << qint64(-1);
      b = pe.Bytes;
      // The resource data directory's RVA, which now lies in no section.
      Put32(b, TPeFixture::kPeOffset + 24 + 96 + 16, 0x7FFFFFF0u);
      QTest::newRow("resource table outside every section") << b << qint64(-1);
      b = pe.Bytes;
      // The root's first entry now names a subdirectory at offset 0, which is the root itself, so
      // following it leads back to where it started.
      Put32(b, TPeFixture::kSectionRaw + 20, 0x80000000u);
      QTest::newRow("resource directory names itself") << b << qint64(-1);
      b = pe.Bytes;
      // The root directory's count of numbered entries.
      Put16(b, TPeFixture::kSectionRaw + 14, 0xFFFF);
      QTest::newRow("absurd entry count") << b << qint64(-1);
      b = pe.Bytes;
      // The size field of the string block's data entry.
      Put32(b, TPeFixture::kSectionRaw + TPeFixture::kDataEntry + 4, 0xFFFFFFFFu);
      QTest::newRow("string block larger than the file") << b << qint64(-1);
      b = pe.Bytes;
      // The length of the first string in the block.
      Put16(b, TPeFixture::kSectionRaw + TPeFixture::kStrings, 0xFFFF);
      QTest::newRow("string longer than its block") << b << qint64(-1);
      // Cut 20 bytes into the section header, before its raw file offset field.
      QTest::newRow("cut inside the section table") << pe.Bytes.left(TPeFixture::kSectionTable + 20) << qint64(-1);
      // Cut 0x20 bytes into the section, inside the type directory.
      QTest::newRow("cut inside the resources") << pe.Bytes.left(TPeFixture::kSectionRaw + 0x20) << qint64(-1);
    }
  }
  // Each row is read back from a real file, and the type must be artRar exactly when an offset was
  // found.
  void crafted() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, offset);
    QTemporaryDir dir;
    const QString file = dir.filePath("sample.bin");
    WriteFile(file, bytes);
    QCOMPARE(FindRarArchiveOffset(file), offset);
    QCOMPARE(int(DefineFileArchType(file)), int(offset >= 0 ? artRar : artUnknown));
  }

  void missingFileIsUnknown() {
    QTemporaryDir dir;
    // A path that does not exist gives artUnknown.
    QCOMPARE(int(DefineFileArchType(dir.filePath("nothing.rar"))), int(artUnknown));
  }
};

QTEST_GUILESS_MAIN(TestArchiveType)
#include "tst_archive_type.moc"
