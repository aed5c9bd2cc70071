// Language agreement: how often a book that declares its true language is called
// wrong by detection, and what an empty language is filled with, before and after
// the declared language may be any of the near-best candidates or a close relative
// near enough.
//
//   bench_langagree [--program DIR] [--corpus DIR] [--texts DIR] [--verbose]
//
// Texts: the corpus books with one content language (their body text, as the
// description checks take it), and with --texts every "*.txt" file of a folder whose
// name begins with a language code ("fr.txt", "zh-Hant__cmn.txt": the part before
// "__" or "-" or "." is looked up as an ISO 639-1 code, else ISO 639-3; the part after
// "__" is tried as ISO 639-3). Only languages with a fingerprint count; one text per
// language from the folder, a name without "-" in its code first. Each text is tried as the checks give it (the 2,048
// characters behind the first 4,096) and cut short to its first 400, 200, 100, 50, 30
// and 20 characters.
//
// For each set and size it prints: texts; books flagged "language differs" before
// (the best fingerprint is not the declared language) and after (the declared
// language does not agree, being neither a candidate nor a close relative near enough,
// and the text is decided); texts the detector cannot
// decide; wrong declarations accepted before and after (every other language with a
// fingerprint declared for the text); and for an empty language the right and wrong
// fills before and after, and the texts left empty after.

#include "text/CharClasses.h"
#include "text/LangDetect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace shelvix;

namespace {

constexpr qsizetype kSampleSize = 2048;
constexpr qsizetype kSkippedStart = 4096;
const QList<qsizetype> kShortSizes = {400, 200, 100, 50, 30, 20};

struct TOptions {
  QString program = QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/');
  QString corpus = QStringLiteral(SHELVIX_CORPUS_DIR) + QStringLiteral("/");
  QString texts;
  bool verbose = false;
};

TOptions ParseOptions(const QStringList& args) {
  TOptions o;
  const auto dirOf = [](const QString& arg) { return QDir(arg).absolutePath() + QLatin1Char('/'); };
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--verbose")) o.verbose = true;
    else if (i + 1 < args.size() && args[i] == QLatin1String("--program")) o.program = dirOf(args[++i]);
    else if (i + 1 < args.size() && args[i] == QLatin1String("--corpus")) o.corpus = dirOf(args[++i]);
    else if (i + 1 < args.size() && args[i] == QLatin1String("--texts")) o.texts = dirOf(args[++i]);
  }
  return o;
}

// A text value as the checks clean it: digits dropped, every run of punctuation and
// white space one blank.
void AppendCleaned(QString& text, QStringView value) {
  for (QChar c : value) {
    if (IsDigitChar(c)) continue;
    if (!IsSpaceChar(c) && !IsPunctuationChar(c)) text.append(c);
    else if (!text.isEmpty() && !text.endsWith(u' ')) text.append(u' ');
  }
  if (!text.isEmpty() && !text.endsWith(u' ')) text.append(u' ');
}

void AppendBodyText(const xmlNode* node, QString& text) {
  for (; node && text.size() < kSampleSize + kSkippedStart; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      if (xmlStrEqual(node->name, BAD_CAST "code") == 0) AppendBodyText(node->children, text);
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      AppendCleaned(text, QString::fromUtf8(reinterpret_cast<const char*>(node->content)));
    }
  }
}

// The cleaned body text of a book, up to the size the checks gather.
QString BookText(const QString& fileName) {
  using TDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
  const TDocument document(xmlReadFile(QFile::encodeName(fileName).constData(), nullptr,
                                       XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                           &xmlFreeDoc);
  QString text;
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  for (const xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST "body"))
      AppendBodyText(child->children, text);
  }
  return text.trimmed();
}

// The code a book carries for the language: its first code of the four standards.
QString BookCode(const TLanguage& language) {
  for (const QString& code : language.Name) {
    if (!code.isEmpty()) return code;
  }
  return QString();
}

struct TText {
  QString Name;
  const TLanguage* Language = nullptr;
  QString Text;  // cleaned, not yet cut
};

std::vector<TText> CorpusTexts(const TLangDetect& detector, const QString& corpus) {
  QFile manifest(corpus + QStringLiteral("manifest.json"));
  if (!manifest.open(QIODevice::ReadOnly)) return {};
  static const QRegularExpression oneLanguage(QStringLiteral("^[a-z]{2}$"));
  std::vector<TText> texts;
  for (const QJsonValue& entry : QJsonDocument::fromJson(manifest.readAll()).array()) {
    const QJsonObject book = entry.toObject();
    const QString code = book.value(QLatin1String("content_language")).toString();
    if (!oneLanguage.match(code).hasMatch() || book.value(QLatin1String("zipped")).toBool()) continue;
    const TLanguage* language = detector.FindLang(1, code);
    if (!language || !detector.FindInFigerPrints(1, code)) continue;
    const QString file = book.value(QLatin1String("file")).toString();
    const QString text = BookText(corpus + QStringLiteral("books/") + file);
    if (!text.isEmpty()) texts.push_back({file, language, text});
  }
  return texts;
}

std::vector<TText> FolderTexts(const TLangDetect& detector, const QString& dir) {
  std::vector<TText> texts;
  QSet<const TLanguage*> seen;
  // A plain code ("sr.txt") before the script and region variants ("sr-Latn.txt").
  QStringList names = QDir(dir).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
  std::stable_partition(names.begin(), names.end(),
                        [](const QString& name) { return !name.section(QStringLiteral("__"), 0, 0).contains(u'-'); });
  for (const QString& name : std::as_const(names)) {
    const QString stem = name.section(u'.', 0, 0);
    const QString code = stem.section(QStringLiteral("__"), 0, 0).section(u'-', 0, 0);
    const QString code3 = stem.section(QStringLiteral("__"), 1, 1);
    const TLanguage* language = detector.FindLang(code.size() == 2 ? 1 : 4, code);
    if (!language && !code3.isEmpty()) language = detector.FindLang(4, code3);
    if (!language || seen.contains(language) || !detector.FindInFigerPrints(4, language->Name[3])) continue;
    QFile file(dir + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    QString text;
    AppendCleaned(text, QString::fromUtf8(file.readAll()));
    seen.insert(language);
    texts.push_back({name, language, text.trimmed()});
  }
  return texts;
}

struct TFigures {
  int Texts = 0;
  int FlaggedBefore = 0;
  int FlaggedAfter = 0;
  int Undecided = 0;
  int WrongAcceptedBefore = 0;
  int WrongAcceptedAfter = 0;
  int FillRightBefore = 0;
  int FillWrongBefore = 0;
  int FillRightAfter = 0;
  int FillWrongAfter = 0;
  int LeftEmptyAfter = 0;
};

// The languages that have a fingerprint: every one is tried as a declaration.
std::vector<const TLanguage*> FingerPrintLanguages(const TLangDetect& detector) {
  std::vector<const TLanguage*> languages;
  for (qsizetype i = 0; i < detector.LanguageCount(); ++i) {
    const TLanguage* language = detector.Languages(i);
    if (detector.FindInFigerPrints(4, language->Name[3]) || detector.FindInFigerPrints(1, language->Name[0]))
      languages.push_back(language);
  }
  return languages;
}

void Measure(TLangDetect& detector, const std::vector<const TLanguage*>& languages, const TText& text,
             const QString& sample, TFigures& figures, bool verbose) {
  QString nameEn;
  QString encoding;
  const TLanguage* best = detector.DetectLanguage(sample.toLower(), nameEn, encoding);
  const TLangVerdict verdict = detector.Verdict();
  ++figures.Texts;
  if (best != text.Language) ++figures.FlaggedBefore;
  const bool undecided = verdict == TLangVerdict::ldvUndecided;
  if (undecided) ++figures.Undecided;
  if (!undecided && !detector.Agrees(*text.Language)) ++figures.FlaggedAfter;
  for (const TLanguage* language : languages) {
    if (language == text.Language) continue;
    if (best == language) ++figures.WrongAcceptedBefore;
    if (undecided || detector.Agrees(*language)) ++figures.WrongAcceptedAfter;
  }
  (best == text.Language ? figures.FillRightBefore : figures.FillWrongBefore) += best ? 1 : 0;
  if (verdict == TLangVerdict::ldvDecided)
    (best == text.Language ? figures.FillRightAfter : figures.FillWrongAfter) += 1;
  else ++figures.LeftEmptyAfter;
  if (verbose) {
    QStringList candidates;
    for (const TLanguage* candidate : detector.Candidates()) candidates.append(BookCode(*candidate));
    std::printf("  %-44s %-4s %5lld  best %-4s %s  candidates %s\n", qPrintable(text.Name),
                qPrintable(BookCode(*text.Language)), qlonglong(sample.size()),
                qPrintable(best ? BookCode(*best) : QStringLiteral("-")),
                verdict == TLangVerdict::ldvDecided ? "decided  " : (undecided ? "undecided" : "unknown  "),
                qPrintable(candidates.join(u' ')));
  }
}

void Report(TLangDetect& detector, const QString& set, const std::vector<TText>& texts, bool verbose) {
  const std::vector<const TLanguage*> languages = FingerPrintLanguages(detector);
  std::printf("%s: %zu texts\n", qPrintable(set), texts.size());
  std::printf("  %-10s %5s %8s %8s %9s %13s %13s %17s %17s %6s\n", "sample", "texts", "flagged", "flagged", "undecided",
              "wrong decl.", "wrong decl.", "empty filled", "empty filled", "left");
  std::printf("  %-10s %5s %8s %8s %9s %13s %13s %17s %17s %6s\n", "", "", "before", "after", "", "ok before",
              "ok after", "right/wrong before", "right/wrong after", "empty");
  QList<qsizetype> sizes{0};
  sizes.append(kShortSizes);
  for (qsizetype size : sizes) {
    TFigures figures;
    for (const TText& text : texts) {
      QString sample = text.Text;
      if (size == 0) {
        if (sample.size() > kSampleSize) sample = sample.left(kSampleSize + kSkippedStart).right(kSampleSize);
      } else {
        if (sample.size() < size) continue;
        sample = sample.left(size);
      }
      Measure(detector, languages, text, sample, figures, verbose);
    }
    const QString name = size == 0 ? QStringLiteral("as checked") : QStringLiteral("first %1").arg(size);
    std::printf("  %-10s %5d %8d %8d %9d %13d %13d %8d/%-8d %8d/%-8d %6d\n", qPrintable(name), figures.Texts,
                figures.FlaggedBefore, figures.FlaggedAfter, figures.Undecided, figures.WrongAcceptedBefore,
                figures.WrongAcceptedAfter, figures.FillRightBefore, figures.FillWrongBefore, figures.FillRightAfter,
                figures.FillWrongAfter, figures.LeftEmptyAfter);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const TOptions options = ParseOptions(app.arguments());
  TLangDetect detector;
  QString error;
  const QString lmDir = options.program + QStringLiteral("LM/");
  if (!detector.LoadLangList(lmDir + QStringLiteral("LangTable.txt"), &error) ||
      !detector.LoadFingerPrints(lmDir, QStringLiteral("*.lm"), &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  Report(detector, QStringLiteral("corpus books"), CorpusTexts(detector, options.corpus), options.verbose);
  if (!options.texts.isEmpty()) Report(detector, options.texts, FolderTexts(detector, options.texts), options.verbose);
  return 0;
}
