// shelvix-cli library-export: the catalogue it writes is read back by an independent
// reader (tests/app/fixtures/library/read_inpx.py, Python's zipfile and ElementTree),
// which checks every line against the book it names; the books packed are exactly the
// valid books of the folder, byte for byte, and the folder is left as it was. A second
// export after new books came touches only a new archive, the catalogue and its state;
// a book that went is marked deleted and keeps its number. An export killed at the
// moments that matter (strace) leaves the catalogue before it valid, and the next export
// completes it without a double.

#include "CliRunner.h"
#include "CorpusBooks.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveZipWriter.h"
#include "library/LibraryExport.h"
#include "text/Cp1251.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// A schema-valid book with the given title information, in the given encoding.
QByteArray Book(const QString& titleInfo, const QString& encoding = QStringLiteral("utf-8")) {
  const QString xml = QStringLiteral(
                          "<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                          "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
                          "<description><title-info>%2</title-info><document-info><author><nickname>shelvix"
                          "</nickname></author><date>2026</date><id>id</id><version>1.0</version>"
                          "</document-info></description><body><section><p>Текст.</p></section></body>"
                          "</FictionBook>\n")
                          .arg(encoding, titleInfo);
  return encoding == QLatin1String("windows-1251") ? ToCp1251(xml) : xml.toUtf8();
}

// A plain valid book told apart by its title.
QByteArray Numbered(int n) {
  return Book(QStringLiteral("<genre>prose_classic</genre><author><first-name>Лев</first-name><last-name>Толстой"
                             "</last-name></author><book-title>Том %1</book-title><lang>ru</lang>")
                  .arg(n));
}

QByteArray Sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A ZIP made by the program's own writer.
void WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TZipWriter zip;
  QVERIFY(zip.Create(path));
  for (const auto& [name, bytes] : entries) QVERIFY(zip.AddData(name, bytes));
  QVERIFY(zip.Finish());
}

qint64 ModifiedNs(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Every file below a folder (hidden ones too) with its bytes and modification time.
QMap<QString, QPair<QByteArray, qint64>> Snapshot(const QString& dir) {
  QMap<QString, QPair<QByteArray, qint64>> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(QDir(dir).relativeFilePath(path), {ReadFile(path), ModifiedNs(path)});
  }
  return files;
}

// A source folder, a library folder beside it and the exports between them.
class TLibraryFixture {
  QTemporaryDir dir_;  // first: the folders below are made in it

 public:
  // The library in a folder of its own, or in libraryDir when given.
  explicit TLibraryFixture(const QString& libraryDir = QString())
      : src(dir_.path() + "/books/"), lib(libraryDir.isEmpty() ? dir_.path() + "/library/" : libraryDir) {
    QDir().mkpath(src);
  }

  TCliResult Export(const QStringList& more = {}) {
    return RunCli(ProgramDir() + "shelvix-cli", dir_.path(),
                  QStringList{"library-export", "--from", src, "--to", lib} + more);
  }
  // The command line of an export, for running it under another program.
  QStringList ExportArguments() const {
    return {ProgramDir() + "shelvix-cli", "library-export", "--from", src, "--to", lib, "--books-per-archive", "2"};
  }
  QString Catalogue() const { return lib + "library.inpx"; }

  // The reader's view of the catalogue; the test fails when it finds a problem.
  QJsonObject Read(const QString& catalogue = QString()) const {
    QProcess python;
    python.start("python3", {SourceDir() + "tests/app/fixtures/library/read_inpx.py",
                             catalogue.isEmpty() ? Catalogue() : catalogue});
    python.waitForFinished(120000);
    const QByteArray out = python.readAllStandardOutput();
    const QJsonObject read = QJsonDocument::fromJson(out).object();
    if (python.exitCode() != 0 || read.isEmpty()) qWarning() << out << python.readAllStandardError();
    return read;
  }
  // The entries' digests the catalogue names, present books and deleted ones apart.
  static QMap<QByteArray, QString> Lines(const QJsonObject& read) {
    QMap<QByteArray, QString> lines;  // digest → LIBID, with " deleted" for DEL=1
    for (const QJsonValue& v : read.value("books").toArray()) {
      const QJsonObject b = v.toObject();
      lines.insert(b.value("sha256").toString().toLatin1(),
                   b.value("LIBID").toString() + (b.value("DEL").toString() == "1" ? " deleted" : ""));
    }
    return lines;
  }

  const QString src;
  const QString lib;
};

#define VERIFY_READ(read)                                                     \
  QVERIFY2(!(read).isEmpty() && (read).value("problems").toArray().isEmpty(), \
           QJsonDocument((read).value("problems").toArray()).toJson().constData())

}  // namespace

class TestLibraryExport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    if (QStandardPaths::findExecutable("python3").isEmpty()) QSKIP("python3 is not installed");
  }

  // Books made here (authors with the separators in their names, a nickname alone, several
  // genres, a series with and without number, keywords over two lines, windows-1251, books
  // in a ZIP and in a subfolder; an invalid book, a broken one, a hidden folder), and the
  // books of the shared corpus: the catalogue holds exactly the valid ones, unchanged,
  // each line as the book says.
  void catalogueAgreesWithEveryBook_data() {
    QTest::addColumn<bool>("corpus");
    QTest::newRow("books made here") << false;
    QTest::newRow("shared corpus") << true;
  }
  void catalogueAgreesWithEveryBook() {
    QFETCH(bool, corpus);
    TLibraryFixture f;
    QList<QByteArray> valid;  // digests of the books the catalogue must hold (a book twice: twice)
    int invalid = 0;
    if (!corpus) {
      const QList<QByteArray> good{
          Book("<genre>prose_classic</genre><genre>prose_history</genre><author><first-name>Лев, мл.</first-name>"
               "<middle-name>Николаевич</middle-name><last-name>Толстой: граф</last-name></author><author>"
               "<first-name>Софья</first-name><last-name>Толстая</last-name></author><book-title>Война и мир"
               "</book-title><keywords>война,\n мир</keywords><lang>ru</lang><sequence name=\"Эпопея\" number=\"2\"/>"),
          Book("<genre>sf</genre><author><nickname>Аноним</nickname></author><book-title>Без имени</book-title>"
               "<lang>en</lang><sequence name=\"Без номера\"/><sequence name=\"Вторая\" number=\"7\"/>"),
          Book("<genre>det_classic</genre><author><first-name>Антон</first-name><last-name>Чехов</last-name>"
               "</author><book-title>Шведская спичка</book-title><lang>ru</lang>",
               "windows-1251"),
          Numbered(1), Numbered(2)};
      const QByteArray notValid =
          Book("<genre>sf</genre><author><nickname>x</nickname></author><book-title>y</book-title>");
      WriteFile(f.src + "Толстой/Война и мир.fb2", good[0]);
      WriteFile(f.src + "Аноним.fb2", good[1]);
      WriteFile(f.src + "Чехов/Спичка.FB2", good[2]);
      WriteFile(f.src + "invalid.fb2", notValid);
      WriteFile(f.src + "broken.fb2", "<FictionBook><description>");
      WriteFile(f.src + ".hidden/hidden.fb2", Numbered(9));
      WriteFile(f.src + "notes.txt", "no book");
      WriteZip(f.src + "packed/two.zip",
               {{"one.fb2", good[3]}, {"sub/two.fb2", good[4]}, {"bad.fb2", notValid}, {"readme.txt", "text"}});
      for (const QByteArray& book : good) valid << Sha256(book);
      invalid = 3;
    } else {
      SHELVIX_NEEDS_CORPUS();
      QFile manifest(CorpusManifest());
      QVERIFY(manifest.open(QIODevice::ReadOnly));
      for (const QJsonValue& v : QJsonDocument::fromJson(manifest.readAll()).array()) {
        const QJsonObject b = v.toObject();
        const QString name = b.value("file").toString();
        QVERIFY(QFile::copy(CorpusBooksDir() + name, f.src + name));
        QByteArray bytes = ReadFile(f.src + name);
        if (b.value("zipped").toBool()) {  // the book inside the corpus's ZIP
          TArchiveReader reader;
          QCOMPARE(reader.Open(f.src + name), TArchiveOpenResult::Opened);
          reader.ReadFiles([](const QString& entry, qint64) { return entry.endsWith(".fb2"); },
                           [&bytes](const QString&, QByteArray read) { bytes = read; });
        }
        if (b.value("xsd_fb20").toString() == "valid") valid << Sha256(bytes);
        else ++invalid;
      }
    }
    const auto before = Snapshot(f.src);
    const TCliResult r = f.Export();
    QCOMPARE(r.exitCode, 7);  // written, with books skipped
    QCOMPARE(int(r.out.filter(QStringLiteral(": пропущена - ")).size()), invalid);
    QVERIFY(r.out.last().startsWith("Записан каталог " + f.Catalogue()));
    QVERIFY(Snapshot(f.src) == before);

    const QJsonObject read = f.Read();
    VERIFY_READ(read);
    QCOMPARE(read.value("collection").toArray().first().toString(), QStringLiteral("library"));
    QList<QByteArray> packed;
    QList<int> ids;
    for (const QJsonValue& v : read.value("books").toArray()) {
      packed << v.toObject().value("sha256").toString().toLatin1();
      ids << v.toObject().value("LIBID").toString().toInt();
      QCOMPARE(v.toObject().value("DEL").toString(), QStringLiteral("0"));
    }
    std::sort(packed.begin(), packed.end());
    std::sort(valid.begin(), valid.end());
    QCOMPARE(packed, valid);
    // Numbered from 1 without a gap.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < ids.size(); ++i) QCOMPARE(ids[i], i + 1);
  }

  // Export, new books, a book gone, export again: the earlier archives keep bytes and
  // times, one new archive holds the new books, the gone book is deleted under its old
  // number; an export with nothing new writes nothing; the book back is present again.
  void secondExportAppendsOnlyNewArchive() {
    TLibraryFixture f;
    for (int n = 1; n <= 3; ++n) WriteFile(f.src + QString("a/%1.fb2").arg(n), Numbered(n));
    const QStringList perTwo{"--books-per-archive", "2", "--name", "Моя библиотека"};
    QCOMPARE(f.Export(perTwo).exitCode, 0);
    const QString catalogue = f.lib + "Моя библиотека.inpx";
    const QJsonObject first = f.Read(catalogue);
    VERIFY_READ(first);
    const auto libBefore = Snapshot(f.lib);
    QCOMPARE(QStringList(libBefore.keys()), QStringList({"fb2-000001-000002.zip", "fb2-000003-000003.zip",
                                                         "shelvix-library.state", "Моя библиотека.inpx"}));

    const QByteArray gone = ReadFile(f.src + "a/2.fb2");
    const qint64 goneTime = ModifiedNs(f.src + "a/2.fb2");
    QVERIFY(QFile::remove(f.src + "a/2.fb2"));
    WriteFile(f.src + "b/4.fb2", Numbered(4));
    WriteZip(f.src + "b/5.zip", {{"5.fb2", Numbered(5)}});
    const TCliResult second = f.Export({"--books-per-archive", "2"});
    QCOMPARE(second.exitCode, 0);
    QVERIFY(second.out.contains("a/2.fb2: книги больше нет, в каталоге отмечена удалённой"));
    const auto libAfter = Snapshot(f.lib);
    for (const QString archive : {"fb2-000001-000002.zip", "fb2-000003-000003.zip"})
      QVERIFY2(libAfter.value(archive) == libBefore.value(archive), qPrintable(archive));
    QCOMPARE(QStringList(libAfter.keys()),
             QStringList({"fb2-000001-000002.zip", "fb2-000003-000003.zip", "fb2-000004-000005.zip",
                          "shelvix-library.state", "Моя библиотека.inpx"}));

    const QJsonObject after = f.Read(catalogue);
    VERIFY_READ(after);
    QVERIFY(after.value("version").toString() > first.value("version").toString());
    QCOMPARE(after.value("collection").toArray().first().toString(), QStringLiteral("Моя библиотека"));
    QMap<QByteArray, QString> expected = TLibraryFixture::Lines(first);
    expected[Sha256(gone)] += " deleted";
    expected.insert(Sha256(Numbered(4)), "4");
    expected.insert(Sha256(Numbered(5)), "5");
    QCOMPARE(TLibraryFixture::Lines(after), expected);

    // Nothing new: nothing written.
    const TCliResult third = f.Export();
    QCOMPARE(third.exitCode, 0);
    QVERIFY(third.out.last().startsWith("Каталог " + catalogue + " не изменился"));
    QVERIFY(Snapshot(f.lib) == libAfter);

    // The book back as it was: present again under its number.
    WriteFile(f.src + "a/2.fb2", gone);
    const QString back = f.src + "a/2.fb2";
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(goneTime / 1000000000), long(goneTime % 1000000000)}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(back).constData(), times, 0), 0);
    const TCliResult fourth = f.Export();
    QCOMPARE(fourth.exitCode, 0);
    QVERIFY(fourth.out.contains("a/2.fb2: книга снова на месте"));
    expected[Sha256(gone)] = "2";
    QCOMPARE(TLibraryFixture::Lines(f.Read(catalogue)), expected);
  }

  // A second export killed by strace at the moment its new archive would get its name,
  // when its state would replace the old one, and when its catalogue would: the old
  // catalogue is still there, byte for byte, and agrees with its archives; the next
  // export completes the work: every book once, the old numbers kept, nothing left over.
  void killedExportLeavesCatalogueValid_data() {
    QTest::addColumn<QString>("inject");    // strace's injection: the call and which of them
    QTest::addColumn<QString>("path");      // the file it must touch, in the library folder
    QTest::addColumn<bool>("archiveLeft");  // the new archive was written, no catalogue names it
    QTest::addColumn<bool>("stateNew");     // the state was replaced, the catalogue not
    QTest::newRow("new archive named") << "linkat"
                                       << "fb2-000004-000005.zip" << false << false;
    // The export renames twice: its state, then its catalogue.
    QTest::newRow("state replaced") << "rename:when=1"
                                    << "" << true << false;
    QTest::newRow("catalogue replaced") << "rename:when=2"
                                        << "" << true << true;
  }
  void killedExportLeavesCatalogueValid() {
    QFETCH(QString, inject);
    QFETCH(QString, path);
    QFETCH(bool, archiveLeft);
    QFETCH(bool, stateNew);
    if (QStandardPaths::findExecutable("strace").isEmpty()) QSKIP("strace is not installed");
    TLibraryFixture f;
    for (int n = 1; n <= 3; ++n) WriteFile(f.src + QString("%1.fb2").arg(n), Numbered(n));
    QCOMPARE(f.Export({"--books-per-archive", "2"}).exitCode, 0);
    const QByteArray catalogue = ReadFile(f.Catalogue());
    const QByteArray state = ReadFile(f.lib + "shelvix-library.state");
    const QMap<QByteArray, QString> before = TLibraryFixture::Lines(f.Read());
    for (int n = 4; n <= 5; ++n) WriteFile(f.src + QString("%1.fb2").arg(n), Numbered(n));

    QProcess killed;
    QStringList strace{"-f", "-o", "/dev/null", "-e", "inject=" + inject + ":signal=KILL"};
    if (!path.isEmpty()) strace << "-P" << f.lib + path;
    killed.start("strace", strace + f.ExportArguments());
    QVERIFY(killed.waitForFinished(120000));
    QVERIFY2(killed.exitStatus() == QProcess::CrashExit || killed.exitCode() == 128 + SIGKILL,
             killed.readAllStandardError().constData());
    QCOMPARE(ReadFile(f.Catalogue()), catalogue);
    QCOMPARE(QFileInfo::exists(f.lib + "fb2-000004-000005.zip"), archiveLeft);
    QCOMPARE(ReadFile(f.lib + "shelvix-library.state") != state, stateNew);
    const QJsonObject old = f.Read();
    VERIFY_READ(old);
    QCOMPARE(TLibraryFixture::Lines(old), before);

    const TCliResult resumed = f.Export({"--books-per-archive", "2"});
    QCOMPARE(resumed.exitCode, 0);
    QCOMPARE(resumed.out.contains("Удалён архив прерванной выгрузки " + f.lib + "fb2-000004-000005.zip"),
             archiveLeft && !stateNew);
    const QJsonObject now = f.Read();
    VERIFY_READ(now);
    QMap<QByteArray, QString> expected = before;
    expected.insert(Sha256(Numbered(4)), "4");
    expected.insert(Sha256(Numbered(5)), "5");
    QCOMPARE(TLibraryFixture::Lines(now), expected);
    QCOMPARE(QDir(f.lib).entryList(QDir::Files | QDir::Hidden),
             QStringList({"fb2-000001-000002.zip", "fb2-000003-000003.zip", "fb2-000004-000005.zip", "library.inpx",
                          "shelvix-library.state"}));
  }

  // A stop (Ctrl+C, the progress window's button) after the export wrote an archive of
  // new books: that archive goes again, state and catalogue stay as they were.
  void stopLeavesEverythingAsItWas() {
    TLibraryFixture f;
    WriteFile(f.src + "1.fb2", Numbered(1));
    QCOMPARE(f.Export().exitCode, 0);
    const auto before = Snapshot(f.lib);
    for (int n = 2; n <= 4; ++n) WriteFile(f.src + QString("%1.fb2").arg(n), Numbered(n));
    TLibraryExportOptions options;
    options.SourceDir = f.src;
    options.LibraryDir = f.lib;
    options.BooksPerArchive = 1;
    options.SchemaFile = ProgramDir() + "FictionBook.xsd";
    TLibraryExport exporter(options);
    QStringList lines;
    exporter.SetLineHook([&lines](TMessageKind, const QString& line) { lines << line; });
    int done = 0;
    exporter.SetProgressHook([&done](int d, int) { done = d; });
    bool archiveWritten = false;
    exporter.SetStopRequest([&] {
      archiveWritten = archiveWritten || QFileInfo::exists(f.lib + "fb2-000002-000002.zip");
      return done >= 3;
    });
    QCOMPARE(exporter.Run(), TLibraryExportOutcome::Stopped);
    QVERIFY(archiveWritten);
    QVERIFY(Snapshot(f.lib) == before);
    QCOMPARE(lines.last(), QStringLiteral("Выгрузка остановлена; прежний каталог остался как был"));
  }

  // A disk that is full when the new archive is written: the export says so on standard
  // error and exits 6; the catalogue, its state and its archives stay as they were, and no
  // part of a new archive is left.
  void fullDiskKeepsCatalogue() {
    TSmallFileSystem disk(1024 * 1024);
    if (!disk.IsMounted()) QSKIP("cannot mount a small file system here (needs root)");
    TLibraryFixture f(disk.Path());
    WriteFile(f.src + "1.fb2", Numbered(1));
    QCOMPARE(f.Export({"--name", "library"}).exitCode, 0);
    const auto before = Snapshot(f.lib);
    for (int n = 2; n <= 4; ++n) WriteFile(f.src + QString("%1.fb2").arg(n), Numbered(n));
    QVERIFY(disk.Fill());
    const auto filled = Snapshot(f.lib);
    const TCliResult r = f.Export();
    QCOMPARE(r.exitCode, 6);
    QVERIFY2(r.err.startsWith("Выгрузка библиотеки не удалась: ") && r.err.contains("нет места на диске") &&
                 r.err.endsWith("прежний каталог остался как был\n"),
             qPrintable(r.err));
    QVERIFY(Snapshot(f.lib) == filled);
    for (auto it = before.cbegin(); it != before.cend(); ++it) QVERIFY(filled.value(it.key()) == it.value());
    const QJsonObject read = f.Read();
    VERIFY_READ(read);
  }

  // What refuses an export before anything is written: exit 3, one line on standard
  // error, the library folder as it was.
  void refusesBeforeWriting_data() {
    QTest::addColumn<QString>("from");  // relative to the fixture's folder of books
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("inLibrary");  // a file put into the library folder first
    QTest::addColumn<QString>("error");
    QTest::newRow("no folder of books") << "missing"
                                        << "../library" << QByteArray() << "Нет папки с книгами";
    QTest::newRow("library inside the books") << "."
                                              << "lib" << QByteArray() << "не должны лежать одна в другой";
    QTest::newRow("a catalogue not ours") << "."
                                          << "../library" << QByteArray("other.inpx") << "это не библиотека Shelvix";
  }
  void refusesBeforeWriting() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, inLibrary);
    QFETCH(QString, error);
    TLibraryFixture f;
    WriteFile(f.src + "1.fb2", Numbered(1));
    if (!inLibrary.isEmpty()) WriteFile(f.lib + inLibrary, "zip");
    const auto before = Snapshot(f.lib);
    const TCliResult r = RunCli(ProgramDir() + "shelvix-cli", f.src, {"library-export", "--from", from, "--to", to});
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(error) && r.err.count('\n') == 1, qPrintable(r.err));
    QVERIFY(Snapshot(f.lib) == before);
    QVERIFY(!QFileInfo::exists(f.src + "lib"));
  }
};

QTEST_MAIN(TestLibraryExport)
#include "tst_libraryexport.moc"
