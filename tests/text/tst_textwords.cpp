// Word separators, word routines, letter case, initials and transliteration.

#include "text/TextWords.h"

#include <QString>
#include <QTest>

#include <stdexcept>

using namespace shelvix;

// Several rows change the global word separators, and TWordSeparatorsScope puts them back, so each
// row leaves the next one with the default single space.
class TestTextWords : public QObject {
  Q_OBJECT

 private slots:
  void separatorsStartAsSpaceAndScopeRestores();
  void scopeRestoresOnException();
  void trimSpaces_data();
  void trimSpaces();
  void wordRoutines_data();
  void wordRoutines();
  void isWordChar_data();
  void isWordChar();
  void isInitial_data();
  void isInitial();
  void caseKind_data();
  void caseKind();
  void capitalizeWord_data();
  void capitalizeWord();
  void capitalizeText_data();
  void capitalizeText();
  void transliterate_data();
  void transliterate();
};

void TestTextWords::separatorsStartAsSpaceAndScopeRestores() {
  // With no scope active, the separators are one space.
  QCOMPARE(GetWordSeparators(), QStringLiteral(" "));
  {
    // The scope sets the separators for as long as it lives and puts back the earlier set when it
    // ends, so nested scopes unwind one level at a time.
    const TWordSeparatorsScope outer(WordDelimiters.toString());
    QCOMPARE(GetWordSeparators(), WordDelimiters.toString());
    {
      const TWordSeparatorsScope inner(QStringLiteral(" \t"));
      QCOMPARE(GetWordSeparators(), QStringLiteral(" \t"));
    }
    QCOMPARE(GetWordSeparators(), WordDelimiters.toString());
  }
  QCOMPARE(GetWordSeparators(), QStringLiteral(" "));
  // WordDelimiters holds 27 characters.
  QCOMPARE(WordDelimiters.size(), 27);
}

void TestTextWords::scopeRestoresOnException() {
  try {
    const TWordSeparatorsScope scope(QStringLiteral(" \t"));
    // The scope's destructor runs while the exception unwinds the stack, so the default separators
    // are back once the catch block is reached.
    throw std::runtime_error("reading failed");
  } catch (const std::runtime_error&) {
  }
  QCOMPARE(GetWordSeparators(), QStringLiteral(" "));
}

void TestTextWords::trimSpaces_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("left");
  QTest::addColumn<QString>("right");
  QTest::newRow("empty") << ""
                         << ""
                         << "";
  QTest::newRow("only spaces") << "   "
                               << ""
                               << "";
  QTest::newRow("both sides") << "  a b  "
                              << "a b  "
                              << "  a b";
  // Only U+0020 is trimmed. Tabs and no-break spaces stay on both sides.
  QTest::newRow("tabs are no spaces") << "\t a \t"
                                      << "\t a \t"
                                      << "\t a \t";
  QTest::newRow("no-break space is no space") << "\u00A0a "
                                              << "\u00A0a "
                                              << "\u00A0a";
}

void TestTextWords::trimSpaces() {
  QFETCH(QString, text);
  QFETCH(QString, left);
  QFETCH(QString, right);
  QCOMPARE(TrimLeftSpaces(text), left);
  QCOMPARE(TrimRightSpaces(text), right);
}

void TestTextWords::wordRoutines_data() {
  QTest::addColumn<QString>("separators");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("withoutFirst");
  QTest::addColumn<QString>("withoutLast");

  const QString space = QStringLiteral(" ");
  const QString delimiters = WordDelimiters.toString();
  const QString longWord(300, u'x');

  // FirstWord skips leading spaces. DeleteFirstWord removes them along with the word and the
  // spaces after it, while DeleteLastWord removes the last word and the spaces before it but keeps
  // the text's leading spaces.
  QTest::newRow("leading and double spaces") << space << "  Ivan  Petrov"
                                             << "Ivan"
                                             << "Petrov"
                                             << "Petrov"
                                             << "  Ivan";
  // DeleteFirstWord keeps the trailing spaces, while LastWord skips them to find "Petrov".
  QTest::newRow("trailing spaces") << space << "Ivan Petrov  "
                                   << "Ivan"
                                   << "Petrov"
                                   << "Petrov  "
                                   << "Ivan";
  QTest::newRow("three words") << space << "a b c"
                               << "a"
                               << "c"
                               << "b c"
                               << "a b";
  // With a single word, both deletes leave an empty string and both lookups return that word.
  QTest::newRow("one word") << space << "Ivan"
                            << "Ivan"
                            << "Ivan"
                            << ""
                            << "";
  QTest::newRow("empty") << space << ""
                         << ""
                         << ""
                         << ""
                         << "";
  QTest::newRow("only spaces") << space << "   "
                               << ""
                               << ""
                               << ""
                               << "";
  // When the only separator is a space, the tab belongs to the word, so the whole text counts as
  // one word.
  QTest::newRow("tab is no separator by default") << space << "Ivan\tPetrov"
                                                  << "Ivan\tPetrov"
                                                  << "Ivan\tPetrov"
                                                  << ""
                                                  << "";
  // After the last word is removed, only spaces are trimmed, so the "." separator is left behind.
  QTest::newRow("separator stays on delete last") << delimiters << "Ivan.Petrov"
                                                  << "Ivan"
                                                  << "Petrov"
                                                  << "Petrov"
                                                  << "Ivan.";
  // Only spaces are skipped at the start, so the leading "(" ends an empty first word.
  // DeleteFirstWord drops just that "(", and DeleteLastWord keeps ")" while dropping the space.
  QTest::newRow("leading delimiter gives empty first word") << delimiters << "(Ivan) Petrov"
                                                            << ""
                                                            << "Petrov"
                                                            << "Ivan) Petrov"
                                                            << "(Ivan)";
  // With tab and space as separators, the first word ends at the tab and the last word is the part
  // after the final space.
  QTest::newRow("genre line") << " \t"
                              << "sf_history\tАльтернативная история"
                              << "sf_history"
                              << "история"
                              << "Альтернативная история"
                              << "sf_history\tАльтернативная";
  // Words of 300 characters come back whole, so no word length is capped at 255.
  QTest::newRow("longer than 255") << space << longWord + " y " + longWord << longWord << longWord << "y " + longWord
                                   << longWord + " y";
}

// FirstWord and LastWord, and what DeleteFirstWord and DeleteLastWord leave.
void TestTextWords::wordRoutines() {
  QFETCH(QString, separators);
  QFETCH(QString, text);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, withoutFirst);
  QFETCH(QString, withoutLast);

  // The scope is opened for each row and closed when the slot returns.
  const TWordSeparatorsScope scope(separators);
  QCOMPARE(FirstWord(text), first);
  QCOMPARE(LastWord(text), last);
  QString changed = text;
  DeleteFirstWord(changed);
  QCOMPARE(changed, withoutFirst);
  changed = text;
  DeleteLastWord(changed);
  QCOMPARE(changed, withoutLast);
}

void TestTextWords::isWordChar_data() {
  QTest::addColumn<QChar>("c");
  QTest::addColumn<bool>("expected");
  QTest::newRow("latin") << QChar(u'a') << true;
  QTest::newRow("cyrillic") << QChar(u'Ж') << true;
  QTest::newRow("ё") << QChar(u'ё') << true;
  QTest::newRow("digit") << QChar(u'7') << true;
  // Characters that are in the code page and not among WordDelimiters count as word characters,
  // like "#" and "«".
  QTest::newRow("hash, not a delimiter") << QChar(u'#') << true;
  QTest::newRow("guillemet, in the code page") << QChar(u'«') << true;
  QTest::newRow("space") << QChar(u' ') << false;
  QTest::newRow("full stop") << QChar(u'.') << false;
  QTest::newRow("apostrophe") << QChar(u'\'') << false;
  // This right single quote is in the code page but is still not a word character, like the
  // apostrophe above it.
  QTest::newRow("right single quote, in the code page") << QChar(u'\u2019') << false;
  // Characters below code 33 are never word characters.
  QTest::newRow("tab, below 33") << QChar(u'\t') << false;
  QTest::newRow("not in the code page") << QChar(u'漢') << false;
  QTest::newRow("greek, not in the code page") << QChar(u'λ') << false;
}

void TestTextWords::isWordChar() {
  QFETCH(QChar, c);
  QFETCH(bool, expected);
  QCOMPARE(IsWordChar(c), expected);
}

void TestTextWords::isInitial_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("expected");
  // An initial is one letter or digit, or "Дж" in either case, with or without one trailing dot.
  // Two ordinary letters, lone punctuation, empty text and chained initials all fail.
  QTest::newRow("А") << "А" << true;
  QTest::newRow("a.") << "a." << true;
  QTest::newRow("Дж") << "Дж" << true;
  QTest::newRow("дж.") << "дж." << true;
  QTest::newRow("1") << "1" << true;
  QTest::newRow("Ан") << "Ан" << false;
  QTest::newRow(".") << "." << false;
  QTest::newRow("-") << "-" << false;
  QTest::newRow("empty") << "" << false;
  QTest::newRow("..") << ".." << false;
  QTest::newRow("А.Б.") << "А.Б." << false;
}

void TestTextWords::isInitial() {
  QFETCH(QString, text);
  QFETCH(bool, expected);
  QCOMPARE(IsInitial(text), expected);
}

void TestTextWords::caseKind_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<int>("kind");
  // The expected codes: 0 means all lower case, 1 means all upper case or no letters at all
  // (digits or empty), 2 means a capital followed by lower case, and 3 means any other mix.
  QTest::newRow("digits") << "123" << 1;
  QTest::newRow("empty") << "" << 1;
  QTest::newRow("upper") << "ИВАНОВ" << 1;
  QTest::newRow("capitalized") << "Иванов" << 2;
  QTest::newRow("lower") << "иванов" << 0;
  QTest::newRow("mixed") << "McDonald" << 3;
  QTest::newRow("lower first") << "iPhone" << 3;
  // A single capital letter counts as all upper case (1), not as capitalized (2).
  QTest::newRow("one capital") << "A" << 1;
}

void TestTextWords::caseKind() {
  QFETCH(QString, word);
  QFETCH(int, kind);
  QCOMPARE(GetCaseKind(word), kind);
}

void TestTextWords::capitalizeWord_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("expected");
  // The first character is raised and every other character of the string is lowered, whatever the
  // separators.
  QTest::newRow("mixed") << "иВАН"
                         << "Иван";
  QTest::newRow("one letter") << "x"
                              << "X";
  QTest::newRow("empty") << ""
                         << "";
  // So a second word loses its capitals instead of being capitalized.
  QTest::newRow("two words stay one capital") << "ИВАН ПЕТРОВ"
                                              << "Иван петров";
}

void TestTextWords::capitalizeWord() {
  QFETCH(QString, word);
  QFETCH(QString, expected);
  QCOMPARE(CapitalizeWord(word), expected);
}

void TestTextWords::capitalizeText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("eachWord");
  QTest::addColumn<QString>("expected");
  QTest::newRow("first only") << "иВАН пЕТРОВ" << false << "Иван петров";
  QTest::newRow("each word") << "иВАН пЕТРОВ" << true << "Иван Петров";
  // With eachWord set, a letter after any delimiter is raised, including after a hyphen or an
  // apostrophe.
  QTest::newRow("after any delimiter") << "анна-мария о'хара" << true << "Анна-Мария О'Хара";
  QTest::newRow("last character after delimiter") << "a b" << true << "A B";
  QTest::newRow("two characters unchanged") << "-a" << true << "-a";
  QTest::newRow("delimiter run") << "a  b" << true << "A  B";
  // A digit does not start a new word, so the "b" after it stays lower case.
  QTest::newRow("digit is no delimiter") << "a1b" << true << "A1b";
  QTest::newRow("empty") << "" << true << "";
}

void TestTextWords::capitalizeText() {
  QFETCH(QString, text);
  QFETCH(bool, eachWord);
  QFETCH(QString, expected);
  QCOMPARE(CapitalizeText(text, eachWord), expected);
}

void TestTextWords::transliterate_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("toLatin");
  QTest::addColumn<QString>("expected");
  // Letter groups such as "Shch" and "Kh" become single Cyrillic letters, and each capitalized
  // word keeps a capital first letter.
  QTest::newRow("capitalized words") << "Shchukin-Kharitonov" << false << "Щукин-Харитонов";
  QTest::newRow("upper case to latin") << "ЩУКИН" << true << "SHCHUKIN";
  // A word in mixed case comes out all lower case.
  QTest::newRow("mixed case comes out lower") << "McCoy" << false << "мккой";
  // Two-letter groups are matched before single letters, so "Yo" becomes "Ё" rather than two
  // letters.
  QTest::newRow("digraphs first") << "Yozhik" << false << "Ёжик";
  QTest::newRow("upper with digits") << "R2D2" << false << "Р2Д2";
  // "Ч" comes out as "Tch".
  QTest::newRow("ч goes last") << "Чехов" << true << "Tchekhov";
  // The soft sign becomes an apostrophe.
  QTest::newRow("soft sign") << "Тверь" << true << "Tver'";
  // Spaces and punctuation pass through, including at both ends, and "й" becomes "y".
  QTest::newRow("delimiters kept") << "  Война и мир, Толстой.  " << true << "  Voyna i mir, Tolstoy.  ";
  // The Ukrainian letters "Ї" and "Ґ" map to the Latin "I" and "G".
  QTest::newRow("ukrainian letters") << "Їжак Ґанок" << true << "Izhak Ganok";
  QTest::newRow("empty") << "" << true << "";
}

void TestTextWords::transliterate() {
  QFETCH(QString, text);
  QFETCH(bool, toLatin);
  QFETCH(QString, expected);
  QCOMPARE(Transliterate(text, toLatin), expected);
}

QTEST_APPLESS_MAIN(TestTextWords)
#include "tst_textwords.moc"
