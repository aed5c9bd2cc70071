// The second analysis pass over small books against a real reference database and the
// real spelling dictionaries: what it confirms, replaces and reports, and that a second
// pass over its own result changes nothing.

#include "../refdb/RefIoSupport.h"
#include "base/Settings.h"
#include "checks/AnalysisPasses.h"
#include "checks/SecondPassSteps.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "text/TextWords.h"
#include "xml/XmlDocument.h"

#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// One author's name parts and id as written into the book; an empty part produces no element at
// all, so a spec can leave any part out of the XML.
struct TAuthorSpec {
  QString first, last, middle, nick, id;
};

// A book description; every part is optional.
struct TBookSpec {
  // Empty by default, so a default-built spec such as Run({}) gives a book with no author element.
  QList<TAuthorSpec> authors;
  QString title = QStringLiteral("Война и мир");
  QStringList genres{QStringLiteral("prose_classic")};
  QString lang = QStringLiteral("ru");
  // Appended raw after the lang element inside title-info, so a test can pass several sequences,
  // nested ones or a sequence without a name or number.
  QString series;         // inner XML of title-info's sequences
  QString publishSeries;  // inner XML of publish-info's sequences
  QString isbn;
};

// An empty value yields an empty string rather than an empty element; the value is placed into the
// markup as given, with no escaping.
QString Element(const char* name, const QString& value) {
  return value.isEmpty() ? QString() : QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), value);
}

// Builds a complete FictionBook 2.0 document: title-info with genres, then authors, then
// book-title, lang and the raw series XML; publish-info only when an ISBN or publisher series is
// set; and a body with a single paragraph.
QString BookXml(const TBookSpec& b) {
  QString title;
  for (const QString& g : b.genres) {
    // "sf@60" splits into code "sf" and match "60" and becomes <genre match="60">sf</genre>; a
    // string without '@' goes through Element, so an empty genre code writes nothing.
    const QStringList parts = g.split(QLatin1Char('@'));  // "code@match"
    title += parts.size() > 1 ? QStringLiteral("<genre match=\"%1\">%2</genre>").arg(parts[1], parts[0])
                              : Element("genre", g);
  }
  for (const TAuthorSpec& a : b.authors)
    title += QStringLiteral("<author>") + Element("first-name", a.first) + Element("middle-name", a.middle) +
             Element("last-name", a.last) + Element("nickname", a.nick) + Element("id", a.id) +
             QStringLiteral("</author>");
  // book-title is always written, even empty, which is what gives the "empty" title row its
  // <book-title></book-title>.
  title +=
      QStringLiteral("<book-title>") + b.title + QStringLiteral("</book-title>") + Element("lang", b.lang) + b.series;
  QString publish;
  // publish-info appears only when it has something in it, so books without an ISBN have no such
  // element.
  if (!b.isbn.isEmpty() || !b.publishSeries.isEmpty())
    publish = QStringLiteral("<publish-info>") + Element("isbn", b.isbn) + b.publishSeries +
              QStringLiteral("</publish-info>");
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description>"
             "<title-info>") +
         title + QStringLiteral("</title-info>") + publish +
         QStringLiteral("</description><body><section><p>Текст.</p></section></body></FictionBook>");
}

// Shorthand for an author with no nickname and no id; the middle name defaults to empty.
TAuthorSpec Author(const QString& first, const QString& last, const QString& middle = {}) {
  return TAuthorSpec{first, last, middle, {}, {}};
}

}  // namespace

// Needed so TAuthorSpec can be a QTest data column and be fetched with QFETCH in unknownAuthors.
Q_DECLARE_METATYPE(TAuthorSpec)

class TestSecondPass : public QObject {
  Q_OBJECT
  std::unique_ptr<TRefModule> m_;
  // Shared by every test; Load resets its book model and warnings, while init resets the bad-name
  // mode and the session genres.
  TEditorState ed_;
  TXmlDocument doc_;
  // Passed by reference as the context's IdCount, so its value carries over from one pass to the
  // next.
  qint64 ids_ = 0;
  // The return value of SecondPass for the last pass.
  bool ok_ = false;
  // Output flag of SecondPass; the tests expect it set whenever some part of the book (author,
  // title, genre) was not settled.
  bool noAllFind_ = false;
  // Reset before each pass, so FileChanged and BookState describe only the last pass.
  TCheckResult result_;
  QStringList log_;  // the lines of the last pass

  // Parameters are bound by position as :P0, :P1, … in the order of values; CommitRetaining after
  // each statement makes the inserted rows visible to later statements while keeping the
  // transaction open.
  void Exec(const QString& sql, const QVariantList& values = {}) {
    TFbQuery q(m_->dm->pFIBDatabase1);
    q.SetSql(sql);
    for (int i = 0; i < values.size(); ++i) q.SetParam(QStringLiteral("P%1").arg(i), values[i]);
    q.ExecQuery();
    q.Close();
    m_->dm->pFIBTransaction1.CommitRetaining();
  }
  // The key is upper-case "LAST;FIRST;MIDDLE"; language "0" matches books in any language, while a
  // language code such as "ru" limits the rule to that language (see languageOfTheRule).
  // target.value(i) gives an empty string for absent parts.
  void AuthorRule(int id, const QString& key, const QString& lang, bool change, const QStringList& target) {
    // target: last, first, middle (as the columns hold them, ";" between several)
    Exec(
        "insert into AUTHORS (ID, NAMEINDEX, LANG, CHANGE, TARGLNAME, TARGFNAME, TARGMNAME) "
        "values (:P0, :P1, :P2, :P3, :P4, :P5, :P6)",
        {id, key, lang, change, target.value(0), target.value(1), target.value(2)});
  }
  // CHANGE is always written as true; options goes into NOPTIONS and nameData into NAMEDATA, the
  // values seriesRules reads back from the book's series.
  void SeriesRule(int id, const QString& key, const QString& lang, bool forAll, const QString& target, int options = 0,
                  const QString& nameData = {}) {
    Exec(
        "insert into SERIES (ID, NAMEINDEX, LANG, FORALL, CHANGE, TARGNAME, NAMEDATA, NOPTIONS) "
        "values (:P0, :P1, :P2, :P3, true, :P4, :P5, :P6)",
        {id, key, lang, forAll, target, nameData, options});
  }
  void GenreRule(const QString& key, bool change, const QString& target) {
    Exec("insert into GENRES (NAMEINDEX, CHANGE, TARGNAME) values (:P0, :P1, :P2)", {key, change, target});
  }

  // Rebuilds the book model from fresh XML and clears the editor's warnings and series
  // confirmation, so nothing from the previous book reaches the next pass.
  void Load(const TBookSpec& spec) {
    doc_.LoadFromXml(BookXml(spec));
    doc_.SetFileName(m_->Path("book.fb2"));
    ed_.fb2Data.ClearData();
    ed_.fb2Data.LoadData(&doc_);
    ed_.WarningsClear(false);
    ed_.SerieConfirm = false;
  }
  // Runs the pass on the loaded book; the log lines it wrote are in log_.
  void Pass(int level = 0) {
    // The module's log keeps every line of the whole run; counting its lines first lets log_ hold
    // only what this pass wrote.
    const qsizetype before = m_->log.Lines().size();
    // Level defaults to 0; negativeLevelKeepsQuiet passes -1 to see which lines are still written.
    const TCheckContext context{.Settings = MySettings,
                                .Log = m_->log,
                                .Lists = m_->dm->Lists,
                                .Editor = ed_,
                                .IdCount = ids_,
                                .Document = doc_,
                                .FileAge = QDateTime(),
                                .FileName = m_->Path("book.fb2"),
                                .Level = level,
                                .Reference = m_->dm.get()};
    result_ = TCheckResult{};
    ok_ = SecondPass(context, result_, noAllFind_);
    // Everything past the earlier count is this pass's output, in the order written.
    log_ = m_->log.Lines().mid(before);
  }
  void Run(const TBookSpec& spec) {
    Load(spec);
    Pass();
  }
  // The description as the document holds it after the model was written back.
  QString Written() {
    // The pass changes the model only; SaveXML writes the model back into doc_ so the XML shows
    // what would reach the file.
    ed_.fb2Data.SaveXML();
    return doc_.Xml();
  }
  // Names in the form the tests compare against, last name first, e.g. "Толстой Лев Николаевич".
  QStringList AuthorNames() const {
    QStringList names;
    for (const auto& a : ed_.fb2Data.BookAuthors) names << a->GetNameStr(false, true);
    return names;
  }
  QList<int> AuthorCodes() const {
    QList<int> codes;
    for (const auto& a : ed_.fb2Data.BookAuthors) codes << a->CheckErrorCode();
    return codes;
  }
  // Each genre in the same "code@match" form BookXml reads, so a merged repeat reads back as
  // "sf@100".
  QStringList Genres() const {
    QStringList genres;
    for (const auto& g : ed_.fb2Data.Genre)
      genres << g->NewValue() + (g->GenreMatch.NewValue().isEmpty() ? QString() : "@" + g->GenreMatch.NewValue());
    return genres;
  }

 private Q_SLOTS:
  // Runs once for all tests: the program's Dic folder is linked into the module's directory so the
  // spelling dictionaries are found there, then the reference database, lists and genre list are
  // loaded and the rules every test relies on are inserted.
  void initTestCase() {
    SetWordSeparators(WordDelimiters.toString());
    m_ = std::make_unique<TRefModule>();
    QVERIFY(QFile::link(ProgramDir() + "Dic", m_->Path("Dic")));
    QVERIFY(m_->Connect());
    m_->dm->Lists.LoadForRun(ProgramDir(), m_->log);
    QVERIFY(ed_.GenreList.LoadFromFile(ProgramDir() + "genres.rus.txt"));
    ed_.Log = &m_->log;

    // Rule 1 completes "Толстой Лев" with the middle name; rule 2, with CHANGE false, only
    // confirms the full name, so that book counts as found and unchanged.
    AuthorRule(1, "ТОЛСТОЙ;ЛЕВ;", "0", true, {"Толстой", "Лев", "Николаевич"});
    AuthorRule(2, "ТОЛСТОЙ;ЛЕВ;НИКОЛАЕВИЧ", "0", false, {"Толстой", "Лев", "Николаевич"});
    // Several targets are given column by column with ";" between them: last "Иванов;Петров",
    // first "Иван;Пётр", middle ";Петрович" give Иванов Иван and Петров Пётр Петрович.
    AuthorRule(3, "ИВАНОВ И ПЕТРОВ;;", "0", true, {"Иванов;Петров", "Иван;Пётр", ";Петрович"});
    AuthorRule(4, "ЧЕХОВ;АНТОН;", "ru", false, {"Чехов", "Антон", ""});
    AuthorRule(5, "ГОГОЛЬ;НИКОЛАЙ;", "0", false, {"Гоголь", "Николай", ""});
    // Uneven columns: three last names, one first name and the middle name only in third place,
    // which unevenAndHugeValues expects as "Первый Иван", "Второй", "Третий Петрович".
    AuthorRule(6, "БРАТЬЯ;;", "0", true, {"Первый;Второй;Третий", "Иван", ";;Петрович"});
    // Gives the Gogol rule a target id for authorIdModes.
    Exec("update AUTHORS set TARGID = 'g-1' where ID = 5");

    // Series rules: 1 renames for every author; 2 carries options 4, the series moved to
    // publish-info in seriesRules; 3 is not for all authors and only applies through the
    // SERIES_AUTHOR link below.
    SeriesRule(1, "ВОЙНА", "0", true, "Война и мир");
    SeriesRule(2, "ИЗДАТЕЛЬСКАЯ", "0", true, "Издательская", 4);
    SeriesRule(3, "ЦИКЛ", "0", false, "Цикл общий");
    // Links series rule 3 to author rule 2, the confirmed full Tolstoy name, with its own target,
    // name data and options; the test expects the name data trimmed to "цикл".
    Exec(
        "insert into SERIES_AUTHOR (SERIES_ID, AUTHOR_ID, TARGNAME, NAMEDATA, NOPTIONS) values (3, 2, :P0, ' цикл ', "
        "2)",
        {"Цикл Толстого"});

    // Genre rules: a plain target replaces, a target starting with "+" adds a genre, CHANGE false
    // keeps the genre, and a key with author name parts after the code applies only to that
    // author.
    GenreRule("sci_cyberpunk", true, "sf_cyberpunk");
    GenreRule("sci_space", true, "+sf_space");
    GenreRule("history_russia", false, "history_russia");
    GenreRule("romance_historical;толстой;лев;николаевич", true, "love_history");
    // Each points at the other; the genres test expects a single replacement step, so the pass
    // does not follow the chain.
    GenreRule("zz_first", true, "zz_second");  // two rules pointing at each other
    GenreRule("zz_second", true, "zz_first");
    // Rules without a target, as an imported file may bring them: they replace nothing.
    SeriesRule(4, "ПУСТАЯ ЦЕЛЬ", "0", true, "");
    GenreRule("zz_empty_target", true, "");
    GenreRule("zz_plus_only", true, "+");
  }

  // Settings start from defaults for every test: case checking and Cyrillic correspondence are off
  // unless a test turns them on, and session genre decisions from an earlier test are forgotten.
  void init() {
    MySettings = TMySettings{};
    MySettings.SpellCheckCaseMode = 0;
    MySettings.DoCorrCyrAuthor_NS = false;
    MySettings.DoCorrCyrLang_ANS = false;
    ed_.BadNameMode = TBadNameMode::MoveToSuspicious;
    ed_.GenresInSession.clear();
  }

  // ---- Authors -------------------------------------------------------------------

  void authorConfirmedAndReplaced() {
    // An exact match of a confirming rule: found, nothing changed and nothing logged.
    Run({.authors = {Author("Лев", "Толстой", "Николаевич")}});
    QVERIFY(ok_);
    QVERIFY(!noAllFind_);
    QCOMPARE(AuthorCodes(), QList<int>{cecAuthorFound});
    QVERIFY(!result_.FileChanged);
    QVERIFY(log_.isEmpty());

    // Without the middle name, rule 1 replaces the author, marks the file changed and logs the old
    // and new keys.
    Run({.authors = {Author("Лев", "Толстой")}});
    QVERIFY(ok_);
    QCOMPARE(AuthorNames(), QStringList{"Толстой Лев Николаевич"});
    QCOMPARE(AuthorCodes(), QList<int>{cecAuthorReplaced});
    QVERIFY(result_.FileChanged);
    QCOMPARE(log_,
             QStringList{"! book.fb2: Имя автора заменено по справочнику с Толстой;Лев; на Толстой;Лев;Николаевич"});
    QVERIFY(Written().contains("<middle-name>Николаевич</middle-name>"));
  }

  // One author of the book becomes the two of the rule, in the rule's order, and the walk
  // goes on behind them.
  void ruleWithSeveralTargets() {
    // The combined author is replaced in place by both targets, and the following author is still
    // checked and found.
    Run({.authors = {Author("", "Иванов и Петров"), Author("Лев", "Толстой", "Николаевич")}});
    QCOMPARE(AuthorNames(), (QStringList{"Иванов Иван", "Петров Пётр Петрович", "Толстой Лев Николаевич"}));
    QCOMPARE(AuthorCodes(), (QList<int>{cecAuthorReplaced, cecAuthorReplaced, cecAuthorFound}));
    // Additional targets are joined to the first with " +".
    QCOMPARE(log_, QStringList{"! book.fb2: Имя автора заменено по справочнику с Иванов и Петров;; на Иванов;Иван; "
                               "+Петров;Пётр;Петрович"});
    const QString written = Written();
    // The written order follows the model: both targets, in rule order, before the next author.
    QVERIFY(written.indexOf("Иванов") < written.indexOf("Петров"));
    QVERIFY(written.indexOf("Петров") < written.indexOf("Толстой"));
  }

  // Target columns with different numbers of parts, and names far longer than any column.
  void unevenAndHugeValues() {
    // Uneven target columns, traced through rule 6 above.
    Run({.authors = {Author("", "Братья")}});
    QCOMPARE(AuthorNames(), (QStringList{"Первый Иван", "Второй", "Третий Петрович"}));
    // Ten thousand letters per value: the pass must still finish, with its findings.
    const QString huge(10000, QChar(u'ж'));
    MySettings.SpellCheckCaseMode = 2;
    // With case checking on, the all-lower-case title is flagged as unexpected case, and no part
    // of this book is settled.
    Run({.authors = {Author(huge, huge)},
         .title = huge,
         .genres = {huge},
         .series = "<sequence name=\"" + huge + "\"/>"});
    QVERIFY(!ok_);
    QVERIFY(noAllFind_);
    QCOMPARE(ed_.fb2Data.BookTitle.CheckErrorCode(), int(cecUnexpectedCase));
  }

  void languageOfTheRule() {
    // Found through the Russian-only rule, which marks the author with withlang.
    Run({.authors = {Author("Антон", "Чехов")}});
    QCOMPARE(AuthorCodes(), QList<int>{cecAuthorFound});
    QVERIFY(ed_.fb2Data.BookAuthors[0]->withlang);
    // The same name in a Ukrainian book: the Russian-only rule does not apply and no other rule
    // exists, so the author stays unknown.
    Run({.authors = {Author("Антон", "Чехов")}, .lang = "uk"});
    QCOMPARE(AuthorCodes(), QList<int>{cecNone});  // a rule for Russian books only
    QVERIFY(noAllFind_);
    // A rule with language "0" leaves withlang unset.
    Run({.authors = {Author("Лев", "Толстой", "Николаевич")}});
    QVERIFY(!ed_.fb2Data.BookAuthors[0]->withlang);  // found under every language
  }

  // Mode 1 keeps the book's id out of the comparison; mode 0 takes the rule's id; mode 2
  // clears ids.
  void authorIdModes() {
    // The book's own id differs from the rule's "g-1".
    const TAuthorSpec gogol{"Николай", "Гоголь", {}, {}, "own-7"};
    // Mode 1: the id is left out of the comparison, the author is found and the book keeps its own
    // id.
    MySettings.AuthorIdMode = 1;
    Run({.authors = {gogol}});
    QCOMPARE(AuthorCodes(), QList<int>{cecAuthorFound});
    QCOMPARE(ed_.fb2Data.BookAuthors[0]->Id.NewValue(), QString("own-7"));

    // Mode 0: the book's id is part of the key, and no rule holds a key with "g-1", so even the
    // rule's own id finds nothing.
    MySettings.AuthorIdMode = 0;
    Run({.authors = {{"Николай", "Гоголь", {}, {}, "g-1"}}});
    QCOMPARE(AuthorCodes(), QList<int>{cecNone});  // the key holds the id: no rule for it

    // Mode 2: the id is cleared and the clearing is logged with the old id.
    MySettings.AuthorIdMode = 2;
    Run({.authors = {gogol}});
    QCOMPARE(ed_.fb2Data.BookAuthors[0]->Id.NewValue(), QString());
    QVERIFY(log_.contains("! book.fb2: Очищен id own-7 для автора Гоголь Николай"));
  }

  // Unknown authors: the plausibility, alphabet and case findings, each with its code,
  // and the book sent to the suspicious books in the mode that does so.
  void unknownAuthors_data() {
    // An empty expected line means an accepted book with no finding; any other line must be the
    // only one logged, and the book goes to the suspicious books.
    QTest::addColumn<TAuthorSpec>("author");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("plausible") << Author("Иван", "Сидоров") << int(cecNone) << QString();
    QTest::newRow("whole name in one field")
        << Author("", "Иван Петрович Сидоров") << int(cecAuthorSuspicious)
        << "! book.fb2: " + CheckCodeText(cecAuthorSuspicious) + ": Иван Петрович Сидоров";
    QTest::newRow("mixed alphabets") << Author("Ivan", "Сидоров") << int(cecAuthorMixedAlphabet)
                                     << "! book.fb2: " + CheckCodeText(cecAuthorMixedAlphabet) + ": >Сидоров< Ivan";
    QTest::newRow("letter case") << Author("иван", "сидоров") << int(cecUnexpectedCase)
                                 << "! book.fb2: " + CheckCodeText(cecUnexpectedCase) +
                                        ": Сидоров Иван. Сейчас: сидоров иван";
  }
  void unknownAuthors() {
    QFETCH(TAuthorSpec, author);
    QFETCH(int, code);
    QFETCH(QString, line);
    // Case mode 2 turns on the case check that the "letter case" row needs.
    MySettings.SpellCheckCaseMode = 2;
    Run({.authors = {author}});
    QVERIFY(noAllFind_);
    // The editor's author index points at the book's only author.
    QCOMPARE(ed_.AuthorIndex, 0);
    QCOMPARE(AuthorCodes(), QList<int>{code});
    QCOMPARE(ok_, line.isEmpty());
    QCOMPARE(result_.BookState, line.isEmpty() ? TBookFate::Accepted : TBookFate::Suspicious);
    QCOMPARE(log_, line.isEmpty() ? QStringList() : QStringList{line});
  }

  void duplicatesAndKeptAuthors() {
    // The third author repeats the first in upper case; the duplicate check ignores case.
    Load({.authors = {Author("Иван", "Сидоров"), Author("Лев", "Толстой"), Author("Иван", "СИДОРОВ")}});
    // A code set before the pass makes the pass leave that author alone, even though rule 1 would
    // replace it.
    ed_.fb2Data.BookAuthors[1]->SetCheckErrorCode(cecAuthorKept);
    Pass();
    QVERIFY(!ok_);
    QCOMPARE(AuthorCodes(), (QList<int>{cecNone, cecAuthorKept, cecAuthorDuplicate}));
    QCOMPARE(AuthorNames()[1], QString("Толстой Лев"));  // kept: not replaced by its rule
    QCOMPARE(ed_.AuthorIndex, 0);
    QVERIFY(log_.contains("! book.fb2: " + CheckCodeText(cecAuthorDuplicate) + " СИДОРОВ Иван"));
  }

  // A book with more authors than the pass checks: the first ones are checked, the rest
  // are left as they are and stay in the book, and a warning line says so. The two last
  // authors would be findings: a repetition of the first author and a one-word name.
  void authorsBeyondTheCheckedOnes_data() {
    // Count is the number of authors in the book, including the two added after the generated
    // ones.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("lastChecked");
    const int limit = int(TSecondPass::kMaxCheckedAuthors);
    QTest::newRow("as many as are checked") << limit << true;
    QTest::newRow("two more") << limit + 2 << false;
  }
  void authorsBeyondTheCheckedOnes() {
    QFETCH(int, count);
    QFETCH(bool, lastChecked);
    // Digits of i pick four syllables, last digit first, and only the first is left as written, so
    // every i below ten thousand gives its own name; e.g. i=0 gives "Бабабабаов", i=12 gives
    // "гивебабаов".
    static const QStringList syllables{"Ба", "ве", "ги", "до", "зу", "ка", "ле", "ми", "но", "пу"};
    TBookSpec spec;
    for (int i = 0; i < count - 2; ++i) {
      QString last;
      for (int n = i, k = 0; k < 4; ++k, n /= 10) last += k == 0 ? syllables[n % 10] : syllables[n % 10].toLower();
      spec.authors << Author("Иван", last + "ов");
    }
    // A repeat of the first author and a one-word name at the very end, so they are only checked
    // when every author is.
    spec.authors << spec.authors.first() << Author("", "Гомер");
    Load(spec);
    Pass();
    // Authors past the checked ones are not removed from the model.
    QCOMPARE(qsizetype(ed_.fb2Data.BookAuthors.size()), qsizetype(count));
    const QList<int> codes = AuthorCodes();
    // Findings on the last two appear only when they are within the checked count; beyond it their
    // codes stay cecNone.
    QCOMPARE(codes.mid(count - 2),
             lastChecked ? (QList<int>{cecAuthorDuplicate, cecAuthorSuspicious}) : (QList<int>{cecNone, cecNone}));
    const QString warning = QString("! book.fb2: слишком много авторов: проверены первые %1 из %2")
                                .arg(TSecondPass::kMaxCheckedAuthors)
                                .arg(count);
    // The warning gives the checked count and the book's count, and is written once, only when
    // there are more authors than are checked.
    QCOMPARE(log_.count(warning), lastChecked ? 0 : 1);
    const QString strange = "! book.fb2: " + CheckCodeText(cecAuthorSuspicious) + ": Гомер";
    QCOMPARE(log_.contains(strange), lastChecked);
    QCOMPARE(log_.contains("! book.fb2: " + CheckCodeText(cecAuthorDuplicate) + " " + AuthorNames().first()),
             lastChecked);
    // Every author stays in the book as it was written.
    QCOMPARE(Written().count("<author>"), count);
    QCOMPARE(AuthorNames().mid(count - 2), (QStringList{AuthorNames().first(), "Гомер"}));
  }

  void bookWithoutAuthor() {
    // A default spec has no author: the book is suspicious and the empty name is logged.
    Run({});
    QVERIFY(!ok_);
    QCOMPARE(result_.BookState, TBookFate::Suspicious);
    QCOMPARE(log_, QStringList{"! book.fb2: Пустое имя автора"});
    // In the asking mode the book is not sent to the suspicious books, though the pass still
    // returns false.
    ed_.BadNameMode = TBadNameMode::AskWhenNotInReference;  // asked instead: nothing logged
    Run({});
    QVERIFY(!ok_);
    QCOMPARE(result_.BookState, TBookFate::Accepted);
    QVERIFY(log_.isEmpty());
  }

  // ---- Series --------------------------------------------------------------------

  void seriesRules() {
    const TAuthorSpec tolstoy = Author("Лев", "Толстой", "Николаевич");
    // Rule 1 renames the series and marks it replaced.
    Run({.authors = {tolstoy}, .series = "<sequence name=\"Война\" number=\"1\"/>"});
    QVERIFY(ok_);
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.NewValue(), QString("Война и мир"));
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.CheckErrorCode(), int(cecSeriesReplaced));
    QVERIFY(log_.contains("! book.fb2: " + CheckCodeText(cecSeriesReplaced) + " с Война на Война и мир"));

    // A rule for some authors counts through the link of the book's author.
    Run({.authors = {tolstoy}, .series = "<sequence name=\"Цикл\" number=\"2\"/>"});
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.NewValue(), QString("Цикл Толстого"));
    QCOMPARE(ed_.fb2Data.BookSeries[0]->NameData, QString("цикл"));
    QCOMPARE(ed_.fb2Data.BookSeries[0]->Noptions, 2);
    Run({.authors = {Author("Иван", "Сидоров")}, .series = "<sequence name=\"Цикл\" number=\"2\"/>"});
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.CheckErrorCode(), int(cecNone));

    // A publisher's series leaves the book series.
    Run({.authors = {tolstoy}, .series = "<sequence name=\"Издательская\" number=\"3\"/>"});
    QVERIFY(ed_.fb2Data.BookSeries.empty());
    QCOMPARE(ed_.fb2Data.PublishSeries.size(), std::size_t(1));
    QVERIFY(log_.contains("! book.fb2: Серия Издательская перемещена в publish-info"));
    const QString written = Written();
    QVERIFY(written.indexOf("<sequence name=\"Издательская\"") > written.indexOf("<publish-info>"));
  }

  // A series rule without a target name keeps the book's series as it is.
  void seriesRuleWithoutTargetKeepsTheName() {
    // The rule without a target still counts as found; the series and its number are written back
    // unchanged.
    Run({.authors = {Author("Лев", "Толстой", "Николаевич")}, .series = "<sequence name=\"Пустая цель\" number=\"1\"/>"});
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.NewValue(), QString("Пустая цель"));
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.CheckErrorCode(), int(cecSeriesFound));
    QVERIFY(Written().contains("<sequence name=\"Пустая цель\" number=\"1\"/>"));
  }

  void seriesNumbersAndEmptySeries() {
    const TAuthorSpec tolstoy = Author("Лев", "Толстой", "Николаевич");
    // An outer sequence with a number and no name, holding the named one.
    const QString nested = "<sequence number=\"3\"><sequence name=\"Война\" number=\"1\"/></sequence>";
    // With the default settings the nameless series is removed and logged, and the pass still
    // succeeds.
    Run({.authors = {tolstoy}, .series = nested});
    QCOMPARE(ed_.fb2Data.BookSeries.size(), std::size_t(1));
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.NewValue(), QString("Война и мир"));
    QVERIFY(log_.contains("! book.fb2: Удалена пустая серия"));
    QVERIFY(ok_);

    // When empty series are kept, the number without a name is a finding.
    MySettings.DoRemoveEmptySeries = false;
    Run({.authors = {tolstoy}, .series = nested});
    QVERIFY(!ok_);
    QVERIFY(log_.contains("! book.fb2: Есть номер серии, но нет названия"));

    // With the number check on, a series without a number is a finding.
    MySettings.DoCheckSeriesNum = true;
    Run({.authors = {tolstoy}, .series = "<sequence name=\"Война\"/>"});
    QVERIFY(!ok_);
    QVERIFY(log_.contains("! book.fb2: Нет номера серии"));
  }

  void seriesNamesAndRepeats() {
    // Two book series of the same name, and the same name among the publisher's series.
    Run({.authors = {Author("Иван", "Сидоров")},
         .series = "<sequence name=\"Хроники\" number=\"1\"/><sequence name=\"Хроники\" number=\"2\"/>",
         .publishSeries = "<sequence name=\"Хроники\" number=\"1\"/>"});
    QVERIFY(!ok_);
    // Only the second book series is the repeat; a publisher's series is compared separately.
    QCOMPARE(ed_.fb2Data.BookSeries[1]->SeriesName.CheckErrorCode(), int(cecSeriesDuplicate));
    QCOMPARE(ed_.fb2Data.PublishSeries[0]->SeriesName.CheckErrorCode(), int(cecNone));  // another kind
    QVERIFY(log_.contains("! book.fb2: Дубль наименования серии"));

    // The name has one Latin letter in a Cyrillic word; the log marks the runs of each alphabet.
    Run({.authors = {Author("Иван", "Сидоров")}, .series = "<sequence name=\"Хрoники\" number=\"1\"/>"});
    QCOMPARE(ed_.fb2Data.BookSeries[0]->SeriesName.CheckErrorCode(), int(cecMixedAlphabetWord));
    QVERIFY(log_.contains("! book.fb2: В серии есть слово с латиницей и киррилицей: >Хр<o>ники<"));
  }

  // ---- Title and ISBN --------------------------------------------------------------

  void titleChecks_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    // An empty expected line means no finding: the pass succeeds and everything is settled.
    QTest::newRow("fine") << "Война и мир" << int(cecNone) << QString();
    // An empty title is logged but carries no code on the title.
    QTest::newRow("empty") << "" << int(cecNone) << "! book.fb2: Пустое название книги";
    QTest::newRow("mixed alphabets")
        << "Вoйна и мир" << int(cecMixedAlphabetWord)
        << "! book.fb2: В названии книги есть слово с латиницей и кириллицей: >В<o>йна и мир<";
    QTest::newRow("letter case") << "война И Мир" << int(cecUnexpectedCase)
                                 << "! book.fb2: Подозрительный регистр в названии: война И Мир";
  }
  void titleChecks() {
    QFETCH(QString, title);
    QFETCH(int, code);
    QFETCH(QString, line);
    // Case mode 2 is what makes the "letter case" row a finding.
    MySettings.SpellCheckCaseMode = 2;
    Run({.authors = {Author("Лев", "Толстой", "Николаевич")}, .title = title});
    QCOMPARE(ed_.fb2Data.BookTitle.CheckErrorCode(), code);
    QCOMPARE(log_, line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(ok_, line.isEmpty());
    QCOMPARE(noAllFind_, !line.isEmpty());
  }

  // Without the dictionary folder every book is told, not only the first: the same
  // verdict and the same line for each.
  void missingDictionaryFolderTellsEveryBook_data() {
    QTest::addColumn<QString>("firstLang");
    QTest::addColumn<QString>("secondLang");
    QTest::newRow("two Russian books") << "ru"
                                       << "ru";
    QTest::newRow("an English book, then a Russian one") << "en"
                                                         << "ru";
  }
  void missingDictionaryFolderTellsEveryBook() {
    QFETCH(QString, firstLang);
    QFETCH(QString, secondLang);
    // A second module whose directory has no Dic link.
    auto noDic = std::make_unique<TRefModule>();  // no Dic/ beside this one
    // The system dictionary folder is pointed at a path that does not exist, so no dictionary can
    // be loaded from anywhere.
    noDic->dm->SystemDictionaryFolder = noDic->Path("no-system-dictionaries/");  // nor a system folder
    QVERIFY(noDic->Connect());
    noDic->dm->Lists.LoadForRun(ProgramDir(), noDic->log);
    // The test runs on the second module; the guard swaps the modules back when the function
    // leaves, also when a QVERIFY returns early.
    std::swap(m_, noDic);
    const auto back = qScopeGuard([&] { std::swap(m_, noDic); });
    MySettings.SpellCheckCaseMode = 2;
    const QString line = "! book.fb2: Не могу загрузить словари из " + m_->Path("Dic/");
    // Each book, in either language, must log the dictionary line once; a correct Russian title
    // then counts as unexpected case and is not settled.
    for (const QString& lang : {firstLang, secondLang}) {
      Run({.authors = {Author("Лев", "Толстой", "Николаевич")}, .lang = lang});
      QVERIFY(!ok_);
      QVERIFY(noAllFind_);
      QCOMPARE(ed_.fb2Data.BookTitle.CheckErrorCode(), int(cecUnexpectedCase));
      QCOMPARE(log_.filter("словари"), QStringList{line});
    }
  }

  void isbn_data() {
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("lines");
    // Blanks and other dash characters are normalised without a log line.
    QTest::newRow("blanks around dashes") << "978 - 5 - 17 - 118366 - 4"
                                          << "978-5-17-118366-4" << QStringList();
    QTest::newRow("other dashes") << "978–5–17–118366–4"
                                  << "978-5-17-118366-4" << QStringList();
    // The Cyrillic х is replaced by a Latin X and logged.
    QTest::newRow("Cyrillic x") << "5-7654-1242-х"
                                << "5-7654-1242-X" << QStringList{"! book.fb2: Замена х в ISBN"};
    // An invalid ISBN is kept as written, logged, and fails the pass.
    QTest::newRow("invalid") << "12-34"
                             << "12-34" << QStringList{"! book.fb2: Неправильный ISBN"};
  }
  void isbn() {
    QFETCH(QString, isbn);
    QFETCH(QString, after);
    QFETCH(QStringList, lines);
    Run({.authors = {Author("Лев", "Толстой", "Николаевич")}, .isbn = isbn});
    QCOMPARE(ed_.fb2Data.ISBN.NewValue(), after);
    QCOMPARE(log_, lines);
    // Only the invalid row fails the pass; the х replacement does not.
    QCOMPARE(ok_, !lines.join("").contains("Неправильный"));
  }

  void acceptedIsbnIsNeverReported() {
    Load({.authors = {Author("Лев", "Толстой", "Николаевич")}, .isbn = "12-34"});
    // An ISBN with a code already set is not checked again, so the invalid value is neither
    // reported nor fails the pass.
    ed_.fb2Data.ISBN.SetCheckErrorCode(cecAuthorFound);
    Pass();
    QVERIFY(ok_);
    QVERIFY(log_.isEmpty());
  }

  // ---- Genres ----------------------------------------------------------------------

  void genres_data() {
    QTest::addColumn<QStringList>("genres");
    QTest::addColumn<QStringList>("after");
    // Settled means the pass succeeded and left nothing unfound; only the unknown genre and the
    // book without a genre are not.
    QTest::addColumn<bool>("settled");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("known") << QStringList{"sf"} << QStringList{"sf"} << true << QStringList();
    QTest::newRow("unknown") << QStringList{"zz_unknown"} << QStringList{"zz_unknown"} << false << QStringList();
    QTest::newRow("replaced by rule")
        << QStringList{"sci_cyberpunk"} << QStringList{"sf_cyberpunk"} << true
        << QStringList{"! book.fb2: Жанр изменен по справочнику  с sci_cyberpunk на sf_cyberpunk"};
    QTest::newRow("kept by rule") << QStringList{"history_russia"} << QStringList{"history_russia"} << true
                                  << QStringList();
    // An adding rule keeps the original genre and writes two lines, the first without the file
    // name.
    QTest::newRow("rule adds a genre") << QStringList{"sci_space"} << QStringList{"sci_space", "sf_space"} << true
                                       << QStringList{"Добавлен жанр sf_space",
                                                      "! book.fb2: Жанр добавлен по справочнику sf_space"};
    QTest::newRow("rule for the book's author")
        << QStringList{"romance_historical"} << QStringList{"love_history"} << true
        << QStringList{"! book.fb2: Жанр изменен по справочнику  с romance_historical на love_history"};
    // Repeats merge into one genre; matches 60 and 70 give 100.
    QTest::newRow("repeats merged") << QStringList{"sf@60", "sf@70"} << QStringList{"sf@100"} << true
                                    << QStringList{"! book.fb2: Удален дубль жанра sf"};
    // Of a repeat with and without a match, the one with the match remains.
    QTest::newRow("repeat without match") << QStringList{"sf", "sf@30"} << QStringList{"sf@30"} << true
                                          << QStringList{"! book.fb2: Удален дубль жанра sf"};
    QTest::newRow("rules in a circle: one step")
        << QStringList{"zz_first"} << QStringList{"zz_second"} << true
        << QStringList{"! book.fb2: Жанр изменен по справочнику  с zz_first на zz_second"};
    QTest::newRow("no genre") << QStringList() << QStringList() << false << QStringList();
    QTest::newRow("rule without a target") << QStringList{"zz_empty_target"} << QStringList{"zz_empty_target"} << true
                                           << QStringList();
    QTest::newRow("rule adding no genre") << QStringList{"zz_plus_only"} << QStringList{"zz_plus_only"} << true
                                          << QStringList();
  }
  void genres() {
    QFETCH(QStringList, genres);
    QFETCH(QStringList, after);
    QFETCH(bool, settled);
    QFETCH(QStringList, lines);
    Run({.authors = {Author("Лев", "Толстой", "Николаевич")}, .genres = genres});
    QCOMPARE(Genres(), after);
    QCOMPARE(log_, lines);
    QCOMPARE(ok_, settled);
    QCOMPARE(noAllFind_, !settled);
  }

  void genreDecisionOfTheRun() {
    const TAuthorSpec tolstoy = Author("Лев", "Толстой", "Николаевич");
    // A first book is loaded only to build the session key from the genre and the Tolstoy author.
    Load({.authors = {tolstoy}});
    // A session decision for that genre and author: replace zz_unknown with prose_classic.
    ed_.SetSessionGenre(TEditorState::SessionGenreKey("zz_unknown", *ed_.fb2Data.BookAuthors[0]), "prose_classic");
    // Tolstoy is now the second author, and the session decision still applies, logged as coming
    // from the session.
    Run({.authors = {Author("Иван", "Сидоров"), tolstoy}, .genres = {"zz_unknown"}});
    QCOMPARE(Genres(), QStringList{"prose_classic"});
    QVERIFY(ok_);
    QCOMPARE(log_, QStringList{"! book.fb2: Жанр изменен по справочнику сессии с zz_unknown на prose_classic"});
  }

  // ---- Cyrillic correspondence -----------------------------------------------------

  void cyrillicCorrespondence() {
    // Both correspondence checks on: Latin author against the Cyrillic title, and against the
    // Russian language.
    MySettings.DoCorrCyrAuthor_NS = true;
    MySettings.DoCorrCyrLang_ANS = true;
    Run({.authors = {Author("Leo", "Tolstoy")}});
    QVERIFY(!ok_);
    QCOMPARE(result_.BookState, TBookFate::Suspicious);
    QCOMPARE(log_, (QStringList{"! book.fb2: Несоответствие по кириллице : A: \"Tolstoy Leo\" и T: \">Война и мир<\"",
                                "! book.fb2: Несоответствие по кириллице : L: \"ru\" и A: \"Tolstoy Leo\""}));
    // A warning the person skipped is not raised again.
    ed_.WarningList[0]->State = dwsSkipped;
    Pass();
    // Only the warning that was not skipped is logged again.
    QCOMPARE(log_, QStringList{"! book.fb2: Несоответствие по кириллице : L: \"ru\" и A: \"Tolstoy Leo\""});
  }

  // ---- The pass as a whole -----------------------------------------------------------

  // A pass over what an earlier pass left changes nothing more, and from then on every
  // pass answers the same (a replaced author is looked up under its new name, which the
  // rules need not know).
  void secondPassChangesNothing() {
    MySettings.SpellCheckCaseMode = 2;
    MySettings.DoCorrCyrAuthor_NS = true;
    MySettings.DoCorrCyrLang_ANS = true;
    // One book with a replaced author, a mixed-alphabet author, replaced, added and unknown
    // genres, a renamed and a moved series, and an ISBN with a Cyrillic х.
    Run({.authors = {Author("", "Иванов и Петров"), Author("Ivan", "Сидоров")},
         .genres = {"sci_cyberpunk", "sci_space", "zz_unknown"},
         .series = "<sequence name=\"Война\" number=\"1\"/><sequence name=\"Издательская\"/>",
         .isbn = "5-7654-1242-х"});
    QVERIFY(result_.FileChanged);
    const QString written = Written();
    // A pass over the model the first pass left, with no Load in between.
    Pass();
    QVERIFY(!result_.FileChanged);
    QCOMPARE(Written(), written);
    // The second pass's answers, which every later pass must repeat.
    const bool ok = ok_;
    const bool noAllFind = noAllFind_;
    const QList<int> codes = AuthorCodes();
    const QStringList lines = log_;
    Pass();
    QCOMPARE(ok_, ok);
    QCOMPARE(noAllFind_, noAllFind);
    QCOMPARE(AuthorCodes(), codes);
    QCOMPARE(log_, lines);
    QCOMPARE(Written(), written);
  }

  void negativeLevelKeepsQuiet() {
    Run({});  // logged "also for a negative level"
    Load({.authors = {Author("", "Иван Петрович Сидоров")}, .isbn = "12-34"});
    // With a negative level, the findings on this book are not logged, though the pass still
    // fails.
    Pass(-1);
    QVERIFY(!ok_);
    QVERIFY(log_.isEmpty());
    Load({});
    // The empty author name is still logged at a negative level.
    Pass(-1);
    QCOMPARE(log_, QStringList{"! book.fb2: Пустое имя автора"});
  }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestSecondPass)
#include "tst_secondpass.moc"
