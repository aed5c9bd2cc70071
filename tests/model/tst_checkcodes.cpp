// The check result codes: their texts in the string table and which codes count as settled.

#include "model/CheckCodes.h"

#include <QTest>

using namespace shelvix;

// Tests the check result codes through three free functions: CheckCodeText gives a code's display
// text, or an empty text for any code without an entry, while IsSettledCheckCode and
// IsProblemCheckCode sort codes into settled, problem or neither. The text and settled tests run
// on their data rows; everyCodeHasItsOwnText scans a range of codes on its own.
class TestCheckCodes : public QObject {
  Q_OBJECT

 private slots:
  void text_data();
  void text();
  void everyCodeHasItsOwnText();
  void settled_data();
  void settled();
};

void TestCheckCodes::text_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("expected");
  QTest::newRow("skipped") << 20101 << "Обработка пропущена";
  QTest::newRow("author found") << 20102 << "Имя автора найдено в справочнике";
  QTest::newRow("author replaced") << 20103 << "Имя автора заменено по справочнику";
  QTest::newRow("author kept") << 20104 << "Имя автора оставлено текущее";
  QTest::newRow("author changed") << 20105 << "Имя автора заменено";
  QTest::newRow("empty author") << 20110 << "Пустое имя автора";
  QTest::newRow("duplicate author") << 20111 << "Дубль имени автора";
  QTest::newRow("suspicious author") << 20112 << "Подозрительное имя автора";
  QTest::newRow("mixed author") << 20113 << "В имени автора и латиница, и кириллица";
  QTest::newRow("series found") << 20122 << "Наименование серии найдено в справочнике";
  QTest::newRow("series replaced") << 20123 << "Наименование серии заменено по справочнику";
  QTest::newRow("series kept") << 20124 << "Наименование серии оставлено текущее";
  QTest::newRow("series changed") << 20125 << "Наименование серии заменено";
  QTest::newRow("no number") << 20126 << "Нет номера в серии";
  QTest::newRow("duplicate series") << 20127 << "Дубль наименования серии";
  QTest::newRow("language unknown") << 20130 << "Язык не определен";
  QTest::newRow("no fingerprint") << 20131 << "Нет fingerprint для языка";
  QTest::newRow("language differs") << 20132 << "Язык отличается от исходного";
  QTest::newRow("language for empty") << 20133 << "Автоопределение для пустого языка";
  QTest::newRow("mixed word") << 20140 << "В одном слове и латиница, и кириллица";
  QTest::newRow("other case") << 20141 << "Ожидается другой регистр";
  // Codes without an entry give an empty text: zero, 20106 in the gap after the author codes,
  // 20142 just past the last code, and the negative of a valid code.
  QTest::newRow("no result") << 0 << "";
  QTest::newRow("gap in the table") << 20106 << "";
  QTest::newRow("beyond the table") << 20142 << "";
  QTest::newRow("negative") << -20101 << "";
}

void TestCheckCodes::text() {
  QFETCH(int, code);
  QFETCH(QString, expected);
  QCOMPARE(CheckCodeText(code), expected);
}

void TestCheckCodes::everyCodeHasItsOwnText() {
  QStringList texts;
  // The scan runs past the table on both sides, from 20100 to 20150, so a text for any code
  // outside the 21 listed ones would raise the count.
  for (int code = 20100; code <= 20150; ++code) {
    const QString text = CheckCodeText(code);
    if (!text.isEmpty()) texts << text;
  }
  QCOMPARE(texts.size(), 21);
  // With both counts at 21, exactly 21 codes have a text and no two codes share one.
  texts.removeDuplicates();
  QCOMPARE(texts.size(), 21);
}

void TestCheckCodes::settled_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<bool>("settled");
  QTest::addColumn<bool>("problem");
  // Zero is neither settled nor a problem. The other rows pin the first and last code of each
  // group, and a found series counts as a problem, not as settled.
  QTest::newRow("no result") << 0 << false << false;
  QTest::newRow("first settled") << int(cecSkipped) << true << false;
  QTest::newRow("last settled") << int(cecAuthorChanged) << true << false;
  QTest::newRow("first problem") << int(cecAuthorEmpty) << false << true;
  QTest::newRow("series found is not settled") << int(cecSeriesFound) << false << true;
  QTest::newRow("last code") << int(cecUnexpectedCase) << false << true;
}

void TestCheckCodes::settled() {
  QFETCH(int, code);
  QFETCH(bool, settled);
  QFETCH(bool, problem);
  // Each row fixes both answers, so at these codes the two groups are shown not to overlap.
  QCOMPARE(IsSettledCheckCode(code), settled);
  QCOMPARE(IsProblemCheckCode(code), problem);
}

QTEST_GUILESS_MAIN(TestCheckCodes)
#include "tst_checkcodes.moc"
