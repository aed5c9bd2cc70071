// Language detection: TLangDetect against libexttextcat on the same 2 KB texts.
//
//   bench_langdetect [--rounds N] [--program DIR] [--corpus DIR] [--textcat DIR]
//
// The texts are the corpus books with at least 2 KB of body text, cut as the
// description checks cut them (the 2,048 characters behind the first 4,096),
// lower-cased. Shelvix detects each text as a QString, as the checks call it;
// libexttextcat classifies the same text as UTF-8 with its own fingerprints and
// configuration. Prints the median time per text of each side, their ratio, how
// often both name the same language, and the load times of the models.

#include "text/LangDetect.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <textcat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace shelvix;

namespace {

// Bodies shorter than this are dropped. The sample is taken with left(kTextSize +
// kSkippedStart).right(kTextSize). A 10,000-character body gives characters 4,096 to 6,143. A
// 5,000-character body is shorter than 6,144, so left keeps all of it and right gives its last
// 2,048 characters, 2,952 to 4,999.
constexpr qsizetype kTextSize = 2048;
constexpr qsizetype kSkippedStart = 4096;

// The defaults come from build-time macros. Each folder ends in '/', so file names are appended to
// it directly.
struct TOptions {
  int rounds = 20;
  QString program = QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/');
  QString corpus = QStringLiteral(SHELVIX_CORPUS_DIR) + QStringLiteral("/");
  QString textcat = QStringLiteral(SHELVIX_TEXTCAT_DIR) + QLatin1Char('/');
};

TOptions ParseOptions(const QStringList& args) {
  TOptions o;
  const auto dirOf = [](const QString& arg) { return QDir(arg).absolutePath() + QLatin1Char('/'); };
  // Arguments are read in pairs. An unknown flag also skips the argument after it, and a flag left
  // without a value at the end is ignored. A --rounds value that is not a number reads as 0 and is
  // raised to 1.
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--rounds")) o.rounds = std::max(1, args[i + 1].toInt());
    else if (args[i] == QLatin1String("--program")) o.program = dirOf(args[i + 1]);
    else if (args[i] == QLatin1String("--corpus")) o.corpus = dirOf(args[i + 1]);
    else if (args[i] == QLatin1String("--textcat")) o.textcat = dirOf(args[i + 1]);
  }
  return o;
}

// The text content of the book's body elements with white space collapsed.
QString BodyText(const QString& fileName) {
  using TDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
  // Recover mode still gives a tree for malformed books, and errors and warnings stay quiet. When
  // parsing fails, document and root are null, the loop does not run and an empty string is
  // returned.
  const TDocument document(xmlReadFile(QFile::encodeName(fileName).constData(), nullptr,
                                       XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                           &xmlFreeDoc);
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  QString text;
  for (const xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !xmlStrEqual(child->name, BAD_CAST "body")) continue;
    // xmlNodeGetContent joins the text of every descendant. The blank added after each body keeps
    // the last word of one body from running into the first word of the next.
    xmlChar* content = xmlNodeGetContent(child);
    text += QString::fromUtf8(reinterpret_cast<const char*>(content)) + u' ';
    xmlFree(content);
  }
  // Static, so the expression is compiled once for all books.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

// Both encodings are made when the texts are gathered, so no conversion falls inside the timed
// loops. Utf8 is what libexttextcat gets and Text is what TLangDetect gets.
struct TText {
  QString Book;
  QString Text;
  QByteArray Utf8;
};

std::vector<TText> CorpusTexts(const QString& corpus) {
  QFile manifest(corpus + QStringLiteral("manifest.json"));
  if (!manifest.open(QIODevice::ReadOnly)) return {};
  std::vector<TText> texts;
  for (const QJsonValue& entry : QJsonDocument::fromJson(manifest.readAll()).array()) {
    const QJsonObject book = entry.toObject();
    if (book.value(QLatin1String("zipped")).toBool()) continue;
    const QString file = book.value(QLatin1String("file")).toString();
    const QString body = BodyText(corpus + QStringLiteral("books/") + file);
    // The size is counted in UTF-16 code units of the collapsed text.
    if (body.size() < kTextSize) continue;
    const QString text = body.left(kTextSize + kSkippedStart).right(kTextSize).toLower();
    texts.push_back({file, text, text.toUtf8()});
  }
  return texts;
}

// For an even count this takes the upper of the two middle values: four values give index 2, the
// third smallest. An empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Median over the rounds of the time per text, in microseconds.
template <typename TDetect>
double MicrosecondsPerText(const std::vector<TText>& texts, int rounds, TDetect detect) {
  std::vector<double> perText;
  // Each round times the whole set and divides by the number of texts. For example, 300 texts in
  // 45 ms give 150 us per text. The median over rounds keeps a single slow round from setting the
  // result.
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer timer;
    timer.start();
    for (const TText& text : texts) detect(text);
    perText.push_back(double(timer.nsecsElapsed()) / 1000.0 / double(texts.size()));
  }
  return Median(perText);
}

// "[ru--utf8][uk--utf8]" -> "ru"; empty for "UNKNOWN" or "SHORT".
QString FirstTextcatCode(const char* answer) {
  const QString text = QString::fromUtf8(answer);
  if (!text.startsWith(u'[')) return QString();
  // The text after '[' is cut at the first ']', then at the first '-'. So the first bracket's
  // language is kept and its encoding part is dropped.
  return text.mid(1).section(u']', 0, 0).section(u'-', 0, 0);
}

const TLanguage* LanguageOfCode(const TLangDetect& detector, const QString& code) {
  // The code is looked up in the first code column, and in the fourth when that fails.
  const TLanguage* language = detector.FindLang(1, code);
  return language ? language : detector.FindLang(4, code);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const TOptions options = ParseOptions(app.arguments());
  // The books are parsed before the timer starts, so the load time below covers only the models.
  const std::vector<TText> texts = CorpusTexts(options.corpus);
  if (texts.empty()) {
    std::fprintf(stderr, "no corpus book with %lld characters of body text in %s\n", qlonglong(kTextSize),
                 qPrintable(options.corpus));
    return 1;
  }

  // This covers constructing the detector as well as reading the language table and every
  // fingerprint file.
  QElapsedTimer timer;
  timer.start();
  TLangDetect detector;
  QString error;
  const QString lmDir = options.program + QStringLiteral("LM/");
  if (!detector.LoadLangList(lmDir + QStringLiteral("LangTable.txt"), &error) ||
      !detector.LoadFingerPrints(lmDir, QStringLiteral("*.lm"), &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  const double ownLoadMs = double(timer.nsecsElapsed()) / 1e6;

  timer.restart();
  using THandle = std::unique_ptr<void, decltype(&textcat_Done)>;
  // The handle is freed by textcat_Done on every return path. A null handle means the
  // configuration could not be loaded.
  const THandle textcat(
      special_textcat_Init(QFile::encodeName(options.textcat + QStringLiteral("fpdb.conf")).constData(),
                           QFile::encodeName(options.textcat).constData()),
      &textcat_Done);
  const double textcatLoadMs = double(timer.nsecsElapsed()) / 1e6;
  if (!textcat) {
    std::fprintf(stderr, "libexttextcat cannot load %sfpdb.conf\n", qPrintable(options.textcat));
    return 1;
  }

  // This pass is untimed. It prints one line per book and counts the books where both sides
  // resolve to the same language entry. When TLangDetect finds no language, its English name
  // output is printed instead.
  int same = 0;
  for (const TText& text : texts) {
    QString nameEn;
    QString encoding;
    const TLanguage* own = detector.DetectLanguage(text.Text, nameEn, encoding);
    const QString theirs =
        FirstTextcatCode(textcat_Classify(textcat.get(), text.Utf8.constData(), size_t(text.Utf8.size())));
    const TLanguage* theirLanguage = LanguageOfCode(detector, theirs);
    if (own == theirLanguage) ++same;
    std::printf("  %-45s Shelvix %-12s libexttextcat %s\n", qPrintable(text.Book),
                qPrintable(own ? own->Name[0] : nameEn), qPrintable(theirs.isEmpty() ? QStringLiteral("-") : theirs));
  }

  // The results are thrown away, and only the time counts. All rounds of TLangDetect run before
  // any round of libexttextcat.
  const double ownUs = MicrosecondsPerText(texts, options.rounds, [&](const TText& text) {
    QString nameEn;
    QString encoding;
    detector.DetectLanguage(text.Text, nameEn, encoding);
  });
  const double textcatUs = MicrosecondsPerText(texts, options.rounds, [&](const TText& text) {
    textcat_Classify(textcat.get(), text.Utf8.constData(), size_t(text.Utf8.size()));
  });

  std::printf("texts: %zu of %lld characters, %d rounds, %lld fingerprints here, libexttextcat %s\n", texts.size(),
              qlonglong(kTextSize), options.rounds, qlonglong(detector.FingerPrintCount()), textcat_Version());
  std::printf("same language: %d of %zu\n", same, texts.size());
  std::printf("load: Shelvix %.1f ms, libexttextcat %.1f ms\n", ownLoadMs, textcatLoadMs);
  std::printf("per text (median of rounds): Shelvix %.1f us, libexttextcat %.1f us\n", ownUs, textcatUs);
  std::printf("ratio libexttextcat / Shelvix: %.2f (above 1: Shelvix is faster)\n", textcatUs / ownUs);
  return 0;
}
