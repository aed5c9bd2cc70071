// The user's data folder of an installed program, refreshed at every start over
// temporary folders laid out as an install (<prefix>/lib/shelvix with the programs,
// <prefix>/share/shelvix with the data): read-only files linked, editable ones copied and
// recorded, copies following a changed install unless the person changed them, the
// leftovers of the earlier layout (plain copies, links into the old folder, the copied
// dictionaries) put right.

#include "TestFiles.h"
#include "base/UserFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

QString Sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Manifest lines "<sha256>  <name>" as a map.
QMap<QString, QString> Manifest(const QString& userDir) {
  QMap<QString, QString> m;
  QFile f(userDir + kInstalledCopiesManifest);
  if (!f.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty() || line.startsWith('#')) continue;
    m.insert(line.mid(66), line.left(64));
  }
  return m;
}

}  // namespace

class TestUserFolder : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> tmp_;
  QString prefix_, program_, data_, user_, system_;

  // An install as the package lays it out, with two bytes of each data file to tell
  // versions apart.
  void Install() {
    for (const char* p : {"shelvix", "shelvix-cli", "shelvix-perl"}) {
      WriteFile(program_ + p, "#!/bin/sh\n");
      QFile::setPermissions(program_ + p, QFile::permissions(program_ + p) | QFileDevice::ExeOwner);
    }
    WriteFile(program_ + kInstalledMarker, "installed\n");
    for (const char* p : {"FictionBook.xsd", "genres.rus.txt", "readme.txt", "SQL/update.cfg", "SQL/create_data.sql",
                          "LM/LangTable.txt", "lut_lang.txt", "validisbn.txt", "invalidid.txt", "Perl/BookName.pl",
                          "Perl/InitData.pl"})
      WriteFile(data_ + p, QByteArray(p) + " v1\n");
  }
  bool Refresh(TFolderRefresh* r = nullptr) {
    TFolderRefresh local;
    return RefreshUserFolder(program_, data_, user_, system_, r ? r : &local);
  }
  QString Target(const QString& rel) const { return QFileInfo(user_ + rel).symLinkTarget(); }

 private Q_SLOTS:
  void init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    prefix_ = tmp_->path() + "/prefix/";
    program_ = prefix_ + "lib/shelvix/";
    data_ = prefix_ + "share/shelvix/";
    user_ = tmp_->path() + "/home/.local/share/shelvix/";
    system_ = tmp_->path() + "/hunspell/";
    QDir().mkpath(program_);
    QDir().mkpath(data_);
    QDir().mkpath(system_);
    Install();
  }

  void dataFolderFromTheProgramFolder() {
    QCOMPARE(InstalledDataFolder(program_), data_);
    // Data beside the binaries (no share/shelvix of that prefix, or another folder name).
    QDir(data_).removeRecursively();
    QCOMPARE(InstalledDataFolder(program_), program_);
    const QString other = tmp_->path() + "/portable/";
    QDir().mkpath(other);
    QCOMPARE(InstalledDataFolder(other), other);
  }

  void firstStartLinksReadOnlyFilesAndCopiesEditableOnes() {
    TFolderRefresh r;
    QVERIFY(Refresh(&r));
    QVERIFY2(r.Errors.isEmpty() && r.Notes.isEmpty(), qPrintable((r.Errors + r.Notes).join('\n')));
    for (const char* p : {"FictionBook.xsd", "genres.rus.txt", "readme.txt", "SQL/update.cfg", "SQL/create_data.sql",
                          "LM/LangTable.txt"}) {
      QVERIFY2(QFileInfo(user_ + p).isSymLink(), p);
      QCOMPARE(Target(p), data_ + p);
    }
    for (const char* p : {"shelvix", "shelvix-cli", "shelvix-perl"}) QCOMPARE(Target(p), program_ + p);
    QMap<QString, QString> expected;
    for (const char* p : {"lut_lang.txt", "validisbn.txt", "invalidid.txt", "Perl/BookName.pl", "Perl/InitData.pl"}) {
      QVERIFY2(!QFileInfo(user_ + p).isSymLink() && QFileInfo(user_ + p).isFile(), p);
      QCOMPARE(ReadFile(user_ + p), QByteArray(p) + " v1\n");
      expected.insert(p, Sha256(QByteArray(p) + " v1\n"));
    }
    QCOMPARE(Manifest(user_), expected);
    QVERIFY(!QFileInfo::exists(user_ + kInstalledMarker));
    // A second start finds everything in place and says nothing.
    const QByteArray manifest = ReadFile(user_ + kInstalledCopiesManifest);
    QVERIFY(Refresh(&r));
    QVERIFY(r.Errors.isEmpty() && r.Notes.isEmpty());
    QCOMPARE(ReadFile(user_ + kInstalledCopiesManifest), manifest);
  }

  void readOnlyFilesAreReadFromTheInstall() {
    QVERIFY(Refresh());
    WriteFile(data_ + "SQL/update.cfg", "update v2\n");  // a new version installed
    QCOMPARE(ReadFile(user_ + "SQL/update.cfg"), QByteArray("update v2\n"));
    WriteFile(data_ + "SQL/update_9_99.sql", "new script\n");
    QVERIFY(Refresh());
    QCOMPARE(ReadFile(user_ + "SQL/update_9_99.sql"), QByteArray("new script\n"));
  }

  void staleLinksGoOthersStay() {
    QVERIFY(Refresh());
    QVERIFY(QFile::remove(data_ + "readme.txt"));  // no longer installed
    // A link of the person's own that leads nowhere is none of the program's business.
    QVERIFY(QFile::link(tmp_->path() + "/nowhere.txt", user_ + "mine.txt"));
    // A link of the earlier layout into the program folder, to a file gone from there.
    QVERIFY(QFile::link(program_ + "Perl/old.pl", user_ + "Perl/old.pl"));
    QVERIFY(Refresh());
    QVERIFY(!QFileInfo(user_ + "readme.txt").isSymLink());
    QVERIFY(!QFileInfo(user_ + "Perl/old.pl").isSymLink());
    QVERIFY(QFileInfo(user_ + "mine.txt").isSymLink());
    // A link that vanished is made again; one pointed elsewhere is set right.
    QVERIFY(QFile::remove(user_ + "genres.rus.txt"));
    QVERIFY(QFile::remove(user_ + "LM/LangTable.txt"));
    QVERIFY(QFile::link(tmp_->path() + "/elsewhere.txt", user_ + "LM/LangTable.txt"));
    QVERIFY(Refresh());
    QCOMPARE(Target("genres.rus.txt"), data_ + "genres.rus.txt");
    QCOMPARE(Target("LM/LangTable.txt"), data_ + "LM/LangTable.txt");
  }

  void plainCopiesOfTheEarlierLayoutBecomeLinks() {
    // The earlier layout copied every data file once and never again.
    WriteFile(user_ + "FictionBook.xsd", "FictionBook.xsd v1\n");   // as installed
    WriteFile(user_ + "SQL/update.cfg", "update of an old version\n");  // an older version
    TFolderRefresh r;
    QVERIFY(Refresh(&r));
    QVERIFY(r.Errors.isEmpty());
    QCOMPARE(Target("FictionBook.xsd"), data_ + "FictionBook.xsd");
    QCOMPARE(Target("SQL/update.cfg"), data_ + "SQL/update.cfg");
    QCOMPARE(ReadFile(user_ + "SQL/update.cfg.old"), QByteArray("update of an old version\n"));
    QVERIFY(!QFileInfo::exists(user_ + "FictionBook.xsd.old"));
    QCOMPARE(r.Notes.size(), 1);
    QVERIFY2(r.Notes.front().contains("SQL/update.cfg.old"), qPrintable(r.Notes.front()));
  }

  void editableCopies_data() {
    QTest::addColumn<bool>("recorded");        // the copy was made by this layout
    QTest::addColumn<QByteArray>("userCopy");  // the bytes in the user's folder before the start
    QTest::addColumn<QByteArray>("installed");  // the installed bytes at the start
    QTest::addColumn<QByteArray>("expected");   // the user's copy after it
    QTest::addColumn<bool>("offersNew");        // the installed version put beside as .new
    const QByteArray v1 = "lut_lang.txt v1\n", v2 = "lut_lang.txt v2\n", mine = "lut_lang.txt mine\n";
    QTest::newRow("unchanged copy follows a changed install") << true << v1 << v2 << v2 << false;
    QTest::newRow("edited copy kept, new version beside") << true << mine << v2 << mine << true;
    QTest::newRow("edited copy, install unchanged") << true << mine << v1 << mine << false;
    QTest::newRow("copy already equal to the new install") << true << v2 << v2 << v2 << false;
    QTest::newRow("old copy equal to the install adopted") << false << v1 << v1 << v1 << false;
    QTest::newRow("old copy differing from the install kept") << false << mine << v1 << mine << true;
    QTest::newRow("copy deleted by the person made again") << true << QByteArray() << v2 << v2 << false;
  }
  void editableCopies() {
    QFETCH(bool, recorded);
    QFETCH(QByteArray, userCopy);
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, expected);
    QFETCH(bool, offersNew);
    const QString copy = user_ + "lut_lang.txt";
    if (recorded) QVERIFY(Refresh());  // copy and record of version 1
    if (userCopy.isEmpty())
      QVERIFY(QFile::remove(copy));
    else
      WriteFile(copy, userCopy);
    WriteFile(data_ + "lut_lang.txt", installed);
    TFolderRefresh r;
    QVERIFY(Refresh(&r));
    QVERIFY2(r.Errors.isEmpty(), qPrintable(r.Errors.join('\n')));
    QCOMPARE(ReadFile(copy), expected);
    QVERIFY(!QFileInfo(copy).isSymLink());
    QCOMPARE(QFileInfo::exists(copy + ".new"), offersNew);
    QCOMPARE(r.Notes.size(), offersNew ? 1 : 0);
    if (offersNew) {
      QCOMPARE(ReadFile(copy + ".new"), installed);
      QVERIFY(r.Notes.front().contains("lut_lang.txt.new"));
    }
    // The record is the installed version once the copy is in line with it; a kept copy
    // that never was leaves no record that would let a later install overwrite it.
    const QMap<QString, QString> manifest = Manifest(user_);
    if (expected == installed)
      QCOMPARE(manifest.value("lut_lang.txt"), Sha256(installed));
    else
      QVERIFY(manifest.value("lut_lang.txt") != Sha256(expected));
    // Nothing changes at the next start: no second note, no half-made file left beside.
    QVERIFY(Refresh(&r));
    QCOMPARE(r.Notes.size(), offersNew ? 1 : 0);
    QCOMPARE(ReadFile(copy), expected);
    QCOMPARE(QDir(user_).entryList({".*part*", ".*link*"}, QDir::Files | QDir::Hidden | QDir::System), QStringList());
  }

  void editedCopyBroughtInLineDropsTheNewVersion() {
    QVERIFY(Refresh());
    WriteFile(user_ + "Perl/BookName.pl", "my naming\n");
    WriteFile(data_ + "Perl/BookName.pl", "naming v2\n");
    QVERIFY(Refresh());
    QVERIFY(QFileInfo::exists(user_ + "Perl/BookName.pl.new"));
    // The person takes the new version over; the copy follows the install again.
    WriteFile(user_ + "Perl/BookName.pl", "naming v2\n");
    QVERIFY(Refresh());
    QVERIFY(!QFileInfo::exists(user_ + "Perl/BookName.pl.new"));
    WriteFile(data_ + "Perl/BookName.pl", "naming v3\n");
    QVERIFY(Refresh());
    QCOMPARE(ReadFile(user_ + "Perl/BookName.pl"), QByteArray("naming v3\n"));
  }

  void editableLinkOfTheEarlierLayoutBecomesACopy() {
    QVERIFY(QDir().mkpath(user_));
    QVERIFY(QFile::link(data_ + "validisbn.txt", user_ + "validisbn.txt"));
    QVERIFY(Refresh());
    QVERIFY(!QFileInfo(user_ + "validisbn.txt").isSymLink());
    QCOMPARE(ReadFile(user_ + "validisbn.txt"), QByteArray("validisbn.txt v1\n"));
  }

  void stateOfTheProgramIsNeverTouched() {
    QVERIFY(Refresh());
    WriteFile(user_ + "CurSettings.ini", "[A]\n");
    WriteFile(user_ + "shelvixdata.fdb", "db");
    WriteFile(user_ + "LOGS/LogShelvix_last.txt", "log");
    // A program folder that ran in place has state of its own: never brought over.
    WriteFile(program_ + "Shelvix.ini", "[B]\n");
    WriteFile(program_ + "LOGS/x.txt", "x");
    QVERIFY(Refresh());
    QCOMPARE(ReadFile(user_ + "CurSettings.ini"), QByteArray("[A]\n"));
    QCOMPARE(ReadFile(user_ + "shelvixdata.fdb"), QByteArray("db"));
    QVERIFY(!QFileInfo::exists(user_ + "Shelvix.ini"));
    QVERIFY(!QFileInfo::exists(user_ + "LOGS/x.txt"));
  }

  void oldDictionaryCopies_data() {
    QTest::addColumn<QStringList>("own");   // files of the user's Dic/ that are no copies
    QTest::addColumn<bool>("folderStays");
    QTest::newRow("only copies: the folder goes") << QStringList() << false;
    QTest::newRow("a dictionary of the person's stays") << QStringList{"pl_PL.dic", "pl_PL.aff"} << true;
    QTest::newRow("a changed copy stays") << QStringList{"en_US.aff"} << true;
  }
  void oldDictionaryCopies() {
    QFETCH(QStringList, own);
    QFETCH(bool, folderStays);
    for (const char* f : {"ru_RU.dic", "ru_RU.aff", "en_US.dic", "en_US.aff"}) {
      WriteFile(system_ + f, QByteArray("system ") + f);
      WriteFile(user_ + "Dic/" + f, QByteArray("system ") + f);
    }
    for (const QString& f : own) WriteFile(user_ + "Dic/" + f, "the person's " + f.toUtf8());
    TFolderRefresh r;
    QVERIFY(Refresh(&r));
    QVERIFY(r.Errors.isEmpty());
    QCOMPARE(QFileInfo(user_ + "Dic").isDir(), folderStays);
    QStringList left = folderStays ? QDir(user_ + "Dic").entryList(QDir::Files) : QStringList();
    QStringList ownSorted = own;
    ownSorted.sort();
    QCOMPARE(left, ownSorted);
    for (const char* f : {"ru_RU.dic", "en_US.dic"}) QVERIFY(QFileInfo::exists(system_ + f));  // never the system's
    QCOMPARE(r.Notes.size(), 1);
  }

  void installedDictionariesAreLinkedNotCleaned() {
    WriteFile(system_ + "ru_RU.dic", "words");
    WriteFile(data_ + "Dic/ru_RU.dic", "words");
    WriteFile(user_ + "Dic/ru_RU.dic", "words");
    QVERIFY(Refresh());
    QCOMPARE(Target("Dic/ru_RU.dic"), data_ + "Dic/ru_RU.dic");
  }

  void workingFolder() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path() + "/xdg"));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
    // A writable folder without the marker works in place.
    const QString portable = tmp_->path() + "/portable/";
    QVERIFY(QDir().mkpath(portable));
    QCOMPARE(WorkingFolderFor(portable), portable);
    QVERIFY(!QFileInfo::exists(tmp_->path() + "/xdg"));
    // The installed one works in the user's folder, brought in line with the install.
    TFolderRefresh r;
    const QString user = tmp_->path() + "/xdg/shelvix/";
    QCOMPARE(WorkingFolderFor(program_, &r), user);
    QCOMPARE(QFileInfo(user + "SQL/update.cfg").symLinkTarget(), data_ + "SQL/update.cfg");
    QCOMPARE(ReadFile(user + "lut_lang.txt"), QByteArray("lut_lang.txt v1\n"));
    QVERIFY(!QFileInfo::exists(program_ + kInstalledCopiesManifest));
  }
};

QTEST_GUILESS_MAIN(TestUserFolder)
#include "tst_userfolder.moc"
