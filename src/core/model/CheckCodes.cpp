/*
 * Maps check codes to their Russian texts by a linear search of a fixed table, and sorts codes
 * into settled and problem ones by number.
 */
#include "model/CheckCodes.h"

namespace shelvix {

namespace {

struct TCheckCodeText {
  int code;
  const char16_t* text;
};

// The string table of the check codes.
constexpr TCheckCodeText kCheckCodeTexts[] = {
    {cecSkipped, u"Обработка пропущена"},
    {cecAuthorFound, u"Имя автора найдено в справочнике"},
    {cecAuthorReplaced, u"Имя автора заменено по справочнику"},
    {cecAuthorKept, u"Имя автора оставлено текущее"},
    {cecAuthorChanged, u"Имя автора заменено"},
    {cecAuthorEmpty, u"Пустое имя автора"},
    {cecAuthorDuplicate, u"Дубль имени автора"},
    {cecAuthorSuspicious, u"Подозрительное имя автора"},
    {cecAuthorMixedAlphabet, u"В имени автора и латиница, и кириллица"},
    {cecSeriesFound, u"Наименование серии найдено в справочнике"},
    {cecSeriesReplaced, u"Наименование серии заменено по справочнику"},
    {cecSeriesKept, u"Наименование серии оставлено текущее"},
    {cecSeriesChanged, u"Наименование серии заменено"},
    {cecSeriesNoNumber, u"Нет номера в серии"},
    {cecSeriesDuplicate, u"Дубль наименования серии"},
    {cecLangUnknown, u"Язык не определен"},
    {cecLangNoFingerprint, u"Нет fingerprint для языка"},
    {cecLangDiffers, u"Язык отличается от исходного"},
    {cecLangDetectedForEmpty, u"Автоопределение для пустого языка"},
    {cecMixedAlphabetWord, u"В одном слове и латиница, и кириллица"},
    {cecUnexpectedCase, u"Ожидается другой регистр"},
};

}  // namespace

QString CheckCodeText(int code) {
  // cecNone has no row, which is why it gets the empty text.
  for (const auto& entry : kCheckCodeTexts) {
    if (entry.code == code) return QString::fromUtf16(entry.text);
  }
  return {};
}

// This is a numeric range, so series found (20122) and series kept (20124) fall outside it and
// count as problems.
bool IsSettledCheckCode(int code) { return code >= cecSkipped && code <= cecAuthorChanged; }

// Any non-zero number counts as a problem, even one missing from the table such as 20106.
bool IsProblemCheckCode(int code) { return code != cecNone && !IsSettledCheckCode(code); }

}  // namespace shelvix
