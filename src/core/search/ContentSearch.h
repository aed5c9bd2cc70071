#pragma once
// The content search's test of one loaded book: a list of conditions "tag=pattern", each
// a path of element or attribute names below the root element ("\" between levels, an
// empty tag for the whole text of the book) and a PCRE2 pattern matched on the UTF-8
// text. A leading "!" negates a condition. Patterns are compiled once per search, with a
// match limit and a depth limit, so a pattern that backtracks without end gives up on a
// book instead of hanging the program.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct _xmlNode;

namespace shelvix {

class TXmlDocument;

// One condition of the search, compiled.
struct TSearchCondition {
  QString Expression;                             // as stored: tag part, "=", pattern
  bool Negated = false;                           // the tag part began with "!"
  QList<QByteArray> TagPath;                      // element or attribute names; empty for the whole text
  QString Pattern;                                // empty: the tag only has to exist
  std::shared_ptr<struct TCompiledPattern> Code;  // null for an empty pattern
};

// What testing a book found out.
enum class TSearchOutcome {
  Found,        // the book satisfies the conditions
  NotFound,     // it does not
  LimitReached  // a pattern reached the engine's limits on this book: counted as not found
};

class TContentSearch {
 public:
  // Limits given to the matcher for each text a pattern is tried on.
  static constexpr unsigned kMatchLimit = 5'000'000;
  static constexpr unsigned kDepthLimit = 10'000;

  // Compiles the expressions. An expression without "=" is skipped; one whose pattern
  // does not compile makes the search invalid (see Errors).
  TContentSearch(const QStringList& expressions, bool lowerCase, bool orMode);
  ~TContentSearch();
  TContentSearch(const TContentSearch&) = delete;
  TContentSearch& operator=(const TContentSearch&) = delete;

  // True when every expression with "=" compiled.
  bool IsValid() const { return Errors_.isEmpty(); }
  // One Russian text per expression whose pattern does not compile, with the engine's
  // message and the position.
  const QStringList& Errors() const { return Errors_; }
  // The expressions that were skipped because they hold no "=".
  const QStringList& Skipped() const { return Skipped_; }
  const std::vector<TSearchCondition>& Conditions() const { return Conditions_; }

  // Tests the loaded document against all conditions (FindInCurrentXml). With
  // LimitReached, *limitPattern names the pattern that gave up.
  TSearchOutcome FindInCurrentXml(const TXmlDocument& doc, QString* limitPattern = nullptr) const;

  // Whether a valid condition text may be stored: the rule of the dialog's SaveSettings
  // (neither both parts blank nor a tag of "!" alone with a blank pattern).
  static bool IsStoredCondition(const QString& tag, const QString& pattern);
  // Checks one pattern; empty when it compiles, else the engine's message and position.
  static QString CheckPattern(const QString& pattern);

 private:
  enum class TMatch { No, Yes, Limit };
  static TMatch Verdict(int rc);
  TMatch MatchInNode(_xmlNode* node, const QList<QByteArray>& path, qsizetype depth, const TSearchCondition& c) const;
  TMatch MatchText(QByteArray text, const TSearchCondition& c) const;

  std::vector<TSearchCondition> Conditions_;
  QStringList Errors_;
  QStringList Skipped_;
  bool LowerCase_ = true;
  bool OrMode_ = false;
  struct TMatchResources;
  std::unique_ptr<TMatchResources> Res_;
};

}  // namespace shelvix
