// Daitch–Mokotoff sound codes: the rule table, name preparation and coding.

#include "text/DaitchMokotoff.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

using namespace shelvix;

class TestDaitchMokotoff : public QObject {
  Q_OBJECT

 private slots:
  void ruleTable();
  void everyRuleCodesItsWholeGroup();
  void prepareName_data();
  void prepareName();
  void soundEx_data();
  void soundEx();
  void digitsVanishFirst();
  void withoutPreparation();
  void longNameCodesWordByWord();
  void variantsStayBounded();
  void codingSpeed();
};

namespace {

// A fresh coder on each call keeps default preparation on and carries no output over from earlier
// names. The result is the main code followed by any variant codes.
QStringList CodesOf(const QString& name) {
  TDaitchMokotoff coder;
  coder.SoundEx(name);
  return coder.OutList();
}

// Accepts only digits and spaces, and the empty string matches too.
bool IsCode(const QString& code) {
  static const QRegularExpression digitsAndSpaces(QStringLiteral("^[0-9 ]*$"));
  return digitsAndSpaces.match(code).hasMatch();
}

}  // namespace

// The table must hold 115 rules, with SCHTSCH first and Y last. Every kind marker must be '#' or
// '%'.
void TestDaitchMokotoff::ruleTable() {
  const TDaitchMokotoff coder;
  const std::span<const TDMRule> rules = coder.Rules();
  QCOMPARE(rules.size(), std::size_t(115));
  QCOMPARE(rules.front().Pattern, QStringView(u"SCHTSCH"));
  QCOMPARE(rules.back().Pattern, QStringView(u"Y"));
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const TDMRule& rule = rules[i];
    QVERIFY2(rule.Kind == u'#' || rule.Kind == u'%', qPrintable(rule.Pattern.toString()));
    QVERIFY2(rule.AltKind == u'#' || rule.AltKind == u'%', qPrintable(rule.Pattern.toString()));
    // A longer group must come before every shorter group it contains, or the
    // shorter one would take its letters first.
    for (std::size_t j = i + 1; j < rules.size(); ++j)
      QVERIFY2(!rules[j].Pattern.contains(rule.Pattern),
               qPrintable(rule.Pattern.toString() + " before " + rules[j].Pattern.toString()));
  }
}

// A group standing alone is at the start of a word: its start code, and its
// alternative start code as a second variant.
void TestDaitchMokotoff::everyRuleCodesItsWholeGroup() {
  // Preparation is switched off so that each pattern is coded exactly as written, one rule at a
  // time, on the same coder.
  TDaitchMokotoff coder;
  coder.SetDoPrepare(false);
  for (const TDMRule& rule : coder.Rules()) {
    const QString group = rule.Pattern.toString();
    coder.SoundEx(group);
    // '%' characters in a rule's start codes do not appear in the output, so they are removed
    // before comparing.
    QStringList expected{rule.Start.toString().remove(u'%')};
    if (!rule.AltStart.isEmpty()) expected << rule.AltStart.toString().remove(u'%');
    QVERIFY2(coder.OutList() == expected, qPrintable(group + ": " + coder.OutList().join(u',')));
  }
}

// The prepared text is an upper-case Latin transliteration with single spaces, in which ';'
// between last and first name becomes a space. Particles such as Мак, ДЕ, da and D are dropped
// from it. A variant joining the particle to the next word is appended to OutList, and its
// Cyrillic letters and padding spaces (" МАКДОНАЛЬД ДЖОН ") show it is taken before
// transliteration.
void TestDaitchMokotoff::prepareName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("prepared");
  QTest::addColumn<QStringList>("variants");

  QTest::newRow("last;first") << "Иванов;Иван"
                              << "IVANOV IVAN" << QStringList();
  QTest::newRow("Ё is Е") << "Ёлкин"
                          << "ELKIN" << QStringList();
  // Мак standing alone as the surname is kept and written as MAKK.
  QTest::newRow("surname Мак is no particle") << "Мак;Иван"
                                              << "MAKK IVAN" << QStringList();
  QTest::newRow("particle Мак joins the next word") << "Мак Дональд;Джон"
                                                    << "DONALD DZHON" << QStringList{" МАКДОНАЛЬД ДЖОН "};
  QTest::newRow("final particle gives no variant") << "ИВАНОВ ДЕ"
                                                   << "IVANOV" << QStringList();
  QTest::newRow("inner particle") << "Leonardo da Vinci"
                                  << "LEONARDO VINCI" << QStringList{"LEONARDO DAVINCI "};
  QTest::newRow("only particles") << "de la"
                                  << "" << QStringList();
  // A full stop after D makes it an initial that stays in the text; an apostrophe or a following
  // space makes it a particle.
  QTest::newRow("D with full stop is an initial") << "D. Artagnan"
                                                  << "D ARTAGNAN" << QStringList();
  QTest::newRow("D with full stop, no space") << "D.Artagnan"
                                              << "D ARTAGNAN" << QStringList();
  QTest::newRow("D without full stop is a particle") << "D'Artagnan"
                                                     << "ARTAGNAN" << QStringList{" DARTAGNAN "};
  QTest::newRow("Д is a particle too") << "Д Артаньян"
                                       << "ARTANYAN" << QStringList{" ДАРТАНЬЯН "};
  // УО, УАЙ and УИ become V directly, while УА and УЭ keep U and add a Cyrillic variant spelled
  // with В.
  QTest::newRow("УО") << "Уолтер"
                      << "VALTER" << QStringList();
  QTest::newRow("УАЙ") << "Уайт"
                       << "VIT" << QStringList();
  QTest::newRow("УА variant") << "Гуаренко"
                              << "GUARENKO" << QStringList{"ГВАРЕНКО"};
  QTest::newRow("УИ") << "Уинстон"
                      << "VINSTON" << QStringList();
  QTest::newRow("УЭ variant before Э") << "Суэтин"
                                       << "SUETIN" << QStringList{"СВЕТИН"};
  QTest::newRow("soft and hard signs") << "Гоголь;Подъячев"
                                       << "GOGOL PODYATCHEV" << QStringList();
  QTest::newRow("ЦДЖ") << "Цджанов"
                       << "TSZHANOV" << QStringList();
  // English endings and groups are rewritten in the main text; UGH, EW, OW and AW also add a
  // variant.
  QTest::newRow("OUGH") << "Hough"
                        << "HOU" << QStringList();
  QTest::newRow("AUGH") << "Vaughan"
                        << "VOAN" << QStringList();
  QTest::newRow("UGH variant") << "Hugh"
                               << "HUGH" << QStringList{"HIU"};
  QTest::newRow("EW variant") << "Andrew"
                              << "ANDREW" << QStringList{"ANDRIU"};
  QTest::newRow("final QUE") << "Jacque"
                             << "JACK" << QStringList();
  QTest::newRow("final ROIX") << "Delacroix"
                              << "DELACRUA" << QStringList();
  QTest::newRow("final EIGH") << "Leigh"
                              << "LI" << QStringList();
  // "Que" becomes "K", but "Et" keeps its ending, so the ending rules start at three letters.
  QTest::newRow("three letters are enough") << "Que"
                                            << "K" << QStringList();
  QTest::newRow("two letters keep their ending") << "Et"
                                                 << "ET" << QStringList();
  QTest::newRow("QU before vowel") << "Mcqueen"
                                   << "MCKVEEN" << QStringList();
  QTest::newRow("GU before vowel") << "Guido"
                                   << "GUIDO" << QStringList{"GVIDO"};
  QTest::newRow("G before I, ILL") << "Gillespie"
                                   << "GILLESPIE" << QStringList{"SHILLESPIE", "GIESPIE"};
  QTest::newRow("OW variant") << "Lowell"
                              << "LOWELL" << QStringList{"LOUELL"};
  QTest::newRow("AW variant") << "Shaw"
                              << "SHAW" << QStringList{"SHOU"};
  // For these endings the main text keeps the final letters and the variant drops them.
  QTest::newRow("final T after N") << "Bryant"
                                   << "BRYANT" << QStringList{"BRYAN"};
  QTest::newRow("final S after A") << "Dumas"
                                   << "DUMAS" << QStringList{"DUMA"};
  QTest::newRow("final OURT") << "Dufourt"
                              << "DUFOURT" << QStringList{"DUFOUR"};
  QTest::newRow("empty") << ""
                         << "" << QStringList();
  QTest::newRow("punctuation only") << "!?;-"
                                    << "" << QStringList();
}

// The prepared text, and the variants that preparing appends to OutList.
void TestDaitchMokotoff::prepareName() {
  QFETCH(QString, name);
  QFETCH(QString, prepared);
  QFETCH(QStringList, variants);
  TDaitchMokotoff coder;
  QCOMPARE(coder.PrepareName(name), prepared);
  QCOMPARE(coder.OutList(), variants);
}

// Each list holds the main code first, then the variant codes, with the words of a name coded
// separately and joined by a space. For example, "Иванов;Иван" prepares to "IVANOV IVAN", whose
// words give 0767 and 076.
void TestDaitchMokotoff::soundEx_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("codes");

  QTest::newRow("last;first") << "Иванов;Иван" << QStringList{"0767 076"};
  QTest::newRow("V") << "IVANOV" << QStringList{"0767"};
  QTest::newRow("W and OW variant") << "IWANOW" << QStringList{"0767", "076"};
  QTest::newRow("final particle") << "ИВАНОВ ДЕ" << QStringList{"0767"};
  // The particle is dropped from the main code (DAMM 36, ZHAN 46). The joined-particle variant
  // ВАНДАММ gives the second code, 7636 46.
  QTest::newRow("particle written together") << "Ван Дамм;Жан" << QStringList{"36 46", "7636 46"};
  QTest::newRow("initial D") << "D. Artagnan" << QStringList{"3 093566"};
  QTest::newRow("particle D") << "D'Artagnan" << QStringList{"093566", "393566"};
  QTest::newRow("SC at start and its alternative") << "Scott" << QStringList{"23", "453"};
  QTest::newRow("Ё") << "Ёлкин" << QStringList{"0856"};
  QTest::newRow("prepared variant is coded") << "Гуаренко" << QStringList{"5965", "57965"};
  QTest::newRow("SHCH over SH and CH") << "Щукин" << QStringList{"256"};
  QTest::newRow("SCHT over SCH") << "Schtern" << QStringList{"296"};
  QTest::newRow("TSCH over TCH and SCH") << "Tschudi" << QStringList{"43"};
  QTest::newRow("ST over S") << "Star" << QStringList{"29"};
  QTest::newRow("ZH over Z") << "Жук" << QStringList{"45"};
  QTest::newRow("AU at start") << "Auer" << QStringList{"09"};
  QTest::newRow("AU before vowel, over UE") << "Mauer" << QStringList{"679"};
  QTest::newRow("AU other") << "Maus" << QStringList{"64"};
  QTest::newRow("coded vowel group counts as vowel") << "Kohei" << QStringList{"55"};
  QTest::newRow("final H is silent") << "Shah" << QStringList{"4"};
  QTest::newRow("repeated letters") << "Kovall" << QStringList{"578"};
  // A letter that no rule covers is copied into the code, so a code is not always made of digits
  // only.
  QTest::newRow("uncovered letter stays") << "Müller" << QStringList{"6Ü89"};
  // Empty, digit-only, punctuation-only and blank input each give one empty code, not an empty
  // list.
  QTest::newRow("empty") << "" << QStringList{""};
  QTest::newRow("digits only") << "12345" << QStringList{""};
  QTest::newRow("punctuation only") << "!?;-()" << QStringList{""};
  QTest::newRow("blank") << "   " << QStringList{""};
}

void TestDaitchMokotoff::soundEx() {
  QFETCH(QString, name);
  QFETCH(QStringList, codes);
  QCOMPARE(CodesOf(name), codes);
}

void TestDaitchMokotoff::digitsVanishFirst() {
  // Digits inside the words are dropped, so the codes equal those of the name without digits.
  QCOMPARE(CodesOf(QStringLiteral("Ив1ан2ов;Ив3ан")), CodesOf(QStringLiteral("Иванов;Иван")));
  // Removed before preparing: "1" would otherwise keep ДЕ from being the last word.
  QCOMPARE(CodesOf(QStringLiteral("ИВАНОВ ДЕ1")), CodesOf(QStringLiteral("ИВАНОВ")));
}

void TestDaitchMokotoff::withoutPreparation() {
  TDaitchMokotoff coder;
  // Preparation is on by default.
  QVERIFY(coder.DoPrepare());
  coder.SetDoPrepare(false);
  QVERIFY(!coder.DoPrepare());
  coder.SoundEx(QStringLiteral("IVANOV;IVAN"));
  // The separator stays and hides the start of the first name.
  QCOMPARE(coder.OutList(), QStringList{"0767;76"});
}

// 500 copies of the hyphenated pair, with a trailing space, must still give one code: the pair's
// code repeated 500 times and joined by spaces. So each word is coded on its own, whatever the
// length of the input.
void TestDaitchMokotoff::longNameCodesWordByWord() {
  const QString pair = QStringLiteral("Иванов-Петров");
  const QStringList pairCodes = CodesOf(pair);
  QCOMPARE(pairCodes.size(), 1);
  const int count = 500;
  const QStringList codes = CodesOf((pair + u' ').repeated(count));
  QCOMPARE(codes.size(), 1);
  QCOMPARE(codes.front(), QStringList(count, pairCodes.front()).join(u' '));
}

// Every CH may be read two ways; sixty of them would double the variants sixty times.
void TestDaitchMokotoff::variantsStayBounded() {
  TDaitchMokotoff coder;
  coder.SoundEx(QStringLiteral("Chi").repeated(60));
  // The variant list is cut off at MaxVariants.
  QCOMPARE(coder.OutList().size(), TDaitchMokotoff::MaxVariants);
  // Each kept variant is a full code of 60 digits or spaces.
  for (const QString& code : coder.OutList()) QVERIFY2(IsCode(code) && code.size() == 60, qPrintable(code));
}

// The benchmark codes 50 names, the 10 surnames combined with 5 first names.
void TestDaitchMokotoff::codingSpeed() {
  const QStringList lastNames{"Иванов", "Щербаков",    "Чайковский",     "Ван Дамм", "Мак Дональд",
                              "Walter", "Szczepański", "Schwarzenegger", "Гуаренко", "Smith"};
  const QStringList firstNames{"Иван", "Пётр", "Jacques", "Guido", "Анна"};
  QStringList names;
  for (const QString& last : lastNames) {
    for (const QString& first : firstNames) names << last + u';' + first;
  }
  TDaitchMokotoff coder;
  qsizetype codes = 0;
  // QBENCHMARK may run the block many times. The counter is reset each pass, so the check below
  // sees a single pass, which must give at least one code per name.
  QBENCHMARK {
    codes = 0;
    for (const QString& name : names) {
      coder.SoundEx(name);
      codes += coder.OutList().size();
    }
  }
  QVERIFY(codes >= names.size());
}

// Creates a QCoreApplication without any GUI for the tests.
QTEST_GUILESS_MAIN(TestDaitchMokotoff)
#include "tst_daitchmokotoff.moc"
