// shelvix-lmgen LANGTABLE SOURCEDIR OUTDIR
//
// Writes the program's language fingerprints "<english name>-<encoding>.lm" into
// OUTDIR from the n-gram tables of libexttextcat-data in SOURCEDIR ("xx.lm" or
// "xx-Script.lm", UTF-8, one n-gram per line, most frequent first, some with a TAB
// and a count behind it).
//
// Each source file belongs to the language of LANGTABLE whose ISO 639-1 code, or
// else ISO 639-3 or ISO 639-2/T code, main or alternative, is the part of the file
// name before the first "-". A language's first file (one without a script or
// region part comes first, then name order) becomes "<name>-utf8.lm", any further
// one "<name>-utf8_<part>.lm" with the lower-cased script, region or code part.
//
// The detector counts n-grams of 1 to 4 code units of lower-cased words, so the
// tables are brought into that form: n-grams longer than 4 code units, n-grams
// holding a white-space, punctuation or digit character other than the word mark
// "_", and n-grams made only of word marks are dropped; the rest are lower-cased,
// and an n-gram that lower-casing makes equal to an earlier one is dropped too; the
// rest keep their order. The bare word mark, which every text ranks first and which
// carries no sign of a language, is left out; the comment in line 1 takes its rank,
// so the first n-gram is ranked 2, as the first letter n-gram of a text usually is.
// A text in a script that has no fingerprint thus shares nothing with any of them.
//
// Output files carry a UTF-8 byte-order mark. Earlier "*.lm" files of OUTDIR are
// removed first, so the folder holds exactly the fingerprints of this run.

#include "text/CharClasses.h"
#include "text/LangDetect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace shelvix;

namespace {

struct TSourceFile {
  QString FileName;  // "sr-Latn.lm"
  QString Code;      // "sr"
  QString Part;      // "Latn", empty when none
};

class TGeneratorError {
 public:
  explicit TGeneratorError(QString message) : Message(std::move(message)) {}
  QString Message;
};

bool IsUsableNGram(const QString& nGram) {
  if (nGram.isEmpty() || nGram.size() > NGramMaxLength) return false;
  bool hasLetter = false;
  for (QChar c : nGram) {
    if (c == NGramWordMark) continue;
    if (IsSpaceChar(c) || IsPunctuationChar(c) || IsDigitChar(c)) return false;
    hasLetter = true;
  }
  return hasLetter;
}

// The usable n-grams of one source table, lower-cased, in their order; an n-gram
// that lower-casing makes equal to an earlier one is dropped.
QStringList ReadSourceTable(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw TGeneratorError(QStringLiteral("cannot read ") + fileName + QStringLiteral(": ") + file.errorString());
  QStringList nGrams;
  QSet<QString> seen;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  QString line;
  while (in.readLineInto(&line)) {
    const QString nGram = line.section(u'\t', 0, 0).toLower();
    if (IsUsableNGram(nGram) && !seen.contains(nGram)) {
      seen.insert(nGram);
      nGrams.append(nGram);
    }
  }
  return nGrams;
}

void WriteFingerPrint(const QString& fileName, const QString& header, const QStringList& nGrams) {
  QByteArray data("\xEF\xBB\xBF");
  data += "# " + header.toUtf8() + '\n';
  for (const QString& nGram : nGrams) data += nGram.toUtf8() + '\n';
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
    throw TGeneratorError(QStringLiteral("cannot write ") + fileName + QStringLiteral(": ") + file.errorString());
}

const TLanguage& LanguageOfCode(const TLangDetect& table, const QString& code, const QString& fileName) {
  for (int standard : {1, 4, 2}) {
    if (const TLanguage* language = table.FindLang(standard, code)) return *language;
  }
  throw TGeneratorError(QStringLiteral("no language in the language table has the code \"") + code +
                        QStringLiteral("\" of ") + fileName);
}

std::vector<TSourceFile> ListSourceFiles(const QString& sourceDir) {
  const QStringList names = QDir(sourceDir).entryList({QStringLiteral("*.lm")}, QDir::Files, QDir::Name);
  if (names.isEmpty())
    throw TGeneratorError(QStringLiteral("no language tables (*.lm) in ") + sourceDir +
                          QStringLiteral(": install libexttextcat-data"));
  std::vector<TSourceFile> files;
  for (const QString& name : names) {
    const QString stem = name.section(u'.', 0, 0);
    files.push_back({name, stem.section(u'-', 0, 0), stem.section(u'-', 1)});
  }
  // A language's plain table before its script or region variants.
  std::stable_sort(files.begin(), files.end(),
                   [](const TSourceFile& a, const TSourceFile& b) { return a.Part.isEmpty() && !b.Part.isEmpty(); });
  return files;
}

void RemoveOldFingerPrints(const QString& outputDir) {
  QDir dir(outputDir);
  for (const QString& name : dir.entryList({QStringLiteral("*.lm")}, QDir::Files)) {
    if (!dir.remove(name)) throw TGeneratorError(QStringLiteral("cannot remove ") + dir.filePath(name));
  }
}

int Generate(const QString& tableFile, const QString& sourceDir, const QString& outputDir) {
  TLangDetect table;
  QString error;
  if (!table.LoadLangList(tableFile, &error)) throw TGeneratorError(error);
  const std::vector<TSourceFile> sources = ListSourceFiles(sourceDir);
  if (!QDir().mkpath(outputDir)) throw TGeneratorError(QStringLiteral("cannot create ") + outputDir);
  RemoveOldFingerPrints(outputDir);

  QMap<QString, QString> written;  // output name -> source name
  QHash<int, int> filesOfLanguage;
  for (const TSourceFile& source : sources) {
    const TLanguage& language = LanguageOfCode(table, source.Code, source.FileName);
    const int index = filesOfLanguage[language.InnerId]++;
    const QString variant = source.Part.isEmpty() ? source.Code : source.Part;
    const QString encoding = index == 0 ? QStringLiteral("utf8") : QStringLiteral("utf8_") + variant.toLower();
    const QString name = language.NameEn.toLower() + u'-' + encoding + QStringLiteral(".lm");
    if (language.NameEn.contains(u'-') || language.NameEn.contains(u'.') || written.contains(name))
      throw TGeneratorError(QStringLiteral("cannot name the fingerprint of ") + source.FileName +
                            QStringLiteral(" as ") + name);
    const QStringList nGrams = ReadSourceTable(QDir(sourceDir).filePath(source.FileName));
    if (nGrams.isEmpty()) throw TGeneratorError(source.FileName + QStringLiteral(" holds no usable n-gram"));
    WriteFingerPrint(QDir(outputDir).filePath(name),
                     language.NameEn + QStringLiteral(", from libexttextcat-data ") + source.FileName, nGrams);
    written.insert(name, source.FileName);
  }
  std::printf("shelvix-lmgen: %d language fingerprints written to %s\n", int(written.size()),
              qPrintable(QDir::toNativeSeparators(outputDir)));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() != 4) {
    std::fprintf(stderr, "usage: shelvix-lmgen LANGTABLE SOURCEDIR OUTDIR\n");
    return 2;
  }
  try {
    return Generate(arguments[1], arguments[2], arguments[3]);
  } catch (const TGeneratorError& e) {
    std::fprintf(stderr, "shelvix-lmgen: %s\n", qPrintable(e.Message));
    return 1;
  }
}
