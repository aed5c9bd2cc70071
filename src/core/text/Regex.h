#pragma once
// Perl-compatible regular expressions (PCRE2, 8-bit code units) over the UTF-8 form of
// texts. Patterns are compiled in UTF mode with Unicode properties, so \w, \d, \s and
// case-insensitive matching know every script. Positions and groups come back in UTF-16
// terms, as QString uses them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct pcre2_real_code_8;

namespace shelvix {

// One successful match.
struct TRegexMatch {
  // Group 0 is the whole match; a group that took no part in the match is a null QString.
  QStringList Groups;
  // Position and length of the whole match in the subject, in UTF-16 code units.
  qsizetype Start = 0;
  qsizetype Length = 0;

  QString Group(int index) const { return index < Groups.size() ? Groups[index] : QString(); }
};

class TRegex {
 public:
  enum TOption : unsigned {
    roNone = 0,
    roCaseless = 1,  // letter case is ignored
  };

  // An empty object: not valid, matches nothing.
  TRegex();
  // Compiles the pattern; IsValid() tells whether that worked.
  explicit TRegex(const QString& pattern, unsigned options = roNone);
  ~TRegex();
  TRegex(TRegex&& other) noexcept;
  TRegex& operator=(TRegex&& other) noexcept;
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  bool IsValid() const { return FCode != nullptr; }
  const QString& Pattern() const { return FPattern; }
  // The compiler's message and the position (UTF-16 units into the pattern) where it
  // stopped; empty and -1 for a valid expression.
  const QString& ErrorMessage() const { return FErrorMessage; }
  qsizetype ErrorOffset() const { return FErrorOffset; }

  // Whether the expression matches somewhere in the subject. An invalid expression, a
  // subject that is not valid UTF-8 and a match that exceeds the engine's limits (a
  // runaway pattern) all answer false.
  bool Matches(const QString& subject) const;
  bool MatchesUtf8(const QByteArray& utf8Subject) const;
  // The first match with its groups; nothing when there is none.
  std::optional<TRegexMatch> Match(const QString& subject) const;

 private:
  struct TCodeDeleter {
    void operator()(pcre2_real_code_8* code) const;
  };
  // Runs the matcher; fills match when given. Returns whether a match was found.
  bool Run(const QByteArray& utf8Subject, TRegexMatch* match) const;

  QString FPattern;
  std::unique_ptr<pcre2_real_code_8, TCodeDeleter> FCode;
  QString FErrorMessage;
  qsizetype FErrorOffset = -1;
};

}  // namespace shelvix
