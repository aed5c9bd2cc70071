// The first analysis pass over a loaded book: document authors, document date,
// identifier, value corrections, pictures and language.

#include "checks/AnalysisPasses.h"

#include "base/FileOps.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "checks/BodyText.h"
#include "checks/PictureChecks.h"
#include "checks/ValueRules.h"
#include "editor/EditorState.h"
#include "model/BookIdentifiers.h"
#include "model/CheckCodes.h"
#include "refdb/LookupLists.h"
#include "text/CharClasses.h"
#include "text/Util.h"

namespace shelvix {

namespace {

// A picture problem: when doubtful books go to the folder for suspicious books the book
// becomes suspicious, otherwise PicturesOK is cleared so that the pipeline asks.
void PictureProblem(TCheckResult& result, TBadNameMode badNameMode) {
  if (badNameMode == TBadNameMode::MoveToSuspicious) result.BookState = TBookFate::Suspicious;
  else result.PicturesOK = false;
}

// The rule log of a book, noting changes of the document in the result.
TRuleLog RuleLog(const TCheckContext& context, TCheckResult& result) {
  // The log keeps a pointer to result.FileChanged, so the result must outlive every copy of the
  // returned log; each rule that changes a value marks the book for writing back through it.
  return TRuleLog{context.Log, context.FileName, context.Level, &result.FileChanged};
}

// The code a book writes for a language: the two-letter one, else the first code the
// language has in the other standards.
QString BookCodeOf(const TLanguage& language) {
  // Codes are tried in the order of language.Name; a language whose codes are all empty gives an
  // empty string.
  for (const QString& code : language.Name)
    if (!code.isEmpty()) return code;
  return QString();
}

// The language a book's code names and whether it has a fingerprint. Books carry ISO
// 639-1 codes, and an ISO 639-2 or 639-3 code for a language without one ("ast"), so the
// standards are tried in that order.
const TLanguage* DeclaredLanguage(const TLangDetect& detector, const QString& code, bool& hasFingerPrint) {
  // Standards run from 1 up to LangStandardCount, and the first that knows the code wins; the
  // fingerprint is looked up only in that standard. An empty code returns null without any lookup,
  // which leaves hasFingerPrint false.
  hasFingerPrint = false;
  if (code.isEmpty()) return nullptr;
  for (int standard = 1; standard <= LangStandardCount; ++standard) {
    if (const TLanguage* language = detector.FindLang(standard, code)) {
      hasFingerPrint = detector.FindInFigerPrints(standard, code);
      return language;
    }
  }
  return nullptr;
}

// Walks depth first, each series before its sub-series, so f sees every level of the nesting.
template <typename F>
void ForEachSeries(TSeriesList& list, const F& f) {
  for (auto& series : list) {
    f(*series);
    ForEachSeries(series->SubSeries, f);
  }
}

}  // namespace

// The steps share one result and run in this order, so a later step's book state replaces an
// earlier one: Suspicious from the identifier step becomes OtherLanguage when step 13 rejects the
// language.
TCheckResult FirstPass(const TCheckContext& context) {
  TCheckResult result;
  CheckDocAuthors(context, result);
  CheckDocDate(context, result);
  CheckIdentifier(context, result);
  CorrectTitleAndAuthors(context, result);
  CorrectSeries(context, result);
  CheckPictures(context, result);
  CheckLanguage(context, result);
  return result;
}

void CheckDocAuthors(const TCheckContext& context, TCheckResult& result) {
  const TMySettings& s = context.Settings;
  if (!s.DoReplEmptyDocAuthor) return;
  TFB2FileData& data = context.Editor.fb2Data;
  const TRuleLog rl = RuleLog(context, result);
  // A blank setting falls back to kDefaultNickname, both for the nickname added here and for the
  // author that replaces an empty list.
  const QString nick = s.DANickname.trimmed().isEmpty() ? kDefaultNickname : s.DANickname.trimmed();
  // Walks backwards so that deleting author i does not shift the authors still to be visited. The
  // signed cast makes an empty list start at -1 and skip the loop.
  for (qsizetype i = static_cast<qsizetype>(data.DocAuthors.size()) - 1; i >= 0; --i) {
    TFB2AuthorName& author = *data.DocAuthors[i];
    // A nameless author is removed without a log line; only DocAuthorModified records it.
    if (author.GetNameStrFull(false).isEmpty()) {
      data.DeleteAuthor(data.DocAuthors, i);
      data.DocAuthorModified = true;
    } else if (s.DoEmptyDocAuthorHPEMail && author.GetNameStrWithNick(false).isEmpty()) {
      author.Nickname.SetNewValue(nick);
      rl.Write(QStringLiteral("пустому автору документа добавлен nickname ") + author.GetNameStrFull(false));
    }
  }
  // Reached also when every author was deleted above, so the document always ends with at least
  // one author.
  if (data.DocAuthors.empty()) {
    data.AddDocAuthor(QString(), QString(), QString(), nick, QString(), QString(), QString());
    data.DocAuthorModified = true;
    rl.Write(QStringLiteral("пустой автор документа заменен на ") + nick);
  }
}

void CheckDocDate(const TCheckContext& context, TCheckResult& result) {
  if (!context.Settings.DoCheckDocDate) return;
  TFB2FileData& data = context.Editor.fb2Data;
  CheckDate(data.DocumentDate, RuleLog(context, result),
            {QStringLiteral("Дата документа"), true, context.FileAge, data.ProgramUsed.NewValue()});
}

void CheckIdentifier(const TCheckContext& context, TCheckResult& result) {
  const TMySettings& s = context.Settings;
  const TLookupLists& lists = context.Lists;
  const TRuleLog rl = RuleLog(context, result);
  const QString oldId = GetFB2Id(context.Document);
  // DoEmptyNoValid takes precedence: with it on, an invalid identifier is replaced and the book
  // never becomes suspicious for it, whatever DoValidation says.
  if (s.DoEmptyNoValid) {
    if (!lists.ValidId(oldId)) {
      const QString newId = MakeId(context.Document, s.IdMask, context.IdCount);
      if (SetFB2Id(context.Document, newId)) {
        result.FileChanged = true;
        rl.Write(QStringLiteral("id ") + oldId + QStringLiteral(" заменен на ") + newId);
      } else {
        // When the identifier cannot be written, the line goes to log level 2 and FileChanged
        // stays as it was.
        context.Log.WriteLogStr(LogIndent(context.Level) + FileNameOf(context.FileName) +
                                    QStringLiteral(": не могу заменить id ") + oldId + QStringLiteral(" на ") + newId,
                                2);
      }
    }
  } else if (s.DoValidation && !lists.ValidId(oldId)) {
    rl.Write(QStringLiteral("пустой или неправильный id"));
    result.BookState = TBookFate::Suspicious;
  }
}

void CorrectTitleAndAuthors(const TCheckContext& context, TCheckResult& result) {
  const TMySettings& s = context.Settings;
  TFB2FileData& data = context.Editor.fb2Data;
  const TRuleLog rl = RuleLog(context, result);
  // Only first, last and middle names take the look-alike, "ё" and dash corrections; the nickname
  // is left to the trimming below.
  auto names = [](TFB2AuthorName& a) { return std::array<TFB2TagData*, 3>{&a.FName, &a.LName, &a.MName}; };
  // The corrections run in a fixed order, each seeing the values the previous one left; for
  // example, the title is trimmed before its trailing dots are handled.
  if (s.DoLat2Cyr) {
    CheckLatinLetter(data.BookTitle, rl);
    for (auto& a : data.BookAuthors)
      for (TFB2TagData* t : names(*a)) CheckLatinLetter(*t, rl);
  }
  if (s.DoYo2Ye)
    for (auto& a : data.BookAuthors)
      for (TFB2TagData* t : names(*a)) CheckYo(*t, rl);
  if (s.DoCheckDash) {
    for (auto& a : data.BookAuthors)
      for (TFB2TagData* t : names(*a)) CheckDash(*t, rl);
    CheckDash(data.BookTitle, rl);
    CheckDash(data.ISBN, rl);
  }
  if (s.DoCheckTrim) {
    for (auto& g : data.Genre) CheckTrim(*g, rl, true);
    for (auto& a : data.BookAuthors) {
      for (TFB2TagData* t : {&a->FName, &a->LName, &a->MName, &a->Nickname}) CheckTrim(*t, rl, false);
      for (TFB2TagData* t : {&a->Homepage, &a->Email, &a->Id}) CheckTrim(*t, rl, true);
    }
    CheckTrim(data.BookTitle, rl, true);
    CheckTrim(data.ISBN, rl, true);
  }
  if (s.DoWorkDot) {
    for (auto& a : data.BookAuthors) {
      CheckInitialDot(a->FName, rl);
      CheckInitialDot(a->MName, rl);
    }
    CheckTrailingDots(data.BookTitle, rl, QStringLiteral("book-title"));
  }
}

void CorrectSeries(const TCheckContext& context, TCheckResult& result) {
  const TMySettings& s = context.Settings;
  TFB2FileData& data = context.Editor.fb2Data;
  const TRuleLog rl = RuleLog(context, result);
  auto checkSeries = [&](TFB2Series& series) {
    // A series without a name is skipped with its number, but ForEachSeries still visits its
    // sub-series.
    if (series.SeriesName.NewValue().isEmpty()) return;
    if (s.DoLat2Cyr) CheckLatinLetter(series.SeriesName, rl);
    if (s.DoCheckTrim) {
      CheckTrim(series.SeriesName, rl, true);
      CheckTrim(series.SeriesNum, rl, true);
    }
    if (s.DoWorkDot) CheckTrailingDots(series.SeriesName, rl, QStringLiteral("sequence"));
    if (s.DoCheckDash) CheckDash(series.SeriesName, rl);
  };
  ForEachSeries(data.BookSeries, checkSeries);
  ForEachSeries(data.PublishSeries, checkSeries);
}

void CheckPictures(const TCheckContext& context, TCheckResult& result) {
  const TMySettings& s = context.Settings;
  TFB2FileData& data = context.Editor.fb2Data;
  const TRuleLog rl = RuleLog(context, result);
  const TBadNameMode mode = context.Editor.BadNameMode;
  // Reset so that a result reused for this step starts clean; PictureProblem only ever clears it.
  result.PicturesOK = true;
  if (s.DoSuspiciousCover || s.DoShowCoverInfo) data.LoadPictures(s.DoCheckAllPuctures);
  // The checks of the other pictures and of the links run only inside this branch, so a book whose
  // cover did not load correctly has none of them.
  if (s.DoShowCoverInfo && data.CoverPage.IsLoadedCorrectly()) {
    const TPictureCheckContext pictures{data, context.Log, s, result.FileChanged, context.FileName, context.Level};
    if (!CheckPicture(pictures, data.CoverPage, true)) PictureProblem(result, mode);
    if (s.DoCheckAllPuctures) {
      if (!data.PicLinksLoaded()) data.PicLinksLoad();
      for (auto& picture : data.Pictures)
        if (!CheckPicture(pictures, *picture, false)) PictureProblem(result, mode);
      for (qsizetype i = 0; i < data.PicLinksList.Count(); ++i) {
        TFB2ImageLink* link = data.PicLinksList.Objects(i);
        // Every link without an attachment is logged, warned on the link and counted as its own
        // picture problem.
        if (link->ImageFound()) continue;
        const QString text = QStringLiteral("Ссылка ") + QLatin1Char('"') + link->LinkAttr.NewValue() +
                             QLatin1Char('"') + QStringLiteral(". Вложение не найдено");
        rl.Write(text);
        link->AddWarning(text, 5);
        PictureProblem(result, mode);
      }
    }
  }
  // Independent of the cover-info setting; the pictures were loaded above whenever this setting is
  // on.
  if (s.DoSuspiciousCover && data.IsCoverSuspicious(true)) {
    rl.Write(QStringLiteral("Подозрительная обложка"));
    PictureProblem(result, mode);
  }
}

void CheckLanguage(const TCheckContext& context, TCheckResult& result) {
  const TMySettings& s = context.Settings;
  TEditorState& editor = context.Editor;
  TFB2TagData& lang = editor.fb2Data.Language;
  const TRuleLog rl = RuleLog(context, result);
  result.LanguageOK = true;
  // With detection off, the code is neither replaced nor lowercased, LanguageOK stays true and the
  // book still meets the language filter below.
  if (s.LangDetectMode == 0) {
    lang.SetCheckErrorCode(20101);
  } else {
    // The table is keyed by the lowercased code; its replacement is lowercased afterwards like any
    // other value.
    const QString replacement = context.Lists.LUTLang.Value(lang.NewValue().toLower());
    if (!replacement.isEmpty()) {
      const QString old = lang.NewValue();
      lang.SetNewValue(replacement);
      rl.Write(QStringLiteral("Язык заменен по таблице с ") + old + QStringLiteral(" на ") + replacement);
    }
    const QString lower = lang.NewValue().toLower();
    if (lower != lang.NewValue()) {
      lang.SetNewValue(lower);
      rl.Write(QStringLiteral("Язык переведен в нижний регистр"));
    }
    TLangDetect& detector = editor.LD;
    const QString bookLang = lang.NewValue();
    // Detection runs when the mode asks for it or the book declares no language; otherwise the
    // declared code is looked up in standard 1 only and accepted as it is.
    if (s.LangDetectMode == 2 || bookLang.isEmpty()) {
      QString nameEn, encoding;
      const TLanguage* found =
          context.Detection
              ? detector.Adopt(*context.Detection, nameEn, encoding)
              : detector.DetectLanguage(GetBodyText(context.Document, LanguageTextSize(s)).toLower(), nameEn, encoding);
      const TLangVerdict verdict = detector.Verdict();
      bool hasFingerPrint = false;
      const TLanguage* declared = DeclaredLanguage(detector, bookLang, hasFingerPrint);
      // A declared language agrees with the text when it is one of the near-best
      // candidates or a close relative of the best one nearly as near, or when the text
      // is too short or too mixed to decide. A text that cannot decide gives no
      // language: an empty one stays empty instead of taking a guess.
      const bool agrees = hasFingerPrint && (verdict == TLangVerdict::ldvUndecided ||
                                             (verdict == TLangVerdict::ldvDecided && detector.Agrees(*declared)));
      if (verdict == TLangVerdict::ldvUndecided) found = nullptr;
      editor.LangAutoDetect = agrees ? declared : found;
      const QString detected = found ? BookCodeOf(*found) : QString();
      int code = 0;
      QString detail;
      // For example, "ru" with a fingerprint agreeing with a decided text gives 20102. An empty
      // code with "en" found gives 20133 and writes "en" into the book. An undecided text with an
      // empty code gives 20130 with an empty detail. A code without a fingerprint that differs
      // from the found one gives 20131.
      if (agrees || (!bookLang.isEmpty() && bookLang == detected)) {
        code = 20102;
      } else if (!found) {
        code = 20130;
        detail = bookLang;
      } else if (!bookLang.isEmpty() && hasFingerPrint) {
        code = 20132;
        detail = detected + QStringLiteral(" и ") + bookLang;
      } else if (!bookLang.isEmpty()) {
        code = 20131;
        detail = bookLang;
      } else {
        // The detected code is written into the book, yet LanguageOK is still cleared below, so
        // the guess is reported.
        code = 20133;
        lang.SetNewValue(detected);
        detail = detected;
      }
      lang.SetCheckErrorCode(code);
      if (code != 20102) {
        rl.Write(CheckCodeText(code) + QStringLiteral(" - ") + detail);
        result.LanguageOK = false;
      }
    } else {
      editor.LangAutoDetect = detector.FindLang(1, bookLang);
      lang.SetCheckErrorCode(20102);
    }
  }

  // When doubtful books go to the suspicious folder, a language problem becomes the Suspicious
  // state and LanguageOK is set back, so the pipeline does not ask as well; the language filter is
  // skipped in that case.
  if (!result.LanguageOK) {
    if (editor.BadNameMode == TBadNameMode::MoveToSuspicious) {
      result.BookState = TBookFate::Suspicious;
      result.LanguageOK = true;
    }
  } else if (s.DoProcessFilesForLangs) {
    // Wrapping both sides in commas makes the test an exact match of one entry: ",ru,en," holds
    // ",en," but not ",e,". Blanks in the list are part of its entries.
    const QString list = QLatin1Char(',') + s.ProcessFilesLangs + QLatin1Char(',');
    if (!list.contains(QLatin1Char(',') + lang.NewValue() + QLatin1Char(','))) {
      result.BookState = TBookFate::OtherLanguage;
      context.Log.WriteLogStr(LogIndent(context.Level) + FileNameOf(context.FileName) + QStringLiteral(": язык ") +
                                  lang.NewValue() + QStringLiteral(". Проверка пропущена"),
                              1);
    }
  }
}

}  // namespace shelvix
