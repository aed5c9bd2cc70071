// The naming script of the extended rename mode over the real interpreter: loading, the
// composed script of a book, values that must come back unchanged, script variables,
// and what the file name builder makes of the script's answers.

#include "TestFiles.h"
#include "TestPaths.h"
#include "base/FileOps.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "editor/EditorState.h"
#include "naming/FileNameBuilder.h"
#include "naming/PerlNamingScript.h"
#include "xml/XmlDocument.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Marks where the composed script receives the book's data. Written as a Perl comment, it leaves a
// script valid as it stands.
const QString kMarker = QStringLiteral("# ##BookData##");

// A program folder with the interpreter host and the given scripts.
struct TScriptFolder {
  // Removed, with everything in it, when the fixture is destroyed.
  QTemporaryDir dir;
  // Always ends with "/", so file names are appended directly.
  QString prog;
  // Collects the lines that the loader and the builder write, which tests compare.
  TRunLog log;
  // The callback below hands these out when it is called, so a test may fill them after
  // construction.
  std::vector<TScriptVar> vars;
  // The language the callback was last asked for.
  QString varsAskedFor;
  std::unique_ptr<TPerlNamingScript> script;

  // folderName: the program folder's path below the temporary folder, made as it is.
  explicit TScriptFolder(const QString& bookName, const QString& initData = QString(),
                         const QString& folderName = QString()) {
    // folderName may hold quotes, line breaks or backslashes, and mkpath creates it as given.
    prog = dir.path() + "/" + (folderName.isEmpty() ? QString() : folderName + "/");
    QDir().mkpath(prog);
    // The interpreter host comes from the built program folder; without it PerlLoad fails, as
    // loading checks.
    QFile::copy(ProgramDir() + "shelvix-perl", prog + "shelvix-perl");
    // A null name writes no BookName.pl, while an empty one still writes an empty file;
    // InitData.pl follows the same rule.
    if (!bookName.isNull()) WriteFile(prog + "Perl/BookName.pl", bookName.toUtf8());
    if (!initData.isNull()) WriteFile(prog + "Perl/InitData.pl", initData.toUtf8());
    // The lambda captures this, so it reads vars and records varsAskedFor on the fixture at the
    // moment the script asks.
    script = std::make_unique<TPerlNamingScript>(prog, log, [this](const QString& lang3) {
      varsAskedFor = lang3;
      return vars;
    });
  }
};

// The editor state of one book loaded from XML text.
struct TBookState {
  // Declared before editor, so it is built first and destroyed last, after the editor that loaded
  // from it.
  TXmlDocument doc;
  TEditorState editor;

  // Each book loads the genre list and writes into "/books/out/", whose 11 characters count
  // against the 248-character budget.
  explicit TBookState(const QString& xml, const QString& file = "/books/in/tolstoy.fb2") {
    editor.GenreList.LoadFromFile(ProgramDir() + "genres.rus.txt");
    doc.LoadFromXml(xml);
    editor.fb2Data.LoadData(&doc);
    editor.locFName = file;
    editor.locOutDir = "/books/out/";
  }
};

// Builds a minimal book with lang "ru" and no sequence. The title is escaped, and the author is an
// XML fragment placed as it stands.
QString BookXml(const QString& title,
                const QString& author = "<first-name>Лев</first-name><last-name>Толстой</last-name>") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
         "<description><title-info><genre>prose_classic</genre><author>" +
         author + "</author><book-title>" + title.toHtmlEscaped() +
         "</book-title><lang>ru</lang></title-info></description><body><section><p>x</p>"
         "</section></body></FictionBook>";
}

}  // namespace

class TestNamingScript : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Resets the global settings before each row; every test here runs in extended mode.
  void init() {
    MySettings = TMySettings{};
    MySettings.DoRename = true;
    MySettings.DoRenameExtendedMode = true;
  }

  void composedScriptOfABook() {
    TScriptFolder folder(QString::fromUtf8(ReadFile(SourceDir() + "tests/naming/fixtures/naming_script.pl")));
    // The values hold quotes, backslashes and Cyrillic. The names include array elements, a whole
    // array, an empty name, and one holding code, which must be skipped and logged.
    folder.vars = {{"$greeting", "Привет, 'мир'"},  {"$names[0]", "a"}, {"$names[1]", "b\\c"}, {"@list", "x"},
                   {"$x; system('rm -rf /')", "y"}, {"", "unnamed"},    {"$names[2]", "c"}};
    MySettings.RenameMask = "#AN\\#BN";
    // Makes the loader save the composed script as last_script.pl.dat in the program folder, which
    // is compared below with the fixture.
    MySettings.SaveLastPerlScript = true;
    QVERIFY(folder.script->PerlLoad());
    TBookState book(QString::fromUtf8(ReadFile(SourceDir() + "tests/naming/fixtures/naming_book.fb2")));
    book.editor.fb2s.TextLen = -1;
    book.editor.NamingScript = folder.script.get();
    bool susp = true;
    const QString name = GetFb2FileName(book.editor, susp);
    QVERIFY2(!susp, qPrintable(book.editor.NewFileNameMsg));
    // Three authors (one without a name); the "\\" of the title is a character, not a folder.
    QCOMPARE(name, QString("Толстой Лев Николаевич и др\\Don't _ stop.fb2"));
    // The callback is asked with the book's lang value.
    QCOMPARE(folder.varsAskedFor, QString("ru"));

    QString expected = QString::fromUtf8(ReadFile(SourceDir() + "tests/naming/fixtures/naming_script_composed.txt"));
    // The saved script uses CRLF line ends, while the fixture uses LF.
    expected.replace("\n", "\r\n");
    const QString saved = QString::fromUtf8(ReadFile(folder.prog + "last_script.pl.dat"));
    QCOMPARE(saved, expected);
    QVERIFY(folder.log.Lines().contains("! Переменная скрипта с неверным именем пропущена: $x; system('rm -rf /')"));
  }

  // Every value of the description reaches the script as it is and can come back: a book
  // cannot put code into the composed script.
  void hostileValuesComeBackUnchanged_data() {
    // Rows carry quotes, backslashes, Perl sigils, quoting operators, backticks, a line break and
    // Cyrillic; each row's tag is the value itself.
    QTest::addColumn<QString>("value");
    for (const char* v : {"Don't", "a\\b", "a\\'b", "'; die 'injected'; '", "$ENV{HOME} @INC %h", "строка\nвторая",
                          "\\", "'", "q{x} qq(y) `ls`", "Ёлки-палки «ёлки»", "ends with \\\\"})
      QTest::newRow(v) << QString::fromUtf8(v);
  }
  // The script joins the title, the first author's last name, the ISBN and the publisher. With the
  // same value in all four, an unchanged round trip gives four copies joined by "|".
  void hostileValuesComeBackUnchanged() {
    QFETCH(QString, value);
    TScriptFolder folder("our ($FileName, $ShowDlg, $ShowMsg);\n" + kMarker +
                         "\n$ShowMsg = join('|', $booktitle, $authors[0]{'last-name'}, $isbn, $publisher);\n");
    QVERIFY(folder.script->PerlLoad());
    const QString xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
        "<description><title-info><author><last-name>" +
        value.toHtmlEscaped() +
        "</last-name></author>"
        "<book-title>" +
        value.toHtmlEscaped() + "</book-title></title-info><publish-info><publisher>" + value.toHtmlEscaped() +
        "</publisher><isbn>" + value.toHtmlEscaped() +
        "</isbn></publish-info></description><body><section><p>x</p></section></body></FictionBook>";
    TBookState book(xml);
    QString error;
    // On failure Run returns false and fills error, which the message then shows.
    QVERIFY2(folder.script->Run("calc", book.editor, error), qPrintable(error));
    QCOMPARE(folder.script->Variable("ShowMsg"), QStringList(4, value).join('|'));
  }

  void builderOutcomes_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("susp");
    QTest::addColumn<QString>("message");
    // Declares the three variables the builder reads back, then the marker line.
    const QString head = "our ($FileName, $ShowDlg, $ShowMsg);\n" + kMarker + "\n";
    // In Perl single quotes "\\\\" is one backslash, so the trimmed name "A\B" makes folder A and
    // file B. ShowDlg 0 means no question is asked.
    QTest::newRow("script names the file") << head + "$FileName = ' A\\\\B '; $ShowDlg = 0;"
                                           << "A\\B.fb2" << false << "";
    // $calculated_filename holds the mask's result "T"; ShowDlg " 0 " with spaces still counts as
    // zero.
    QTest::newRow("script sees the mask's name") << head + "$FileName = \"[$calculated_filename]\"; $ShowDlg = ' 0 ';"
                                                 << "[T].fb2" << false << "";
    // The script sets no FileName, so the mask's name stays. ShowDlg 1 marks the name suspicious,
    // and the message is trimmed.
    QTest::newRow("script asks with message") << head + "$ShowDlg = 1; $ShowMsg = ' проверь ';"
                                              << "T.fb2" << true << "проверь";
    // Never setting ShowDlg counts as a request for the dialog and gives a default message.
    QTest::newRow("script never sets ShowDlg") << head + "1;"
                                               << "T.fb2" << true << "Скрипт запросил вызов диалога";
    // A die gives a fixed heading, then CRLF, then the error text without its final newline.
    QTest::newRow("script error") << head + "die \"boom\\n\";"
                                  << "T.fb2" << true << "Ошибка скрипта\r\nboom";
    // Without the marker the book data is not inserted, so $main::booktitle is undefined. The
    // missing marker is reported in NewFileNameMsg, yet the name still counts as sure.
    QTest::newRow("no marker: runs without the data")
        << "our ($FileName, $ShowDlg); $ShowDlg = 0; $FileName = defined $main::booktitle ? 'data' : 'no data';"
        << "no data.fb2" << false << "Не найдена строка для вставки данных, содержащая ##BookData##,";
    // The parts "", ".." and ".." are dropped, and each "/" of the last part becomes "_", leaving
    // "_etc_passwd".
    QTest::newRow("escaping names stay inside") << head + "$FileName = '\\\\..\\\\..\\\\/etc/passwd'; $ShowDlg = 0;"
                                                << "_etc_passwd.fb2" << false << "";
    // Tab, line feed and the \x01 control character each become a space.
    QTest::newRow("control characters") << head + "$FileName = \"a\\tb\\nc\\x01d\"; $ShowDlg = 0;"
                                        << "a b c d.fb2" << false << "";
    // The parts "..", ". " and "" are all unusable, so the builder falls back to the mask's "T"
    // and logs why.
    QTest::newRow("nothing usable: the mask's name") << head + "$FileName = '..\\\\. \\\\'; $ShowDlg = 0;"
                                                     << "T.fb2" << false << "";
    // 5000 characters are cut to 248 minus the 11 of "/books/out/", that is 237.
    QTest::newRow("very long name is cut")
        << head + "$FileName = 'ж' x 5000; $ShowDlg = 0;" << QString(248 - 11, QChar(u'ж')) + ".fb2" << false << "";
  }
  void builderOutcomes() {
    QFETCH(QString, script);
    QFETCH(QString, name);
    QFETCH(bool, susp);
    QFETCH(QString, message);
    TScriptFolder folder(script);
    QVERIFY(folder.script->PerlLoad());
    TBookState book(BookXml("T"));
    book.editor.NamingScript = folder.script.get();
    MySettings.RenameMask = "#BN";
    // The flag starts opposite to the expected value, so the check proves the builder set it.
    bool suspName = !susp;
    QCOMPARE(GetFb2FileName(book.editor, suspName), name);
    QCOMPARE(suspName, susp);
    QCOMPARE(book.editor.NewFileNameMsg, message);
    // Only this row logs an unusable name, so only it is checked.
    if (QTest::currentDataTag() == QString("nothing usable: the mask's name"))
      QVERIFY(folder.log.Lines().join('\n').contains("Скрипт вернул непригодное имя файла"));
  }

  void loading() {
    {  // InitData.pl defines what every book's script uses; "##CurDir##" is the program folder.
      // InitData.pl runs once at load, with "##CurDir##" replaced by the program folder. Its
      // variable and sub are visible to the book's script, giving prog + "ok".
      TScriptFolder folder("our $FileName;\n" + kMarker + "\n$FileName = $Where . helper();",
                           "our $Where = '##CurDir##'; sub helper { 'ok' } 1;");
      QVERIFY(folder.script->PerlLoad());
      TBookState book(BookXml("T"));
      QString error;
      QVERIFY(folder.script->Run("x", book.editor, error));
      QCOMPARE(folder.script->Variable("FileName"), folder.prog + "ok");
    }
    {  // A failing InitData.pl is logged; the naming script still loads.
      // The die message is logged as two lines, and PerlLoad still succeeds.
      TScriptFolder folder("1;\n" + kMarker, "die \"no init\\n\";");
      QVERIFY(folder.script->PerlLoad());
      QCOMPARE(folder.log.Lines(), QStringList({"!! Ошибка в " + folder.prog + "Perl/InitData.pl:", "!! no init"}));
    }
    {  // Without BookName.pl there is no naming script.
      // Braces are needed because "folder(QString())" would declare a function; the null name
      // leaves out BookName.pl.
      TScriptFolder folder{QString()};
      QVERIFY(!folder.script->PerlLoad());
      QCOMPARE(folder.log.Lines(), QStringList({"!! Файл " + folder.prog + "Perl/BookName.pl не найден!"}));
    }
    {  // Without the interpreter host neither.
      TScriptFolder folder("1;");
      // Removed after construction, so only PerlLoad sees it missing.
      QFile::remove(folder.prog + "shelvix-perl");
      QVERIFY(!folder.script->PerlLoad());
      QCOMPARE(folder.log.Lines(), QStringList({"!! Не найдена программа " + folder.prog + "shelvix-perl"}));
    }
  }

  // The program folder's path reaches InitData.pl as data, whatever its name, in each
  // way "##CurDir##" may stand there; the default InitData.pl is the first.
  void programFolderNameIsData_data() {
    // Rows give a program folder name and an InitData.pl; the names hold quotes, Perl code, a line
    // break and backslashes.
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("initData");
    const QString defaultInit = QString::fromUtf8(ReadFile(SourceDir() + "data/Perl/InitData.pl"));
    QTest::newRow("single quote") << "Mike's books" << defaultInit;
    // "@T@" is replaced at run time by a scratch folder, so if code from the name ran, it would
    // leave a "pwned" file there.
    QTest::newRow("code in the name") << "'; system(\"touch @T@/pwned\"); die 'pwned'; '" << defaultInit;
    QTest::newRow("line break") << "line\nsystem('touch @T@/pwned'); die 'pwned'; #" << defaultInit;
    QTest::newRow("backslashes") << "back\\slash\\' \\" << defaultInit;
    // Inside double quotes Perl would interpolate $HOME and @INC, so the path must still arrive as
    // data.
    QTest::newRow("double-quoted marker") << "Mike's \"books\" $HOME @INC \\"
                                          << "our $ProgramDir = \"##CurDir##\";";
    // The marker stands inside a longer single-quoted text, and substr cuts the five characters of
    // "Perl/" to leave the folder.
    QTest::newRow("marker inside a text") << "Mike's books \\"
                                          << "our $ProgramDir = substr('##CurDir##Perl/', 0, -5);";
  }
  void programFolderNameIsData() {
    QFETCH(QString, folderName);
    QFETCH(QString, initData);
    QTemporaryDir scratch;
    folderName.replace("@T@", scratch.path());
    TScriptFolder folder("our ($FileName, $ShowDlg, $ShowMsg);\n" + kMarker +
                             "\n$FileName = $booktitle; $ShowMsg = $main::ProgramDir; $ShowDlg = 0;",
                         initData, folderName);
    // Checks that the folder really carries the name as given.
    QVERIFY(folder.prog.contains(folderName));
    QVERIFY(folder.script->PerlLoad());
    // An empty log shows that InitData.pl ran without error.
    QCOMPARE(folder.log.Lines(), QStringList());
    TBookState book(BookXml("Книга"));
    book.editor.NamingScript = folder.script.get();
    MySettings.RenameMask = "#BN";
    bool susp = true;
    QCOMPARE(GetFb2FileName(book.editor, susp), QString("Книга.fb2"));
    QVERIFY2(!susp, qPrintable(book.editor.NewFileNameMsg));
    // The script hands back ProgramDir, which must equal the folder path exactly.
    QCOMPARE(folder.script->Variable("ShowMsg"), folder.prog);
    // The absence of this file means no code from the folder name ran.
    QVERIFY(!QFileInfo::exists(scratch.filePath("pwned")));
  }

  // An interpreter that has used its whole life's processor time is replaced between
  // books, with InitData.pl run again, before the kernel would end it amid a book.
  void spentInterpreterIsReplacedBetweenBooks() {
    // Each book spends 0.8 s of user processor time, as Perl's times reports it. InitData.pl
    // stores the interpreter's process id in $Started, so each name is "title pid".
    TScriptFolder folder("our ($FileName, $ShowDlg);\n" + kMarker +
                             "\nmy $t = (times)[0]; while ((times)[0] - $t < 0.8) { my $n = 0; $n++ for 1 .. 10000 }\n"
                             "$FileName = $booktitle . ' ' . $Started; $ShowDlg = 0;",
                         "our $Started = $$;");
    // Three seconds per book is well above the 0.8 s each book takes, so no book hits the
    // per-script limit.
    MySettings.PerlScriptTimeLimit = 3;
    MySettings.RenameMask = "#BN";
    // A host may use 4 s, the books 0.8 s each: seven books would outrun one host.
    folder.script->Bridge().SetCpuBudget(4);
    QVERIFY(folder.script->PerlLoad());
    // Collects the process ids seen. Seven books at 0.8 s make 5.6 s, more than the 4 s budget, so
    // at least two ids must appear.
    QSet<QString> interpreters;
    for (int i = 0; i < 7; ++i) {
      TBookState book(BookXml(QString::number(i)));
      book.editor.NamingScript = folder.script.get();
      bool susp = true;
      const QString name = GetFb2FileName(book.editor, susp);
      QVERIFY2(!susp, qPrintable(QString::number(i) + ": " + book.editor.NewFileNameMsg));
      QVERIFY2(name.startsWith(QString::number(i) + " "), qPrintable(name));
      // Titles are digits without spaces, so the part after the first space is the process id.
      interpreters.insert(name.section(' ', 1));
    }
    QVERIFY2(interpreters.size() >= 2, qPrintable(QStringList(interpreters.begin(), interpreters.end()).join(", ")));
  }

  // A script stopped for its time limit counts as an error of that book; the next book
  // gets a fresh interpreter with InitData.pl run again.
  void timeLimitStopsOneBook() {
    // Only the book titled "loop" spins forever; InitData.pl sets the "init-" prefix that proves
    // it ran again.
    TScriptFolder folder("our $FileName; our $ShowDlg;\n" + kMarker +
                             "\nwhile ($booktitle eq 'loop') {}\n$FileName = $Init . $booktitle; $ShowDlg = 0;",
                         "our $Init = 'init-';");
    MySettings.PerlScriptTimeLimit = 1;
    MySettings.RenameMask = "#BN";
    QVERIFY(folder.script->PerlLoad());
    TBookState looping(BookXml("loop"));
    looping.editor.NamingScript = folder.script.get();
    bool susp = false;
    // The stopped script leaves the mask's name, marked suspicious.
    QCOMPARE(GetFb2FileName(looping.editor, susp), QString("loop.fb2"));
    QVERIFY(susp);
    QVERIFY2(looping.editor.NewFileNameMsg.startsWith("Ошибка скрипта\r\nскрипт выполнялся дольше 1 с"),
             qPrintable(looping.editor.NewFileNameMsg));
    TBookState next(BookXml("next"));
    next.editor.NamingScript = folder.script.get();
    // The "init-" prefix shows that InitData.pl ran in the replacement interpreter.
    QCOMPARE(GetFb2FileName(next.editor, susp), QString("init-next.fb2"));
    QVERIFY(!susp);
  }

  // The default script that comes with the program lays names out as the default mask.
  void defaultScriptFollowsTheDefaultMask_data() {
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("susp");
    QTest::newRow("author, series")
        << "<first-name>Лев</first-name><middle-name>Николаевич</middle-name><last-name>Толстой</last-name>"
        << "Война и мир. Том 1"
        << "Т\\Толстой Лев\\Война и мир\\Толстой Лев Николаевич - (Война и мир # 1) Война и мир. Том 1.fb2" << false;
    // With no author the default script gives "u" and "unknown", as the mask does.
    QTest::newRow("no author") << ""
                               << "Сказки"
                               << "u\\unknown\\Война и мир\\unknown - (Война и мир # 1) Сказки.fb2" << false;
    QTest::newRow("backslash in the title makes no folder")
        << "<first-name>Лев</first-name><middle-name>Николаевич</middle-name><last-name>Толстой</last-name>"
        << "Он\\она"
        << "Т\\Толстой Лев\\Война и мир\\Толстой Лев Николаевич - (Война и мир # 1) Он_она.fb2" << false;
    // An empty title still yields a name, with no space before the extension, but the script asks
    // for the dialog.
    QTest::newRow("no title: asks") << "<nickname>Козьма</nickname>"
                                    << ""
                                    << "К\\Козьма\\Война и мир\\Козьма - (Война и мир # 1).fb2" << true;
  }
  void defaultScriptFollowsTheDefaultMask() {
    QFETCH(QString, author);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QFETCH(bool, susp);
    // Loads the BookName.pl and InitData.pl kept in the source tree's data/Perl folder.
    TScriptFolder folder(QString::fromUtf8(ReadFile(SourceDir() + "data/Perl/BookName.pl")),
                         QString::fromUtf8(ReadFile(SourceDir() + "data/Perl/InitData.pl")));
    QVERIFY(folder.script->PerlLoad());
    QString xml = BookXml(title, author);
    // BookXml writes no sequence, so one is added after lang for every row.
    xml.replace("<lang>ru</lang>", "<lang>ru</lang><sequence name=\"Война и мир\" number=\"1\"/>");
    // An empty author string leaves an empty author element, which is removed so the book has no
    // author.
    if (author.isEmpty()) xml.replace("<author></author>", "");
    TBookState book(xml);
    book.editor.NamingScript = folder.script.get();
    bool suspName = !susp;
    QCOMPARE(GetFb2FileName(book.editor, suspName), expected);
    QCOMPARE(suspName, susp);
    if (susp) QCOMPARE(book.editor.NewFileNameMsg, QString("У книги нет названия"));
    // Without the extended mode the mask says the same for a book with an author.
    if (QTest::currentDataTag() == QString("author, series")) {
      // With extended mode off and the mask as init left it, the builder must give the same name
      // for the same book.
      MySettings.DoRenameExtendedMode = false;
      QCOMPARE(GetFb2FileName(book.editor, suspName), expected);
    }
  }
};

// Qt Test entry point with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestNamingScript)
#include "tst_namingscript.moc"
