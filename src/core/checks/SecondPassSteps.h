#pragma once
// The steps of the second analysis pass and what they share: the book, the running
// answer and the log. Only the pass's own sources include this header.

#include "checks/CheckContext.h"
#include "model/FB2FileData.h"

#include <QString>
#include <optional>

namespace shelvix {

class TEditorState;
class TRuleLookup;
struct TAuthorRule;

class TSecondPass {
 public:
  // A book with more authors has only its first ones checked (see CheckAuthors).
  static constexpr std::size_t kMaxCheckedAuthors = 1000;

  TSecondPass(const TCheckContext& context, TCheckResult& result);

  // Runs every step in order; true when the book needs no question.
  bool Run(bool& NoAllFind);

  // The steps, in the order they run.
  void CheckAuthors();
  void LookupSeries();
  void CheckTitle();
  void CheckSeriesNames();
  void CheckISBN();
  void CheckGenres();
  void CheckCyrillicCorrespondence();

 private:
  // Log lines: indent, the file name without folder, ": " and the text; nothing for a
  // negative level unless `always`.
  void Log(const QString& text, bool always = false) const;
  // The text follows the file name directly (it brings its own ": ").
  void LogBehindName(const QString& text) const;
  // A finding that makes the book doubtful; `suspicious`: in the mode that sends
  // doubtful books to their folder, the book becomes suspicious.
  void NotOk(bool suspicious = true);
  void Suspicious();
  void NoteAuthorIndex(int index);

  // Authors.
  void ReplaceAuthorFromRule(std::size_t& index, const TAuthorRule& rule);
  void CheckUnknownAuthor(TFB2AuthorName& author, const TAuthorName& record);
  void MarkDuplicateAuthors(std::size_t count);
  // The name record of a book author as the lookups use it and its key.
  TAuthorName LookupRecord(const TFB2AuthorName& author, QString& key) const;
  // The rule of an author for the book's language, else for every language.
  std::optional<TAuthorRule> FindAuthorRule(const QString& key, bool* withLang = nullptr);

  // Series.
  bool LookupSeriesList(TSeriesList& list, bool bookPass);
  bool LookupOneSeries(TSeriesList& list, std::size_t& index, bool bookPass);
  bool SeriesNameTest(TSeriesList& list);
  struct TCountingSeriesRule;
  std::optional<TCountingSeriesRule> CountingSeriesRule(const QString& key, const QString& lang);

  // Genres.
  bool SettleGenre(TFB2Genre& genre);
  void MergeGenres();

  bool SpellCheck(const QString& text, int mode, QString& answer, bool& worked) const;
  bool Reference() const;

  const TCheckContext& c_;
  TCheckResult& r_;
  TEditorState& ed_;
  TFB2FileData& book_;
  QString lang_;
  QString shortName_;
  bool ok_ = true;
  bool noAllFind_ = false;
  int seriesSeen_ = 0;
  int seriesFound_ = 0;
};

// The ISBN with every dash made "-" and the blanks around dashes removed.
QString NormalizeIsbnDashes(const QString& isbn);
// The ISBN with Cyrillic "Х", "х" and Latin "x" written as Latin "X".
QString IsbnWithLatinX(const QString& isbn);

}  // namespace shelvix
