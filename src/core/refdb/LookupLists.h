#pragma once
// The small lists beside the program that the checks consult besides the database:
// language replacements, words that stay in lower case after a full stop or a hyphen,
// patterns of valid ISBNs and of meaningless book ids, the lower-case name particles
// and the languages whose titles are written in title case. The file formats are
// described in docs/lookup-lists.md.

#include "text/Regex.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace shelvix {

class TRunLog;

// One line of a list file and its line number (from 1) in that file.
struct TListLine {
  QString Text;
  int LineNo = 0;
};

// A line of a list file that the list cannot use.
struct TListLineProblem {
  QString FileName;
  int LineNo = 0;
  QString Line;
  QString Reason;

  // The run-log text naming the file, the line and what is wrong with it.
  QString LogText() const;
};

// How a list file is read.
enum class TListReading {
  // Lines trimmed of blanks; empty lines and lines beginning with "--" dropped.
  Trimmed,
  // Lines kept exactly as they are.
  Unchanged,
};

// Outcome of loading one list file.
enum class TListLoad {
  Loaded,   // the file's lines replaced the list
  Missing,  // no such file: the list keeps what it held
  Failed,   // the file exists but could not be read: the list keeps what it held
};

// A list of name "=" value lines ("lut_*.txt"): read trimmed, without comment lines,
// then sorted ignoring case. A lookup takes the value of the first line whose name (the
// text before the first "=") equals the key ignoring case.
class TLookupTable {
 public:
  TListLoad Load(const QString& fileName, QString* error = nullptr);
  void Clear();

  QStringList Lines() const;
  qsizetype Count() const { return FLines.size(); }
  const QString& FileName() const { return FFileName; }

  // The value for the key; empty when no line has that name.
  QString Value(const QString& key) const;
  // Whether the key's value, a comma-separated list of language codes, holds lang
  // (codes compared ignoring case and surrounding blanks). False for an empty lang.
  bool ListsLanguage(const QString& key, const QString& lang) const;

  // Lines without "=" or with an empty name; they take part in no lookup.
  QList<TListLineProblem> Problems() const;

 private:
  void BuildIndex();

  QString FFileName;
  QList<TListLine> FLines;
  QHash<QString, qsizetype> FIndex;  // case-folded name -> first line with it
};

// A list of regular expressions, one per line. Every line is compiled once when the file
// is read; a line that does not compile matches nothing and is reported by Problems().
// Empty lines, and in an unchanged list lines of blanks only, match nothing either.
class TPatternList {
 public:
  explicit TPatternList(TListReading reading) : FReading(reading) {}

  TListLoad Load(const QString& fileName, QString* error = nullptr);
  // Replaces the list by these lines (numbered from 1), as a file with them would.
  void SetLines(const QStringList& lines, const QString& sourceName);
  void Clear();

  QStringList Lines() const;
  qsizetype Count() const { return static_cast<qsizetype>(FPatterns.size()); }
  const QString& FileName() const { return FFileName; }

  // Whether some usable line, in list order, matches somewhere in the subject.
  bool AnyMatches(const QString& subject) const;

  QList<TListLineProblem> Problems() const;

 private:
  struct TPattern {
    TListLine Line;
    TRegex Regex;
    bool Blank = false;  // an empty line (or blanks only): never used
  };
  void Assign(const QList<TListLine>& lines);

  TListReading FReading;
  QString FFileName;
  std::vector<TPattern> FPatterns;
};

// The lookup lists of the data module.
class TLookupLists {
 public:
  static inline const QString LUTLangFileName = QStringLiteral("lut_lang.txt");
  static inline const QString LUTDottedWordFileName = QStringLiteral("lut_dottedword.txt");
  static inline const QString LUTHyphenWordFileName = QStringLiteral("lut_hyphenword.txt");
  static inline const QString ValidISBNFileName = QStringLiteral("validisbn.txt");
  static inline const QString NonValidIdFileName = QStringLiteral("invalidid.txt");

  // Lower-case language code (or wrong name) -> the code that replaces it.
  TLookupTable LUTLang;
  // Lower-case word -> languages in which it stays in lower case after a full stop.
  TLookupTable LUTDottedWord;
  // Lower-case word -> languages in which it stays in lower case after a hyphen.
  TLookupTable LUTHyphenWord;
  TPatternList ValidISBNList{TListReading::Trimmed};
  TPatternList NonValidIdList{TListReading::Unchanged};

  // One list from its file; curDir is the program folder and ends with "/". A missing
  // or unreadable file leaves the list as it was (error tells why it was unreadable).
  static TListLoad LoadLUT(const QString& fn, TLookupTable& sList, QString* error = nullptr);
  TListLoad LoadLUTLang(const QString& curDir, QString* error = nullptr);
  TListLoad LoadLUTDottedWord(const QString& curDir, QString* error = nullptr);
  TListLoad LoadLUTHyphenWord(const QString& curDir, QString* error = nullptr);
  TListLoad LoadValidISBNList(const QString& curDir, QString* error = nullptr);
  TListLoad LoadNonValidIdList(const QString& curDir, QString* error = nullptr);

  // The run start: all five lists from the program folder, then every file that could
  // not be read and every unusable line of the lists now in force is written to the
  // log as an error line, each once.
  void LoadForRun(const QString& curDir, TRunLog& log);
  // Every unusable line of the five lists.
  QList<TListLineProblem> Problems() const;

  // Some line of ValidISBNList matches somewhere in the ISBN; false for an empty list.
  bool ValidISBN(const QString& aISBN) const;
  // False for an empty id, with doId2013 for a time stamp id of the years 2000 to 2013
  // ("Mon Jan 01 12:34:56 2013"), and for an id that a line of NonValidIdList matches.
  bool ValidId(const QString& aid, bool doId2013) const;
  // The same with the setting DoId2013.
  bool ValidId(const QString& aid) const;

  // Whether the word stays in lower case after a full stop / after a hyphen in lang.
  bool InLUTDottedWord(const QString& word, const QString& lang) const;
  bool InLUTHyphenWord(const QString& word, const QString& lang) const;

  // One of the 23 name particles written in lower case inside a name (DE, VAN, ФОН,
  // ...), compared exactly: callers pass the word upper-cased.
  static bool IsPartNameForLowCase(const QString& aWord);
  // Whether lang is one of the comma-separated languages (ignoring case and blanks);
  // false for an empty lang.
  static bool IsTitleCapsMode(const QString& lang, const QString& capsModeLangs);
  // The same with the setting SpellCheckCapsModeLangs.
  static bool IsTitleCapsMode(const QString& lang);
};

// Whether a trimmed id is a C library time stamp ("Www Mmm dd hh:mm:ss yyyy") of the
// years 2000 to 2013, the ids that some converters wrote into whole collections.
bool IsTimeStampId2000to2013(const QString& trimmedId);

}  // namespace shelvix
