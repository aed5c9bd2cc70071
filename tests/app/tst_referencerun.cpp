// A run of the command-line program over books of the corpus, once with a reference
// database filled by `shelvix-cli import` from a fixture of rules and once without: the
// rules rename and split authors, rename and move series and replace and add genres, in
// the log and in the written books; without them the books keep their descriptions.

#include "CliRunner.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "model/FB2FileData.h"
#include "xml/XmlDocument.h"

#include <QDirIterator>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

const QStringList kBooks{"fb2c_simple.fb2", "fb2c_with_coverpage.fb2", "fb2rs_non_standard_genres.fb2",
                         "coolreader_example.fb2"};

// What a book's description says, one line per value.
QStringList Description(const QString& file) {
  TXmlDocument doc;
  doc.LoadFromFile(file);
  TFB2FileData data;
  data.LoadData(&doc);
  QStringList lines;
  for (const auto& a : data.BookAuthors) lines << "author " + a->GetNameStrWithNick(false);
  const auto series = [&](const char* kind, const TSeriesList& list) {
    for (const auto& s : list) lines << QString(kind) + " " + s->SeriesName.NewValue();
  };
  series("series", data.BookSeries);
  series("publisher's series", data.PublishSeries);
  for (const auto& g : data.Genre) lines << "genre " + g->NewValue();
  return lines;
}

// A program folder of its own: the command-line program and the data files of the built
// one (the large folders linked), so that its database is its own.
struct TProgram {
  QTemporaryDir root;
  QString prog;
  QString cli;

  TProgram() {
    prog = root.path() + "/prog/";
    cli = CopyCliProgram(prog);
    for (const QString& entry : QDir(ProgramDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (!entry.startsWith("shelvix") && !QFileInfo::exists(prog + entry)) {
        if (QFileInfo(ProgramDir() + entry).isDir()) QFile::link(ProgramDir() + entry, prog + entry);
        else QFile::copy(ProgramDir() + entry, prog + entry);
      }
    for (const char* d : {"in", "out", "invalid", "warn", "trash"}) QDir().mkpath(root.path() + "/" + d);
    for (const QString& book : kBooks) QFile::copy(CorpusBooksDir() + book, root.path() + "/in/" + book);
    WriteFile(root.path() + "/profile.ini",
              QString("[COMMON]\nInDir=%1/in/\nOutDir=%1/out/\nOutDirNotValid=%1/invalid/\nOutDirWarning=%1/warn/\n"
                      "OutDirTrash=%1/trash/\nDoDelInpFiles=0\nDoRename=0\nLangDetectMode=0\n")
                  .arg(root.path())
                  .toUtf8());
  }
  void AddSettings(const QByteArray& lines) {
    QFile f(root.path() + "/profile.ini");
    if (f.open(QIODevice::Append)) f.write(lines);
  }
  TCliResult Cli(const QStringList& args) { return RunCli(cli, root.path(), args, 120000); }
  // The written book of that name, wherever its fate put it.
  QString Written(const QString& book) const {
    for (const char* d : {"out", "invalid", "warn", "trash"}) {
      QDirIterator it(root.path() + "/" + d, {book}, QDir::Files, QDirIterator::Subdirectories);
      if (it.hasNext()) return it.next();
    }
    return {};
  }
};

}  // namespace

class TestReferenceRun : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The books as a run with the second pass switched off leaves them are what a run
  // without rules writes.
  void withoutRulesTheBooksKeepTheirDescriptions() {
    SHELVIX_NEEDS_CORPUS();
    TProgram firstPassOnly;
    firstPassOnly.AddSettings(
        "DoCheckName=0\nDoCheckSeries=0\nDoCheckGenres=0\nDoCheckISBN=0\n"
        "DoCorrCyrAuthor_NS=0\nDoCorrCyrLang_ANS=0\nSpellCheckCaseMode=0\n");
    QCOMPARE(firstPassOnly.Cli({"run", "--settings", "profile.ini"}).exitCode, 0);
    TProgram p;
    const TCliResult r = p.Cli({"run", "--settings", "profile.ini"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out.join('\n') + r.err));
    QVERIFY(r.out.contains("Обработано fb2 файлов - " + QString::number(kBooks.size())));
    for (const QString& book : kBooks) {
      QVERIFY2(!p.Written(book).isEmpty(), qPrintable(book));
      QCOMPARE(Description(p.Written(book)), Description(firstPassOnly.Written(book)));
    }
    QVERIFY(!r.out.join('\n').contains("по справочнику"));
  }

  void rulesCorrectTheBooks() {
    SHELVIX_NEEDS_CORPUS();
    TProgram p;
    const TCliResult imported =
        p.Cli({"import", SourceDir() + "tests/app/fixtures/referencerun/rules.xml", "--replace"});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.out.join('\n') + imported.err));
    const TCliResult r = p.Cli({"run", "--settings", "profile.ini"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out.join('\n') + r.err));
    const QString log = r.out.join('\n');

    // Authors: renamed, split into two (confirmed ones say nothing).
    QVERIFY(
        log.contains("fb2c_with_coverpage.fb2: Имя автора заменено по справочнику с Clarke;Arthur;C. на "
                     "Clarke;Arthur;Charles +Kubrick;Stanley;"));
    QVERIFY(log.contains(
        "fb2rs_non_standard_genres.fb2: Имя автора заменено по справочнику с "
        "Черчилль;Уинстон;Спенсер;;;;7dc6a193-2a83-102a-9ae1-2dfe723fe7c7 на Черчилль;Уинстон;Леонард Спенсер"));
    // Series: renamed for every author, renamed through the author's link, moved.
    QVERIFY(
        log.contains("fb2c_simple.fb2: Наименование серии заменено по справочнику с Foundation Series на Foundation"));
    QVERIFY(
        log.contains("coolreader_example.fb2: Наименование серии заменено по справочнику с Детство, Отрочество, "
                     "Юность на Автобиографическая трилогия"));
    QVERIFY(log.contains("Серия Space Odyssey перемещена в publish-info"));
    // Genres: replaced, replaced for the book's author, added.
    QVERIFY(log.contains(
        "fb2rs_non_standard_genres.fb2: Жанр изменен по справочнику  с prose_contemporary на prose_history"));
    QVERIFY(log.contains("coolreader_example.fb2: Жанр изменен по справочнику  с romance_historical на love_history"));
    QVERIFY(log.contains("fb2c_with_coverpage.fb2: Жанр добавлен по справочнику sf_space"));

    QCOMPARE(Description(p.Written("fb2c_with_coverpage.fb2")),
             (QStringList{"author Clarke Arthur Charles", "author Kubrick Stanley", "publisher's series Space Odyssey",
                          "genre sci_space", "genre sf_space"}));
    QCOMPARE(Description(p.Written("fb2c_simple.fb2")),
             (QStringList{"author Asimov Isaac", "series Foundation", "genre sf_history"}));
    QCOMPARE(Description(p.Written("fb2rs_non_standard_genres.fb2")),
             (QStringList{"author Черчилль Уинстон Леонард Спенсер", "genre prose_history"}));
    QCOMPARE(Description(p.Written("coolreader_example.fb2")),
             (QStringList{"author Толстой Лев Николаевич", "series Автобиографическая трилогия", "genre history_russia",
                          "genre love_history", "genre prose_classic", "genre prose_history", "genre prose_military",
                          "genre prose_rus_classic", "genre computers"}));
  }
};

QTEST_GUILESS_MAIN(TestReferenceRun)
#include "tst_referencerun.moc"
