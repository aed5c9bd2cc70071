// The first analysis pass over a loaded book: document authors, document date,
// identifier, value corrections, pictures and language.

#include "run/BookAnalizer.h"
#include "model/BookIdentifiers.h"
#include "base/FileOps.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "run/ShelvixCore.h"
#include "checks/PictureChecks.h"
#include "checks/ValueRules.h"
#include "editor/EditorState.h"
#include "model/CheckCodes.h"
#include "refdb/DataModule.h"
#include "text/CharClasses.h"
#include "text/Util.h"

namespace shelvix {

namespace {

const QString kNickDefault = QStringLiteral("shelvix");

// A picture or language problem: with processing mode 1 the book becomes suspicious,
// otherwise the flag is cleared so that the pipeline asks.
void Problem(bool& flag, int badNameMode) {
  if (badNameMode == 1) RunState.BookState = 3;
  else flag = false;
}

// The code a book writes for a language: the two-letter one, else the first code the
// language has in the other standards.
QString BookCodeOf(const TLanguage& language) {
  for (const QString& code : language.Name)
    if (!code.isEmpty()) return code;
  return QString();
}

// The language a book's code names and whether it has a fingerprint. Books carry ISO
// 639-1 codes, and an ISO 639-2 or 639-3 code for a language without one ("ast"), so the
// standards are tried in that order.
const TLanguage* DeclaredLanguage(const TLangDetect& detector, const QString& code, bool& hasFingerPrint) {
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

template <typename F>
void ForEachSeries(TSeriesList& list, const F& f) {
  for (auto& series : list) {
    f(*series);
    ForEachSeries(series->SubSeries, f);
  }
}

}  // namespace

void TBookAnalizer::CheckData(const QString& fname, int level) {
  const TMySettings& s = MySettings;
  TEditorState& editor = core_.Editor();
  TFB2FileData& data = editor.fb2Data;
  const TRuleLog rl{core_.Log(), fname, level};
  const int mode = editor.BadNameMode;
  const QString nick = s.DANickname.trimmed().isEmpty() ? kNickDefault : s.DANickname.trimmed();

  // 1. Document authors without a name.
  if (s.DoReplEmptyDocAuthor) {
    for (qsizetype i = static_cast<qsizetype>(data.DocAuthors.size()) - 1; i >= 0; --i) {
      TFB2AuthorName& author = *data.DocAuthors[i];
      if (author.GetNameStrFull(false).isEmpty()) {
        data.DeleteAuthor(data.DocAuthors, i);
        data.DocAuthorModified = true;
      } else if (s.DoEmptyDocAuthorHPEMail && author.GetNameStrWithNick(false).isEmpty()) {
        author.Nickname.SetNewValue(nick);
        rl.Write(QStringLiteral("пустому автору документа добавлен nickname ") + author.GetNameStrFull(false));
      }
    }
    if (data.DocAuthors.empty()) {
      data.AddDocAuthor(QString(), QString(), QString(), nick, QString(), QString(), QString());
      data.DocAuthorModified = true;
      rl.Write(QStringLiteral("пустой автор документа заменен на ") + nick);
    }
  }

  // 2. Document date.
  if (s.DoCheckDocDate)
    CheckDate(data.DocumentDate, rl, {QStringLiteral("Дата документа"), true, CurrentFileAge, data.ProgramUsed.NewValue()});

  // 3. Identifier.
  const TLookupLists& lists = core_.DataModule().Lists;
  const QString oldId = GetFB2Id(FXML);
  if (s.DoEmptyNoValid) {
    if (!lists.ValidId(oldId)) {
      const QString newId = MakeId(FXML, s.IdMask, core_.Program().IdCount);
      if (SetFB2Id(FXML, newId)) {
        RunState.FileChanged = true;
        rl.Write(QStringLiteral("id ") + oldId + QStringLiteral(" заменен на ") + newId);
      } else {
        core_.Log().WriteLogStr(LogIndent(level) + FileNameOf(fname) + QStringLiteral(": не могу заменить id ") +
                                    oldId + QStringLiteral(" на ") + newId,
                                2);
      }
    }
  } else if (s.DoValidation && !lists.ValidId(oldId)) {
    rl.Write(QStringLiteral("пустой или неправильный id"));
    RunState.BookState = 3;
  }

  // 4.-8. Corrections of title and authors.
  auto names = [](TFB2AuthorName& a) { return std::array<TFB2TagData*, 3>{&a.FName, &a.LName, &a.MName}; };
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

  // 9. Series and sub-series.
  auto checkSeries = [&](TFB2Series& series) {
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

  // 10.-11. Pictures.
  RunState.PicturesOK = true;
  if (s.DoSuspiciousCover || s.DoShowCoverInfo) data.LoadPictures(s.DoCheckAllPuctures);
  if (s.DoShowCoverInfo && data.CoverPage.IsLoadedCorrectly()) {
    const TPictureCheckContext context{data, core_.Log(), s, RunState.FileChanged, fname, level};
    if (!CheckPicture(context, data.CoverPage, true)) Problem(RunState.PicturesOK, mode);
    if (s.DoCheckAllPuctures) {
      if (!data.PicLinksLoaded()) data.PicLinksLoad();
      for (auto& picture : data.Pictures)
        if (!CheckPicture(context, *picture, false)) Problem(RunState.PicturesOK, mode);
      for (qsizetype i = 0; i < data.PicLinksList.Count(); ++i) {
        TFB2ImageLink* link = data.PicLinksList.Objects(i);
        if (link->ImageFound()) continue;
        const QString text = QStringLiteral("Ссылка ") + QLatin1Char('"') + link->LinkAttr.NewValue() +
                             QLatin1Char('"') + QStringLiteral(". Вложение не найдено");
        rl.Write(text);
        link->AddWarning(text, 5);
        Problem(RunState.PicturesOK, mode);
      }
    }
  }
  if (s.DoSuspiciousCover && data.IsCoverSuspicious(true)) {
    rl.Write(QStringLiteral("Подозрительная обложка"));
    Problem(RunState.PicturesOK, mode);
  }

  // 12.-13. Language.
  CheckLanguage(fname, level);
}

void TBookAnalizer::CheckLanguage(const QString& fname, int level) {
  const TMySettings& s = MySettings;
  TEditorState& editor = core_.Editor();
  TFB2TagData& lang = editor.fb2Data.Language;
  const TRuleLog rl{core_.Log(), fname, level};
  RunState.LanguageOK = true;
  if (s.LangDetectMode == 0) {
    lang.SetCheckErrorCode(20101);
  } else {
    const QString replacement = core_.DataModule().Lists.LUTLang.Value(lang.NewValue().toLower());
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
    if (s.LangDetectMode == 2 || bookLang.isEmpty()) {
      const int size = (s.LangDetectStrSize > 0 ? s.LangDetectStrSize : 2) * 1024;
      QString nameEn, encoding;
      const TLanguage* found = detector.DetectLanguage(GetBodyText(size).toLower(), nameEn, encoding);
      const TLangVerdict verdict = detector.Verdict();
      bool hasFingerPrint = false;
      const TLanguage* declared = DeclaredLanguage(detector, bookLang, hasFingerPrint);
      // A declared language agrees with the text when it is one of the near-best
      // candidates, or when the text is too short or too mixed to decide. A text that
      // cannot decide gives no language: an empty one stays empty instead of taking a guess.
      const bool agrees = hasFingerPrint && (verdict == TLangVerdict::ldvUndecided ||
                                             (verdict == TLangVerdict::ldvDecided && detector.IsCandidate(*declared)));
      if (verdict == TLangVerdict::ldvUndecided) found = nullptr;
      editor.LangAutoDetect = agrees ? declared : found;
      const QString detected = found ? BookCodeOf(*found) : QString();
      int code = 0;
      QString detail;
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
        code = 20133;
        lang.SetNewValue(detected);
        detail = detected;
      }
      lang.SetCheckErrorCode(code);
      if (code != 20102) {
        rl.Write(CheckCodeText(code) + QStringLiteral(" - ") + detail);
        RunState.LanguageOK = false;
      }
    } else {
      editor.LangAutoDetect = detector.FindLang(1, bookLang);
      lang.SetCheckErrorCode(20102);
    }
  }

  if (!RunState.LanguageOK) {
    if (editor.BadNameMode == 1) {
      RunState.BookState = 3;
      RunState.LanguageOK = true;
    }
  } else if (s.DoProcessFilesForLangs) {
    const QString list = QLatin1Char(',') + s.ProcessFilesLangs + QLatin1Char(',');
    if (!list.contains(QLatin1Char(',') + lang.NewValue() + QLatin1Char(','))) {
      RunState.BookState = 5;
      core_.Log().WriteLogStr(LogIndent(level) + FileNameOf(fname) + QStringLiteral(": язык ") + lang.NewValue() +
                                  QStringLiteral(". Проверка пропущена"),
                              1);
    }
  }
}

}  // namespace shelvix
