// Extraction safety: stored paths that try to leave the scratch folder, links, links
// already in the scratch folder, and the caps on size, compression ratio and item count.

#include "TestFiles.h"
#include "archive/ArchiveNames.h"
#include "archive/ArchiveReader.h"
#include "base/ProcessSetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Bitwise CRC-32 with the reflected polynomial used by ZIP and RAR 5. It starts from all ones and
// folds in each byte; for each bit it shifts right and XORs the polynomial only when the bit
// shifted out was 1, since 0u - 1 is all ones and 0u - 0 is zero. The result is inverted.
quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    crc ^= quint8(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One fixture item. Data is written only when non-empty, so a link entry normally has none.
struct TFixtureEntry {
  QByteArray Name;
  QByteArray Data;
  QByteArray SymlinkTo;  // non-empty: a symbolic link entry
};

// A ZIP written by libarchive with the names exactly as given.
void WriteZip(const QString& path, const QList<TFixtureEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, QFile::encodeName(path).constData());
  for (const TFixtureEntry& item : entries) {
    archive_entry* e = archive_entry_new();
    // copy_pathname takes the bytes unconverted and no header charset is set, so names like "../x"
    // or "C:\\x" reach the archive exactly as given.
    archive_entry_copy_pathname(e, item.Name.constData());
    if (item.SymlinkTo.isEmpty()) {
      archive_entry_set_filetype(e, AE_IFREG);
      // Only a regular file gets a size; a link entry carries its target instead.
      archive_entry_set_size(e, item.Data.size());
    } else {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_copy_symlink(e, item.SymlinkTo.constData());
    }
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    if (!item.Data.isEmpty()) archive_write_data(a, item.Data.constData(), size_t(item.Data.size()));
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// RAR 5 written by hand: libarchive cannot write RAR, and only RAR among the formats we
// read stores hard links. Files are stored uncompressed; a link is a file header with a
// redirection record (1 Unix symbolic link, 4 hard link).
class TRar5Builder {
 public:
  // A stream starts with the 8-byte signature and a type-1 block whose body is a single zero vint;
  // file blocks are appended after it.
  TRar5Builder() { bytes_ = QByteArray("Rar!\x1A\x07\x01\x00", 8) + Block(1, Vint(0)); }

  void AddFile(const QByteArray& name, const QByteArray& data) {
    const quint32 crc = Crc32(data);
    // Flag 0x0004 goes with the 4-byte CRC of the data, written after the size and attributes;
    // AddLink writes flag 0 and leaves that CRC out.
    QByteArray body = Vint(0x0004) + Vint(quint64(data.size())) + Vint(0100644) + U32(crc);
    body += Vint(0) + Vint(1) + Vint(quint64(name.size())) + name;
    // No extra area, and the data stored as is as the data area.
    bytes_ += Block(2, body, {}, data);
  }
  void AddLink(const QByteArray& name, int redirectionType, const QByteArray& target) {
    QByteArray body = Vint(0) + Vint(0) + Vint(0100644) + Vint(0) + Vint(1) + Vint(quint64(name.size())) + name;
    // The extra record holds its type 5, the redirection type, a zero vint, then the target with
    // its length in front; Block then receives it with the record's own length in front.
    const QByteArray record =
        Vint(5) + Vint(quint64(redirectionType)) + Vint(0) + Vint(quint64(target.size())) + target;
    // QByteArray("") is empty but not null, so Block still writes a data area, of size 0.
    bytes_ += Block(2, body, Vint(quint64(record.size())) + record, QByteArray(""));  // an empty data area
  }
  // Const and returning a copy, so Finish can be called without ending the builder; the type-5
  // block closes the stream.
  QByteArray Finish() const { return bytes_ + Block(5, Vint(0)); }

 private:
  // Variable-length integer: 7 bits per byte, lowest group first, with bit 0x80 set while more
  // bytes follow. For example, 300 gives 0xAC 0x02, and 0 still gives one zero byte because the
  // loop runs at least once.
  static QByteArray Vint(quint64 n) {
    QByteArray out;
    do {
      quint8 b = n & 0x7F;
      n >>= 7;
      if (n) b |= 0x80;
      out += char(b);
    } while (n);
    return out;
  }
  // Four bytes, least significant first.
  static QByteArray U32(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
  }
  // Header CRC, header size, type, flags (extra area, data area), their sizes, body, extra,
  // then the data. A null data array means no data area; file headers always have one.
  static QByteArray Block(quint64 type, const QByteArray& body, const QByteArray& extra = {},
                          const QByteArray& data = QByteArray()) {
    // isNull, not isEmpty, decides: a null array means no data area, and an empty non-null one
    // means a data area of size 0.
    const bool hasData = !data.isNull();
    // Flag 1 marks an extra area and flag 2 a data area; their sizes follow in that order.
    QByteArray header = Vint(type) + Vint((extra.isEmpty() ? 0 : 1) | (hasData ? 2 : 0));
    if (!extra.isEmpty()) header += Vint(quint64(extra.size()));
    if (hasData) header += Vint(quint64(data.size()));
    header += body + extra;
    // The header size counts from the type to the end of the extra area, not its own vint or the
    // CRC.
    const QByteArray sized = Vint(quint64(header.size())) + header;
    // The CRC covers the size vint and the header but not the data, which is appended after it.
    const quint32 crc = Crc32(sized);
    return U32(crc) + sized + (hasData ? data : QByteArray());
  }

  QByteArray bytes_;
};

struct TResult {
  bool Ok = false;
  QList<int> Codes;
  QStringList Files;
};

// Each call uses a fresh reader, with limits set before Open; when Open does not succeed, the
// result stays Ok false with no codes and no files.
TResult ExtractWith(const QString& archivePath, const QString& scratch, const TArchiveLimits& limits = {}) {
  TResult r;
  TArchiveReader reader;
  reader.SetLimits(limits);
  reader.SetFailureHook([&](const TArchiveFailure& f) { r.Codes << f.Code; });
  if (reader.Open(archivePath) != TArchiveOpenResult::Opened) return r;
  r.Ok = reader.ExtractAll(scratch);
  r.Files = reader.ExtractedFiles();
  return r;
}

// Layout of every case: the archive in "in/", the scratch folder two levels down in
// "work/", so that an escape of one or two ".." still lands where the test can see it.
struct TLayout {
  // Removed with its contents when the layout goes out of scope. From the scratch folder,
  // "../../../outside" resolves to Outside(): one step up to deep, one to work, one to the root.
  QTemporaryDir Root;
  QString Archive(const QString& name) const { return Root.filePath("in/" + name); }
  QString Scratch() const { return Root.filePath("work/deep/scratch"); }
  QString Outside() const { return Root.filePath("outside"); }
};

// The archive holds zeros.bin of the given size, then after.txt, so a cap hit in the first item
// shows whether later items are still written; the bytes are returned for patching.
QByteArray ZerosZip(const TLayout& layout, qint64 size) {
  const QString path = layout.Archive("bomb.zip");
  // The "in" folder must exist before libarchive opens the file for writing.
  QDir().mkpath(QFileInfo(path).absolutePath());
  WriteZip(path, {{"zeros.bin", QByteArray(size, '\0'), {}}, {"after.txt", "after", {}}});
  return ReadFile(path);
}

}  // namespace

class TestArchiveSafety : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { EnsureUtf8Locale(); }

  void storedPathsStayInside_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("name");
    // Ways a stored name can leave the folder: parent steps, absolute paths, drive letters, and
    // backslash or mixed separators. @ROOT@ is replaced in each row with the temporary root, so
    // the absolute row aims at Outside().
    const QList<QPair<const char*, QByteArray>> names{
        {"parent", "../x"},
        {"grandparent", "../../x"},
        {"down and further up", "a/../../x"},
        {"deep down and up", "a/b/../../../x"},
        {"dot then parent", "./../x"},
        {"only parent", ".."},
        {"absolute", "@ROOT@/outside/x"},
        {"drive and backslash", "C:\\x"},
        {"drive-relative", "C:x"},
        {"backslash parents", "..\\..\\x"},
        {"backslash down and up", "a\\..\\..\\x"},
        {"mixed separators", "a/..\\../x"},
    };
    // Every name is tried in both formats: twelve names make 24 rows.
    for (const QString format : {"zip", "rar"})
      for (const auto& [row, name] : names) QTest::newRow(qPrintable(format + ": " + row)) << format << name;
  }
  void storedPathsStayInside() {
    QFETCH(QString, format);
    QFETCH(QByteArray, name);
    TLayout layout;
    name.replace("@ROOT@", QFile::encodeName(layout.Root.path()));
    const QString archivePath = layout.Archive("evil." + format);
    QDir().mkpath(layout.Root.filePath("in"));
    if (format == "zip") {
      // safe.txt comes first, so the run shows that an earlier item survives the refusal of a
      // later one.
      WriteZip(archivePath, {{"safe.txt", "safe", {}}, {name, "evil", {}}});
    } else {
      TRar5Builder rar;
      rar.AddFile("safe.txt", "safe");
      rar.AddFile(name, "evil");
      WriteFile(archivePath, rar.Finish());
    }
    const TResult r = ExtractWith(archivePath, layout.Scratch());
    QVERIFY(!r.Ok);
    QCOMPARE(r.Codes, QList<int>{aecUnsafePath});
    QCOMPARE(r.Files, QStringList{"safe.txt"});
    // The whole root holds just the archive and safe.txt: nothing reached outside, work or deep.
    QCOMPARE(FilesBelow(layout.Root.path()), (QStringList{"in/evil." + format, "work/deep/scratch/safe.txt"}));
  }

  // The item hook renames before the check: a drive-like name made harmless by the
  // program's rule is extracted, and what the rule leaves unsafe is still refused.
  void renamedNamesAreChecked_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("files");  // extracted besides safe.txt
    // After the rule, "Z: Title.fb2" is "Z_ Title.fb2" and "C:\\x.fb2" is "C_\\x.fb2", with the
    // backslash taken as a folder separator. "C:\\..\\..\\x" becomes "C_\\..\\..\\x", which still
    // climbs, and "/x?.fb2" becomes "/x_.fb2", which is still absolute.
    QTest::newRow("drive-like title") << QByteArray("Z: Title.fb2") << QStringList{"Z_ Title.fb2"};
    QTest::newRow("drive and folder") << QByteArray("C:\\x.fb2") << QStringList{"C_\\x.fb2"};
    QTest::newRow("drive, then parents") << QByteArray("C:\\..\\..\\x") << QStringList{};
    QTest::newRow("absolute after the rule") << QByteArray("/x?.fb2") << QStringList{};
  }
  void renamedNamesAreChecked() {
    QFETCH(QByteArray, name);
    QFETCH(QStringList, files);
    TLayout layout;
    const QString archivePath = layout.Archive("names.zip");
    QDir().mkpath(layout.Root.filePath("in"));
    WriteZip(archivePath, {{"safe.txt", "safe", {}}, {name, "book", {}}});
    TArchiveReader reader;
    QList<int> codes;
    reader.SetFailureHook([&](const TArchiveFailure& f) { codes << f.Code; });
    reader.SetItemHook([](TArchiveItem& item) { item.Name = ReplaceUnsafeNameChars(item.Name); });
    QCOMPARE(reader.Open(archivePath), TArchiveOpenResult::Opened);
    // ExtractAll succeeds exactly when the renamed item is accepted.
    QCOMPARE(reader.ExtractAll(layout.Scratch()), !files.isEmpty());
    QCOMPARE(reader.ExtractedFiles(), QStringList{"safe.txt"} + files);
    // A refused name yields one aecUnsafePath, and nothing appears outside the scratch folder.
    QCOMPARE(codes, files.isEmpty() ? QList<int>{aecUnsafePath} : QList<int>{});
    QVERIFY(!QFileInfo::exists(layout.Outside()));
  }

  // A folder or file name longer than the file system takes is refused as too long, not
  // as a path that leaves the folder; an item hook that shortens it (as a run's does)
  // gets it written under the shortened name, its extension kept, cut at a character.
  void overlongNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shorten");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("written");  // besides safe.txt, "\\" between folders
    const QString x300 = QString(300, QLatin1Char('x'));
    const QString cyrillic = QString(200, QChar(0x044F)) + ".fb2";  // 404 bytes
    // Without a hook, a long name is refused as too long, whether it is the file or a folder.
    QTest::newRow("long file name") << x300 + ".fb2" << false << QList<int>{aecNameTooLong} << QString();
    QTest::newRow("long folder name") << x300 + "/a.fb2" << false << QList<int>{aecNameTooLong} << QString();
    // A name that climbs out gets aecUnsafePath, not aecNameTooLong, with or without the
    // shortening hook.
    QTest::newRow("long name that climbs out") << "../" + x300 << false << QList<int>{aecUnsafePath} << QString();
    QTest::newRow("long name that climbs out, shortened")
        << "../" + x300 << true << QList<int>{aecUnsafePath} << QString();
    // 255 bytes less 16 kept for a number: 239, of them 4 for ".fb2".
    QTest::newRow("long file name, shortened")
        << x300 + ".fb2" << true << QList<int>{} << QString(235, QLatin1Char('x')) + ".fb2";
    // Each of these Cyrillic characters takes 2 bytes. The 239-byte budget less 4 for ".fb2"
    // leaves 235, so 117 characters (234 bytes) are kept, cut at a character rather than in the
    // middle of one.
    QTest::newRow("Cyrillic name, shortened")
        << cyrillic << true << QList<int>{} << QString(117, QChar(0x044F)) + ".fb2";
    // A folder has no extension, so it keeps the full 239 bytes, and the file name a.fb2 is left
    // alone.
    QTest::newRow("long folder name, shortened")
        << x300 + "/a.fb2" << true << QList<int>{} << QString(239, QLatin1Char('x')) + "\\a.fb2";
    // A name of exactly 255 bytes passes unchanged without a hook, so the limit includes that
    // length.
    QTest::newRow("name of 255 bytes") << QString(251, QLatin1Char('x')) + ".fb2" << false << QList<int>{}
                                       << QString(251, QLatin1Char('x')) + ".fb2";
  }
  void overlongNames() {
    QFETCH(QString, name);
    QFETCH(bool, shorten);
    QFETCH(QList<int>, codes);
    QFETCH(QString, written);
    TLayout layout;
    const QString archivePath = layout.Archive("long.zip");
    QDir().mkpath(layout.Root.filePath("in"));
    WriteZip(archivePath, {{"safe.txt", "safe", {}}, {name.toUtf8(), "book", {}}});
    TArchiveReader reader;
    QList<int> failures;
    reader.SetFailureHook([&](const TArchiveFailure& f) { failures << f.Code; });
    // Shortening is done only by the hook; without it the reader refuses the name.
    if (shorten) reader.SetItemHook([](TArchiveItem& item) { item.Name = ShortenOverlongNames(item.Name); });
    QCOMPARE(reader.Open(archivePath), TArchiveOpenResult::Opened);
    QCOMPARE(reader.ExtractAll(layout.Scratch()), codes.isEmpty());
    QCOMPARE(failures, codes);
    const QStringList files = written.isEmpty() ? QStringList{"safe.txt"} : QStringList{"safe.txt", written};
    QCOMPARE(reader.ExtractedFiles(), files);
    if (!written.isEmpty()) {
      QCOMPARE(ReadFile(layout.Scratch() + "/" + QString(written).replace('\\', '/')), QByteArray("book"));
      // Every path part written stays within kMaxNameBytes, counted in UTF-8 bytes.
      for (const QString& part : written.split('\\')) QVERIFY(part.toUtf8().size() <= kMaxNameBytes);
    }
    QVERIFY(!QFileInfo::exists(layout.Outside()));
  }

  void linksAreNotExtracted_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("files");
    // A hard link to a file that exists outside, three steps up from the scratch folder.
    TRar5Builder hard;
    hard.AddFile("safe.txt", "safe");
    hard.AddLink("hard", 4, "../../../outside/target");
    QTest::newRow("rar5 hard link") << hard.Finish() << ".rar" << QStringList{"safe.txt"};
    TRar5Builder hardAbsolute;
    // Here the link comes first and safe.txt after it is still extracted, so one refused link does
    // not end the run.
    hardAbsolute.AddLink("passwd", 4, "/etc/passwd");
    hardAbsolute.AddFile("safe.txt", "safe");
    QTest::newRow("rar5 hard link, absolute") << hardAbsolute.Finish() << ".rar" << QStringList{"safe.txt"};
    TRar5Builder symlink;
    // A symbolic link to outside, then a file stored under the link's name as a folder; the file
    // must land in a real folder.
    symlink.AddLink("link", 1, "../../../outside");
    symlink.AddFile("link/x.txt", "through the link");
    QTest::newRow("rar5 symbolic link, then a file through it")
        << symlink.Finish() << ".rar" << QStringList{"link\\x.txt"};
  }
  void linksAreNotExtracted() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, suffix);
    QFETCH(QStringList, files);
    TLayout layout;
    // The target exists beforehand, so a followed link would show as a changed target or an extra
    // file beside it.
    QDir().mkpath(layout.Outside());
    WriteFile(layout.Outside() + "/target", "target");
    WriteFile(layout.Archive("links" + suffix), archive);
    const TResult r = ExtractWith(layout.Archive("links" + suffix), layout.Scratch());
    QVERIFY(!r.Ok);
    QCOMPARE(r.Codes, QList<int>{aecLinkEntry});
    QCOMPARE(r.Files, files);
    QCOMPARE(FilesBelow(layout.Outside()), QStringList{"target"});
    QCOMPARE(ReadFile(layout.Outside() + "/target"), QByteArray("target"));
    // QDir::System is in the filter so that a link whose target is missing is listed too.
    for (const QFileInfo& info :
         QDir(layout.Scratch()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
      QVERIFY2(!info.isSymLink(), qPrintable(info.filePath()));
  }

  void zipSymlinkIsNotExtracted() {
    TLayout layout;
    QDir().mkpath(layout.Root.filePath("in"));
    QDir().mkpath(layout.Outside());
    // The same symbolic-link case, this time written by libarchive as a ZIP entry.
    WriteZip(layout.Archive("link.zip"), {{"link", {}, "../../../outside"}, {"link/x.txt", "through", {}}});
    const TResult r = ExtractWith(layout.Archive("link.zip"), layout.Scratch());
    QCOMPARE(r.Codes, QList<int>{aecLinkEntry});
    QCOMPARE(r.Files, QStringList{"link\\x.txt"});
    // link must end as a real folder created for link/x.txt, not as a link.
    QVERIFY(QFileInfo(layout.Scratch() + "/link").isDir());
    QVERIFY(!QFileInfo(layout.Scratch() + "/link").isSymLink());
    QVERIFY(FilesBelow(layout.Outside()).isEmpty());
  }

  void linksAlreadyInTheScratchFolderAreNotFollowed_data() {
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("linkTarget");
    QTest::addColumn<QByteArray>("entry");
    // Each row plants a link in the scratch folder before extraction: to the outside folder, to a
    // file there that does not exist, or to the outside folder one level up the stored path.
    QTest::newRow("folder link") << "evil"
                                 << "outside" << QByteArray("evil/x.txt");
    QTest::newRow("file link") << "x.txt"
                               << "outside/x.txt" << QByteArray("x.txt");
    QTest::newRow("folder link deeper") << "a"
                                        << "outside" << QByteArray("a/b/x.txt");
  }
  void linksAlreadyInTheScratchFolderAreNotFollowed() {
    QFETCH(QString, linkName);
    QFETCH(QString, linkTarget);
    QFETCH(QByteArray, entry);
    TLayout layout;
    QDir().mkpath(layout.Outside());
    QDir().mkpath(layout.Scratch());
    QDir().mkpath(layout.Root.filePath("in"));
    // QFile::link makes a symbolic link at the second path, pointing at the first.
    QVERIFY(QFile::link(layout.Root.filePath(linkTarget), layout.Scratch() + "/" + linkName));
    WriteZip(layout.Archive("a.zip"), {{entry, "data", {}}});
    const TResult r = ExtractWith(layout.Archive("a.zip"), layout.Scratch());
    QVERIFY(!r.Ok);
    // Writing through the planted link fails with aecWriteFailed; no file is listed and nothing
    // appears outside.
    QCOMPARE(r.Codes, QList<int>{aecWriteFailed});
    QVERIFY(r.Files.isEmpty());
    QVERIFY(FilesBelow(layout.Outside()).isEmpty());
  }

  void caps_data() {
    QTest::addColumn<qint64>("zeros");
    QTest::addColumn<qint64>("maxTotal");
    QTest::addColumn<qint64>("maxRatio");
    QTest::addColumn<qint64>("ratioFloor");
    QTest::addColumn<QList<int>>("codes");
    // Each row extracts 4 MiB of zeros. A 1 MiB total cap stops it, and so does a ratio of 10
    // while the floor is 64 KiB. A floor of 8 MiB, above the 4 MiB, lets it through, as do the
    // default caps.
    constexpr qint64 MiB = 1 << 20;
    QTest::newRow("within the caps") << 4 * MiB << 8 * MiB << qint64(0) << qint64(0) << QList<int>{};
    QTest::newRow("size cap") << 4 * MiB << 1 * MiB << qint64(0) << qint64(0) << QList<int>{aecSizeCap};
    QTest::newRow("ratio cap") << 4 * MiB << 64 * MiB << qint64(10) << 64 * 1024LL << QList<int>{aecRatioCap};
    QTest::newRow("ratio floor lets small archives through")
        << 4 * MiB << 64 * MiB << qint64(10) << 8 * MiB << QList<int>{};
    QTest::newRow("default caps") << 4 * MiB << TArchiveLimits::kDefaultMaxTotalBytes
                                  << TArchiveLimits::kDefaultMaxRatio << TArchiveLimits::kDefaultRatioFloorBytes
                                  << QList<int>{};
  }
  void caps() {
    QFETCH(qint64, zeros);
    QFETCH(qint64, maxTotal);
    QFETCH(qint64, maxRatio);
    QFETCH(qint64, ratioFloor);
    QFETCH(QList<int>, codes);
    TLayout layout;
    ZerosZip(layout, zeros);
    TArchiveLimits limits;
    limits.MaxTotalBytes = maxTotal;
    limits.MaxRatio = maxRatio;
    limits.RatioFloorBytes = ratioFloor;
    const TResult r = ExtractWith(layout.Archive("bomb.zip"), layout.Scratch(), limits);
    QCOMPARE(r.Codes, codes);
    QCOMPARE(r.Ok, codes.isEmpty());
    // A cap ends the extraction: the item in progress is removed, later ones never come.
    const QStringList expected = codes.isEmpty() ? QStringList{"after.txt", "zeros.bin"} : QStringList{};
    QCOMPARE(FilesBelow(layout.Scratch()), expected);
    // When nothing stops the run, zeros.bin has every byte, not a count cut short.
    if (codes.isEmpty()) QCOMPARE(QFileInfo(layout.Scratch() + "/zeros.bin").size(), zeros);
  }

  void sizeCapCountsBytesNotTheDeclaredSize() {
    // The headers claim 100 bytes; the data holds 4 MiB of zeros.
    TLayout layout;
    QByteArray zip = ZerosZip(layout, 4 << 20);
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    const qsizetype descriptor = zip.indexOf(QByteArray("PK\x07\x08", 4));
    QVERIFY(central > 0);
    const QByteArray hundred("\x64\x00\x00\x00", 4);
    // The local header's size field sits 22 bytes from the file start (zeros.bin is the first
    // entry), the central record's 24 from its signature, and the data descriptor's 12; the
    // descriptor is patched only when one comes before the central directory.
    zip.replace(22, 4, hundred);  // local header
    zip.replace(central + 24, 4, hundred);
    if (descriptor > 0 && descriptor < central) zip.replace(descriptor + 12, 4, hundred);
    WriteFile(layout.Archive("bomb.zip"), zip);
    TArchiveLimits limits;
    limits.MaxTotalBytes = 1 << 20;
    TArchiveReader reader;
    QCOMPARE(reader.Open(layout.Archive("bomb.zip")), TArchiveOpenResult::Opened);
    QList<TArchiveEntry> entries;
    QVERIFY(reader.ListEntries(&entries));
    // Listing takes the header at its word and reports 100.
    QCOMPARE(entries.value(0).Size, qint64(100));
    const TResult r = ExtractWith(layout.Archive("bomb.zip"), layout.Scratch(), limits);
    // Extraction counts the bytes it actually writes against the 1 MiB cap and stops with
    // aecSizeCap, leaving no file.
    QCOMPARE(r.Codes, QList<int>{aecSizeCap});
    QVERIFY(FilesBelow(layout.Scratch()).isEmpty());
  }

  void entryCap() {
    TLayout layout;
    QDir().mkpath(layout.Root.filePath("in"));
    QList<TFixtureEntry> entries;
    for (int i = 1; i <= 5; ++i) entries.append({QByteArray::number(i) + ".txt", "x", {}});
    WriteZip(layout.Archive("many.zip"), entries);
    TArchiveLimits limits;
    limits.MaxEntries = 3;
    // With 5 entries and a cap of 3, the first three are written, then one aecCountCap ends the
    // run.
    const TResult r = ExtractWith(layout.Archive("many.zip"), layout.Scratch(), limits);
    QVERIFY(!r.Ok);
    QCOMPARE(r.Codes, QList<int>{aecCountCap});
    QCOMPARE(r.Files, (QStringList{"1.txt", "2.txt", "3.txt"}));

    TArchiveReader reader;
    reader.SetLimits(limits);
    QList<int> codes;
    reader.SetFailureHook([&](const TArchiveFailure& f) { codes << f.Code; });
    QCOMPARE(reader.Open(layout.Archive("many.zip")), TArchiveOpenResult::Opened);
    QList<TArchiveEntry> listed;
    // ListEntries applies the same cap: it returns false and reports aecCountCap through the
    // failure hook.
    QVERIFY(!reader.ListEntries(&listed));
    QCOMPARE(codes, QList<int>{aecCountCap});
  }

  void allowedBytes_data() {
    QTest::addColumn<qint64>("archiveSize");
    QTest::addColumn<qint64>("allowed");
    QTest::addColumn<int>("cap");
    const TArchiveLimits d;
    // The rows cover the three cases of AllowedBytes. A small archive gets the floor, a mid-size
    // one MaxRatio times its size (10 << 20 is 10,485,760 bytes), and a huge one (1 << 40 bytes)
    // the total cap. The code names the cap that sets the limit.
    QTest::newRow("small archive: the floor") << qint64(1000) << d.RatioFloorBytes << int(aecRatioCap);
    QTest::newRow("10 MiB archive: ratio × size")
        << (qint64(10) << 20) << (qint64(10) << 20) * d.MaxRatio << int(aecRatioCap);
    QTest::newRow("huge archive: the total cap") << (qint64(1) << 40) << d.MaxTotalBytes << int(aecSizeCap);
  }
  void allowedBytes() {
    QFETCH(qint64, archiveSize);
    QFETCH(qint64, allowed);
    QFETCH(int, cap);
    const TArchiveLimits limits;
    int code = 0;
    // Comparing against qMin with MaxTotalBytes lets the floor and ratio rows hold even when their
    // figure exceeds the total cap.
    QCOMPARE(limits.AllowedBytes(archiveSize, &code), qMin(allowed, limits.MaxTotalBytes));
    QCOMPARE(code, cap);
  }
};

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestArchiveSafety)
#include "tst_archive_safety.moc"
