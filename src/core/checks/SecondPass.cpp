// The second analysis pass over a loaded book: authors, series, title, ISBN and genres
// compared with the reference data and with plausibility rules, then the Cyrillic
// correspondence of authors, title and language. Steps of their own live in
// AuthorChecks.cpp, SeriesChecks.cpp and GenreChecks.cpp.

#include "checks/AnalysisPasses.h"
#include "checks/SecondPassSteps.h"

#include "base/RunLog.h"
#include "base/Settings.h"
#include "db/DatabaseError.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "refdb/LookupLists.h"
#include "text/CharClasses.h"
#include "text/Util.h"

#include <QFileInfo>

namespace shelvix {

// Each call builds a fresh TSecondPass whose ok_ and noAllFind_ start at true and false, so
// nothing found in one book carries into the next.
bool SecondPass(const TCheckContext& context, TCheckResult& result, bool& NoAllFind) {
  return TSecondPass(context, result).Run(NoAllFind);
}

// lang_ is copied once from the book's language here, so a language changed by a later step does
// not reach SpellCheck or the series lookup of this pass.
TSecondPass::TSecondPass(const TCheckContext& context, TCheckResult& result)
    : c_(context),
      r_(result),
      ed_(context.Editor),
      book_(context.Editor.fb2Data),
      lang_(book_.Language.NewValue()),
      shortName_(QFileInfo(context.FileName).fileName()) {}

bool TSecondPass::Run(bool& NoAllFind) {
  const TMySettings& s = c_.Settings;
  ed_.AuthorIndex = -1;
  ed_.CurLogLevel = c_.Level;
  try {
    // LookupSeries runs before CheckSeriesNames because the codes it sets (found, replaced) make
    // SeriesNameTest skip those names. The ISBN step is skipped for an empty ISBN, so an absent
    // ISBN is never reported.
    if (s.DoCheckName) CheckAuthors();
    if (s.DoCheckSeries) LookupSeries();
    CheckTitle();
    if (s.DoCheckSeries) CheckSeriesNames();
    if (s.DoCheckISBN && !book_.ISBN.NewValue().isEmpty()) CheckISBN();
    if (s.DoCheckGenres) CheckGenres();
    if (s.DoCorrCyrAuthor_NS || s.DoCorrCyrLang_ANS) CheckCyrillicCorrespondence();
  } catch (const std::exception& e) {
    // Only a TDatabaseError that reports a lost connection stops the run; any other exception,
    // including other database errors, takes the else branch.
    if (const auto* db = dynamic_cast<const TDatabaseError*>(&e); db && db->ConnectionLost()) {
      // No book can be checked any more: the run stops at this one, which stays untouched.
      r_.ReferenceLost = db->EngineText();
      noAllFind_ = true;
      // ok_ is cleared directly rather than through NotOk, so Suspicious is not called and
      // BookState is not set to Suspicious.
      ok_ = false;
    } else {
      // The reference data failed under the book: it is asked about (or set aside) rather
      // than passed unchecked.
      c_.Log.WriteLogStr(
          LogIndent(c_.Level) + shortName_ + QStringLiteral(": ошибка справочника: ") + QString::fromUtf8(e.what()), 2);
      noAllFind_ = true;
      NotOk();
    }
  }
  if (ed_.AuthorIndex < 0) ed_.AuthorIndex = 0;
  NoAllFind = noAllFind_;
  return ok_;
}

// Lines go to the log with kind 1; the reference-failure line in Run uses kind 2.
void TSecondPass::Log(const QString& text, bool always) const {
  if (c_.Level < 0 && !always) return;
  c_.Log.WriteLogStr(LogIndent(c_.Level) + shortName_ + QStringLiteral(": ") + text, 1);
}

void TSecondPass::LogBehindName(const QString& text) const {
  if (c_.Level < 0) return;
  c_.Log.WriteLogStr(LogIndent(c_.Level) + shortName_ + text, 1);
}

void TSecondPass::NotOk(bool suspicious) {
  ok_ = false;
  if (suspicious) Suspicious();
}

// In any other BadNameMode a doubtful book keeps the fate it already has in the result.
void TSecondPass::Suspicious() {
  if (ed_.BadNameMode == TBadNameMode::MoveToSuspicious) r_.BookState = TBookFate::Suspicious;
}

void TSecondPass::NoteAuthorIndex(int index) {
  if (ed_.AuthorIndex < 0) ed_.AuthorIndex = index;
}

// A reference object that exists but is not connected counts as no reference, and the steps that
// need it skip their lookups.
bool TSecondPass::Reference() const { return c_.Reference && c_.Reference->Connected(); }

bool TSecondPass::SpellCheck(const QString& text, int mode, QString& answer, bool& worked) const {
  worked = false;
  // Without a reference the text passes, and worked stays false.
  if (!c_.Reference) return true;
  return c_.Reference->SpellCheck(text, lang_, mode, answer, worked);
}

// ---- Title --------------------------------------------------------------------------

void TSecondPass::CheckTitle() {
  const TMySettings& s = c_.Settings;
  TFB2TagData& title = book_.BookTitle;
  const QString text = title.NewValue();
  // An empty title is reported even when its code is cecSkipped, and the checks below still run on
  // it.
  if (text.trimmed().isEmpty()) {
    noAllFind_ = true;
    NotOk();
    Log(QStringLiteral("Пустое название книги"));
  }
  if (s.DoCheckLatCyr && title.CheckErrorCode() != cecSkipped && HasMixedAlphabetWord(text)) {
    noAllFind_ = true;
    NotOk();
    // When the spell check below also fails, its code cecUnexpectedCase replaces this one.
    title.SetCheckErrorCode(cecMixedAlphabetWord);
    Log(QStringLiteral("В названии книги есть слово с латиницей и кириллицей: ") + MarkCyrillicRuns(text));
  }
  if (s.SpellCheckCaseMode != 0 && title.CheckErrorCode() != cecSkipped) {
    QString answer;
    bool worked = false;
    if (!SpellCheck(text, s.SpellCheckCaseMode, answer, worked)) {
      noAllFind_ = true;
      NotOk();
      title.SetCheckErrorCode(cecUnexpectedCase);
      // When the check did not work, the reference's answer text is logged in place of the case
      // message.
      Log(worked ? QStringLiteral("Подозрительный регистр в названии: ") + text : answer);
    }
  }
}

// ---- ISBN ---------------------------------------------------------------------------

QString NormalizeIsbnDashes(const QString& isbn) {
  QString result = isbn;
  for (QChar& c : result)
    if (IsDashChar(c)) c = u'-';
  // One replace pass can leave a new " -" behind, so it repeats: "978  - 5" becomes "978 - 5",
  // then "978 -5", then "978-5".
  while (result.contains(QLatin1String(" -")) || result.contains(QLatin1String("- "))) {
    result.replace(QLatin1String(" -"), QLatin1String("-"));
    result.replace(QLatin1String("- "), QLatin1String("-"));
  }
  return result;
}

QString IsbnWithLatinX(const QString& isbn) {
  QString result = isbn;
  for (QChar& c : result)
    if (c == QChar(0x0425) || c == QChar(0x0445) || c == u'x') c = u'X';
  return result;
}

void TSecondPass::CheckISBN() {
  TFB2TagData& isbn = book_.ISBN;
  const TLookupLists& lists = c_.Lists;
  const QString dashed = NormalizeIsbnDashes(isbn.NewValue());
  // The dash normalisation is stored without a log line of its own.
  if (dashed != isbn.NewValue()) isbn.SetNewValue(dashed);
  const QString withX = IsbnWithLatinX(dashed);
  // The X spelling is taken only when it turns an invalid ISBN into a valid one; otherwise the
  // Cyrillic or lower-case letter stays.
  if (withX != dashed && !lists.ValidISBN(dashed) && lists.ValidISBN(withX)) {
    isbn.SetNewValue(withX);
    LogBehindName(QStringLiteral(": Замена х в ISBN"));
  }
  // A tag whose code is cecAuthorFound is not validated and never reported here.
  if (isbn.CheckErrorCode() != cecAuthorFound && !lists.ValidISBN(isbn.NewValue())) {
    noAllFind_ = true;
    NotOk();
    Log(QStringLiteral("Неправильный ISBN"));
  }
}

// ---- Cyrillic correspondence ----------------------------------------------------------

void TSecondPass::CheckCyrillicCorrespondence() {
  // A count of zero means no mismatch, and the book is left as it is.
  if (ed_.FillCyrMismatch() == 0) return;
  noAllFind_ = true;
  NotOk();
  // Only warnings in the range dwcAuthorTitleCyrillic to dwcLangTitle that are not skipped are
  // logged; every other warning in the list is left out of the log.
  for (const auto& warning : ed_.WarningList)
    if (warning->State != dwsSkipped && warning->WarinigCode >= dwcAuthorTitleCyrillic &&
        warning->WarinigCode <= dwcLangTitle)
      Log(QStringLiteral("Несоответствие по кириллице : ") + warning->Warning);
}

}  // namespace shelvix
