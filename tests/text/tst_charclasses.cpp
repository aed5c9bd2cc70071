// Character class table, its predicates and the paired characters.

#include "text/CharClasses.h"

#include <QString>
#include <QTest>

using namespace shelvix;

namespace {

using TPredicate = bool (*)(QChar);
using TPartner = QChar (*)(QChar);

// Runs the predicate over all 65536 UTF-16 code units, 0 through 0xFFFF inclusive, so lone
// surrogate halves are tested too. The result is how many units the predicate accepts.
int CountUnits(TPredicate predicate) {
  int count = 0;
  for (int unit = 0; unit <= 0xFFFF; ++unit) count += predicate(QChar(char16_t(unit))) ? 1 : 0;
  return count;
}

}  // namespace

// Registering the function-pointer aliases as metatypes lets QTest data columns carry a predicate
// or a partner function, so one test body can check many functions.
Q_DECLARE_METATYPE(TPredicate)
Q_DECLARE_METATYPE(TPartner)

class TestCharClasses : public QObject {
  Q_OBJECT

 private slots:
  void classCounts_data();
  void classCounts();
  void classBitsOfSamples_data();
  void classBitsOfSamples();
  void tableInvariants();
  void cyrillicCoversLettersAndLowerCase();
  void pairs_data();
  void pairs();
  void pairFamiliesAreConsistent_data();
  void pairFamiliesAreConsistent();
};

// Each row pairs a predicate with the exact number of code units it accepts, so one character
// added to or dropped from a class changes a count. Because punctuation and space never overlap
// and both imply delimiter (see tableInvariants), 298 + 24 = 322 delimiters come from those two
// classes, and 328 − 322 = 6 delimiters are neither; the samples name four of them (+ = ` |).
// Opening and closing families have equal counts, 7 and 7 and 25 and 25, as the one-to-one pairing
// requires.
void TestCharClasses::classCounts_data() {
  QTest::addColumn<TPredicate>("predicate");
  QTest::addColumn<int>("expected");
  QTest::newRow("punctuation") << TPredicate(IsPunctuationChar) << 298;
  QTest::newRow("white space") << TPredicate(IsSpaceChar) << 24;
  QTest::newRow("digit") << TPredicate(IsDigitChar) << 200;
  QTest::newRow("dash") << TPredicate(IsDashChar) << 20;
  QTest::newRow("delimiter") << TPredicate(IsDelimiterChar) << 328;
  QTest::newRow("cyrillic") << TPredicate(IsCyrillicChar) << 77;
  QTest::newRow("sentence end") << TPredicate(IsSentenceEndChar) << 34;
  QTest::newRow("hyphen") << TPredicate(IsHyphenChar) << 10;
  QTest::newRow("straight quote") << TPredicate(IsStraightQuoteChar) << 4;
  QTest::newRow("opening paren") << TPredicate(IsOpeningParenChar) << 7;
  QTest::newRow("closing paren") << TPredicate(IsClosingParenChar) << 7;
  QTest::newRow("opening bracket") << TPredicate(IsOpeningBracketChar) << 25;
  QTest::newRow("closing bracket") << TPredicate(IsClosingBracketChar) << 25;
  QTest::newRow("opening quote") << TPredicate(IsOpeningQuoteChar) << 7;
}

// The same body serves every row; only the function pointer and its count change.
void TestCharClasses::classCounts() {
  QFETCH(TPredicate, predicate);
  QFETCH(int, expected);
  QCOMPARE(CountUnits(predicate), expected);
}

// Each row gives the complete expected bit set of one character, so an extra bit fails just as a
// missing one does. Rows with 0 fix characters that belong to no class: Latin letters, $, ^, ~,
// NUL, and Ђ, which this table leaves out of its Cyrillic class.
void TestCharClasses::classBitsOfSamples_data() {
  QTest::addColumn<QChar>("c");
  QTest::addColumn<int>("bits");
  QTest::newRow("exclamation") << QChar(u'!') << int(ccPunctuation | ccDelimiter | ccSentenceEnd);
  QTest::newRow("hyphen-minus") << QChar(u'-') << int(ccPunctuation | ccDash | ccDelimiter);
  QTest::newRow("soft hyphen") << QChar(u'\u00AD') << int(ccPunctuation | ccDash | ccDelimiter);
  QTest::newRow("wavy dash") << QChar(u'\u3030') << int(ccPunctuation | ccDash | ccDelimiter);
  // The minus sign is only a dash, unlike hyphen-minus, which is also punctuation and a delimiter.
  QTest::newRow("minus sign") << QChar(u'\u2212') << int(ccDash);
  QTest::newRow("ellipsis") << QChar(u'\u2026') << int(ccPunctuation | ccDelimiter | ccSentenceEnd);
  QTest::newRow("backslash") << QChar(u'\\') << int(ccPunctuation | ccDelimiter);
  QTest::newRow("space") << QChar(u' ') << int(ccSpace | ccDelimiter);
  QTest::newRow("tab") << QChar(u'\t') << int(ccSpace | ccDelimiter);
  QTest::newRow("no-break space") << QChar(u'\u00A0') << int(ccSpace | ccDelimiter);
  QTest::newRow("ideographic space") << QChar(u'\u3000') << int(ccSpace | ccDelimiter);
  QTest::newRow("plus") << QChar(u'+') << int(ccDelimiter);
  QTest::newRow("equals") << QChar(u'=') << int(ccDelimiter);
  QTest::newRow("grave") << QChar(u'`') << int(ccDelimiter);
  QTest::newRow("vertical bar") << QChar(u'|') << int(ccDelimiter);
  QTest::newRow("digit 5") << QChar(u'5') << int(ccDigit);
  QTest::newRow("arabic-indic 1") << QChar(u'\u0661') << int(ccDigit);
  QTest::newRow("fullwidth 9") << QChar(u'\uFF19') << int(ccDigit);
  QTest::newRow("fullwidth stop") << QChar(u'\uFF0E') << int(ccPunctuation | ccDelimiter | ccSentenceEnd);
  QTest::newRow("Ж") << QChar(u'Ж') << int(ccCyrillic);
  QTest::newRow("ё") << QChar(u'ё') << int(ccCyrillic);
  QTest::newRow("ґ") << QChar(u'ґ') << int(ccCyrillic);
  // № carries the Cyrillic bit even though it is not a letter.
  QTest::newRow("numero") << QChar(u'№') << int(ccCyrillic);
  QTest::newRow("serbian Ђ") << QChar(u'Ђ') << 0;
  QTest::newRow("latin a") << QChar(u'a') << 0;
  QTest::newRow("dollar") << QChar(u'$') << 0;
  QTest::newRow("caret") << QChar(u'^') << 0;
  QTest::newRow("tilde") << QChar(u'~') << 0;
  QTest::newRow("nul") << QChar(u'\0') << 0;
}

// Checks the raw table byte and then each predicate against its own bit, so a predicate that stops
// reading the table, or reads the wrong bit, fails here.
void TestCharClasses::classBitsOfSamples() {
  QFETCH(QChar, c);
  QFETCH(int, bits);
  // The table is indexed by the UTF-16 unit. The byte is widened to int so that a failure prints a
  // number rather than a raw char.
  QCOMPARE(int(CharClassTable()[c.unicode()]), bits);
  QCOMPARE(IsPunctuationChar(c), (bits & ccPunctuation) != 0);
  QCOMPARE(IsSpaceChar(c), (bits & ccSpace) != 0);
  QCOMPARE(IsDigitChar(c), (bits & ccDigit) != 0);
  QCOMPARE(IsDashChar(c), (bits & ccDash) != 0);
  QCOMPARE(IsDelimiterChar(c), (bits & ccDelimiter) != 0);
  QCOMPARE(IsCyrillicChar(c), (bits & ccCyrillic) != 0);
  QCOMPARE(IsSentenceEndChar(c), (bits & ccSentenceEnd) != 0);
}

// Scans every table entry, and the hex code of the unit is the failure message.
void TestCharClasses::tableInvariants() {
  for (int unit = 0; unit <= 0xFFFF; ++unit) {
    const quint8 bits = CharClassTable()[unit];
    // The top bit of every entry must be clear.
    QVERIFY2((bits & 0x80) == 0, qPrintable(QString::number(unit, 16)));
    // Punctuation or space implies delimiter.
    if (bits & (ccPunctuation | ccSpace)) QVERIFY2(bits & ccDelimiter, qPrintable(QString::number(unit, 16)));
    // No unit may be both punctuation and space.
    QVERIFY2(!((bits & ccPunctuation) && (bits & ccSpace)), qPrintable(QString::number(unit, 16)));
  }
  // ASCII letters in both cases carry no class at all; QChar::toLower maps 'A'..'Z' to 'a'..'z'.
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    QCOMPARE(int(CharClassTable()[letter]), 0);
    QCOMPARE(int(CharClassTable()[QChar::toLower(letter)]), 0);
  }
}

// Both each listed capital and its lower-case form must be Cyrillic. The list includes Ё, the
// Ukrainian and Belarusian letters, and №, whose toLower is itself, so that entry is simply
// checked twice.
void TestCharClasses::cyrillicCoversLettersAndLowerCase() {
  const QString letters = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯЇЄІҐЎ№");
  for (QChar c : letters) {
    QVERIFY2(IsCyrillicChar(c), qPrintable(QString(c)));
    QVERIFY2(IsCyrillicChar(c.toLower()), qPrintable(QString(c.toLower())));
  }
}

// A null QChar means "no partner". Some rows check that a closing character has no closing
// partner, and that families do not mix: a bracket is no parenthesis, a parenthesis no bracket,
// and a straight quote has no pair.
void TestCharClasses::pairs_data() {
  QTest::addColumn<TPartner>("partner");
  QTest::addColumn<QChar>("c");
  QTest::addColumn<QChar>("expected");
  QTest::newRow("( closes with )") << TPartner(ClosingParenFor) << QChar(u'(') << QChar(u')');
  QTest::newRow(") opens with (") << TPartner(OpeningParenFor) << QChar(u')') << QChar(u'(');
  QTest::newRow(") closes nothing") << TPartner(ClosingParenFor) << QChar(u')') << QChar();
  QTest::newRow("[ is no paren") << TPartner(ClosingParenFor) << QChar(u'[') << QChar();
  QTest::newRow("fullwidth (") << TPartner(ClosingParenFor) << QChar(u'\uFF08') << QChar(u'\uFF09');
  QTest::newRow("[ closes with ]") << TPartner(ClosingBracketFor) << QChar(u'[') << QChar(u']');
  QTest::newRow("} opens with {") << TPartner(OpeningBracketFor) << QChar(u'}') << QChar(u'{');
  // The partner is not the next code unit: U+FF3B pairs with U+FF3D, so a rule of "opening + 1"
  // would fail this row.
  QTest::newRow("fullwidth [ skips a unit") << TPartner(ClosingBracketFor) << QChar(u'\uFF3B') << QChar(u'\uFF3D');
  QTest::newRow("( is no bracket") << TPartner(ClosingBracketFor) << QChar(u'(') << QChar();
  QTest::newRow("« closes with »") << TPartner(ClosingQuoteFor) << QChar(u'«') << QChar(u'»');
  // „ (U+201E) closes with U+201F.
  QTest::newRow("„ closes with ‟") << TPartner(ClosingQuoteFor) << QChar(u'„') << QChar(u'\u201F');
  QTest::newRow("» closes nothing") << TPartner(ClosingQuoteFor) << QChar(u'»') << QChar();
  QTest::newRow("straight quote has no pair") << TPartner(ClosingQuoteFor) << QChar(u'"') << QChar();
}

// One body serves every partner function in the table.
void TestCharClasses::pairs() {
  QFETCH(TPartner, partner);
  QFETCH(QChar, c);
  QFETCH(QChar, expected);
  QCOMPARE(partner(c), expected);
}

// Only parentheses and brackets have both partner directions checked here; quotes get only the
// single rows in pairs_data.
void TestCharClasses::pairFamiliesAreConsistent_data() {
  QTest::addColumn<TPartner>("closingFor");
  QTest::addColumn<TPartner>("openingFor");
  QTest::addColumn<TPredicate>("isOpening");
  QTest::addColumn<TPredicate>("isClosing");
  QTest::newRow("parentheses") << TPartner(ClosingParenFor) << TPartner(OpeningParenFor)
                               << TPredicate(IsOpeningParenChar) << TPredicate(IsClosingParenChar);
  QTest::newRow("brackets") << TPartner(ClosingBracketFor) << TPartner(OpeningBracketFor)
                            << TPredicate(IsOpeningBracketChar) << TPredicate(IsClosingBracketChar);
}

// Every opening character maps to a closing one that maps back, and the yes/no
// tests answer exactly for the characters that have a partner.
void TestCharClasses::pairFamiliesAreConsistent() {
  QFETCH(TPartner, closingFor);
  QFETCH(TPartner, openingFor);
  QFETCH(TPredicate, isOpening);
  QFETCH(TPredicate, isClosing);
  // Over every unit, each predicate must be true exactly when its partner function returns a
  // non-null character. This is why the opening and closing counts in classCounts equal the number
  // of pairs.
  for (int unit = 0; unit <= 0xFFFF; ++unit) {
    const QChar c{char16_t(unit)};
    const QChar closing = closingFor(c);
    QCOMPARE(isOpening(c), !closing.isNull());
    QCOMPARE(isClosing(c), !openingFor(c).isNull());
    // The round trip requires that no two opening characters share one closing partner.
    if (!closing.isNull()) QCOMPARE(openingFor(closing), c);
  }
}

// No QApplication object is created, since only QChar and QString data are used.
QTEST_APPLESS_MAIN(TestCharClasses)
#include "tst_charclasses.moc"
