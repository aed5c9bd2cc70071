// The fingerprint of a book: the body-text digest ignores what a reader does not see (the
// description, line breaks, indentation, paragraph markup) and tells apart what a reader
// does; the key normalises author, title and series.

#include "bookindex/BookFingerprint.h"
#include "xml/XmlDocument.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

using namespace shelvix;

namespace {

// Builds a minimal FictionBook with the given description and bodies plus one binary, and returns
// its body-text digest; since empty bodies must digest to an empty string, the binary's data does
// not count as text.
QString DigestOf(const QString& description, const QString& bodies) {
  TXmlDocument document;
  document.LoadFromXml(QString("<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook "
                               "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description>%1</description>%2"
                               "<binary id=\"a\" content-type=\"image/png\">AAAA</binary></FictionBook>")
                           .arg(description, bodies)
                           .toUtf8());
  return BodyTextDigest(document);
}

// Reference body: two paragraphs whose words are "Первый абзац. Второй абзац.", one of them
// carrying inline emphasis.
const QString kBody = "<body><section><p>Первый абзац.</p><p>Второй <emphasis>абзац</emphasis>.</p></section></body>";

}  // namespace

class TestFingerprint : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void textDigest_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("bodies");
    // Each row is compared with DigestOf("", kBody), so a row differs from the reference only in
    // what it changes.
    QTest::addColumn<bool>("same");  // as kBody under an empty description
    QTest::newRow("another description") << "<title-info><book-title>X</book-title></title-info>" << kBody << true;
    QTest::newRow("indented, broken lines")
        << "" << "<body>\n  <section>\n    <p>Первый\n      абзац.</p>\n    <p>Второй <emphasis>абзац</emphasis>.</p>"
                 "\n  </section>\n</body>"
        << true;
    QTest::newRow("no-break spaces") << "" << QString(kBody).replace("Первый абзац", "Первый\u00a0абзац") << true;
    // Dropping the emphasis leaves the same words, so only markup moved and the digest stays.
    QTest::newRow("markup moved") << "" << "<body><section><p>Первый абзац.</p><p>Второй абзац.</p></section></body>"
                                  << true;
    QTest::newRow("a letter changed") << "" << QString(kBody).replace("Второй", "Вторый") << false;
    // With no blank between the paragraphs, "абзац." and "Второй" fuse into one word, so the words
    // and the digest change.
    QTest::newRow("two paragraphs joined")
        << "" << "<body><section><p>Первый абзац.Второй абзац.</p></section></body>" << false;
    // A notes body adds the word "1", so every body counts, not only the first.
    QTest::newRow("notes body added") << "" << kBody + "<body name=\"notes\"><section><p>1</p></section></body>"
                                      << false;
  }
  void textDigest() {
    QFETCH(QString, description);
    QFETCH(QString, bodies);
    QFETCH(bool, same);
    const QString reference = DigestOf("", kBody);
    // 40 hex digits are the 160 bits of a SHA-1 hash.
    QCOMPARE(reference.size(), 40);
    QCOMPARE(DigestOf(description, bodies) == reference, same);
    // Bodies without words give an empty string rather than the hash of empty input.
    QVERIFY(DigestOf("", "").isEmpty());  // no text, no digest
  }

  // The digest is SHA-1 of the body's words in UTF-8, one blank apart: indexes already
  // hold such digests, so the words and their hash must stay what they are.
  void digestIsSha1OfTheWords_data() {
    QTest::addColumn<QString>("bodies");
    QTest::addColumn<QString>("words");
    // 100 words one blank apart (599 characters); the line break and the double blank before
    // "конец" must each collapse to one blank.
    const QString longLine = QString("слово ").repeated(100).trimmed();
    QTest::newRow("paragraphs and emphasis") << kBody << "Первый абзац. Второй абзац.";
    QTest::newRow("blanks around and within") << "<body><section><p>  а \t\n б  </p><p> в</p></section></body>"
                                              << "а б в";
    QTest::newRow("Unicode spaces") << "<body><section><p>а\u00a0б\u2009в\u3000г \u00a0д</p></section></body>"
                                    << "а б в г д";
    // No blank separates "в" from "г" across the closing tag, so they stay one word "вг".
    QTest::newRow("blank before inline markup")
        << "<body><section><p>а <strong>б</strong> <emphasis>в</emphasis>г </p></section></body>" << "а б вг";
    QTest::newRow("long paragraph, then broken") << "<body><section><p>" + longLine + "\n" + longLine +
                                                        "  конец</p></section></body>"
                                                 << longLine + " " + longLine + " конец";
  }
  void digestIsSha1OfTheWords() {
    QFETCH(QString, bodies);
    QFETCH(QString, words);
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(words.toUtf8(), QCryptographicHash::Sha1).toHex());
    QCOMPARE(DigestOf("", bodies), expected);
  }

  // Random paragraphs of letters, blanks of every kind and inline markup digest as
  // their words one blank apart do.
  void randomParagraphsDigestAsTheirWords() {
    // Letters, blanks of many kinds, punctuation and long runs; the expected words are split by
    // QChar::isSpace, so it alone decides which pieces count as blanks.
    const QStringList pieces = {"а", "я", "b", " ", "  ", "\t", "\n", "\u00a0", "\u0085", "\u2009", "\u3000",
                                "\u2028", "«", "»", "—", "…", "\u2060", QString("ж").repeated(40),
                                QString("слово ").repeated(50)};
    // A fixed seed makes all 300 rounds the same on every run, so a failure can be reproduced.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 300; ++round) {
      QString text, markup;
      const int count = int(random.bounded(1, 40));
      for (int i = 0; i < count; ++i) {
        const QString piece = pieces[int(random.bounded(pieces.size()))];
        text += piece;
        // About one piece in eight is wrapped in strong; the tags add no blank, so the expected
        // words come from the plain text.
        markup += random.bounded(8) == 0 ? "<strong>" + piece + "</strong>" : piece;
      }
      QStringList words;
      QString word;
      // The appended blank flushes the last word.
      for (const QChar c : text + ' ') {
        if (!c.isSpace()) {
          word += c;
        } else if (!word.isEmpty()) {
          words << word;
          word.clear();
        }
      }
      const QString body = "<body><section><p>" + markup + "</p></section></body>";
      // Text made only of blanks yields no words and so an empty digest, as DigestOf gives.
      const QString expected =
          words.isEmpty()
              ? QString()
              : QString::fromLatin1(QCryptographicHash::hash(words.join(' ').toUtf8(), QCryptographicHash::Sha1).toHex());
      QVERIFY2(DigestOf("", body) == expected, qPrintable(markup));
    }
  }

  void keyAndVersions() {
    // The key lowercases, collapses the double blank, drops the "!" and joins the five fields with
    // "|".
    QCOMPARE(BookKey("Толстой", "Лев", "Анна  Каренина!", "Романы", "1"), QString("толстой|лев|анна каренина|романы|1"));
    // Case, "ё" against "е" and a dash between words do not change the key; empty series and
    // number leave empty fields.
    QCOMPARE(BookKey("ТОЛСТОЙ", "Лёв", "Анна — Каренина", "", ""), QString("толстой|лев|анна каренина||"));
    // A title with nothing but dots and blanks gives no key at all.
    QVERIFY(BookKey("Толстой", "Лев", " ... ", "", "").isEmpty());
    QVERIFY(CompareDocVersions("2.0", "1.9") > 0);
    // "1.1" and "1.10" compare equal, as the decimal numbers 1.1 and 1.10 do.
    QVERIFY(CompareDocVersions("1.1", "1.10") == 0);  // decimal numbers
    QVERIFY(CompareDocVersions("", "0.1") < 0);
    // A comma is read as the decimal point.
    QVERIFY(CompareDocVersions("1,5", "1.5") == 0);
  }
};

QTEST_GUILESS_MAIN(TestFingerprint)
#include "tst_fingerprint.moc"
