/*
 * Turns archive error codes and failures into log text, and works out how many unpacked bytes one
 * archive may produce.
 */
#include "archive/ArchiveTypes.h"

#include "text/Util.h"

#include <archive.h>
#include <cerrno>
#include <limits>

namespace shelvix {

// Any code without a case, including a negative one, gets the generic text with its number.
QString ArchiveErrorText(int code) {
  switch (code) {
    case aecNone: return QStringLiteral("нет ошибки");
    case aecOpenFailed: return QStringLiteral("не могу открыть архив");
    case aecDamaged: return QStringLiteral("архив повреждён или обрезан");
    case aecEncrypted: return QStringLiteral("элемент зашифрован, пароли не поддерживаются");
    case aecUnsafePath: return QStringLiteral("путь элемента выходит за папку распаковки");
    case aecLinkEntry: return QStringLiteral("ссылки из архива не распаковываются");
    case aecUnsupportedEntry: return QStringLiteral("элемент не файл и не папка");
    case aecWriteFailed: return QStringLiteral("не могу записать распакованный файл");
    case aecSizeCap: return QStringLiteral("превышен предел объёма распакованных данных");
    case aecCountCap: return QStringLiteral("превышен предел числа элементов архива");
    case aecRatioCap: return QStringLiteral("слишком высокая степень сжатия (архивная бомба?)");
    case aecSourceUnreadable: return QStringLiteral("не могу прочитать файл для архивации");
    case aecSourceOutsideBase: return QStringLiteral("файл лежит вне базовой папки архива");
    case aecArchiveWriteFailed: return QStringLiteral("не могу записать архив");
    case aecTargetExists: return QStringLiteral("файл архива уже существует");
    case aecNameTooLong: return QStringLiteral("слишком длинное имя элемента");
  }
  return QStringLiteral("ошибка архива %1").arg(code);
}

// With Code aecDamaged, Item "a.fb2" and an empty Detail, this gives "архив повреждён или обрезан:
// a.fb2".
QString TArchiveFailure::Text() const {
  QString text = ArchiveErrorText(Code);
  if (!Item.isEmpty()) text += QStringLiteral(": ") + Item;
  if (!Detail.isEmpty()) text += QStringLiteral(" (") + Detail + QLatin1Char(')');
  return text;
}

// With the defaults: a 5 MiB archive gives 1000 MiB (aecRatioCap), a 20 MiB archive gives 2 GiB
// (aecSizeCap), and a 100 KiB archive is lifted to the 64 MiB floor (aecRatioCap).
qint64 TArchiveLimits::AllowedBytes(qint64 archiveSize, int* capCode) const {
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  qint64 byRatio = kMax;
  // A MaxRatio of 0 or less, or a negative archive size, switches the ratio cap off, leaving only
  // MaxTotalBytes.
  if (MaxRatio > 0 && archiveSize >= 0) {
    // The division test catches a product that would overflow; such an archive counts as unlimited
    // by ratio.
    byRatio = archiveSize > kMax / MaxRatio ? kMax : archiveSize * MaxRatio;
    if (byRatio < RatioFloorBytes) byRatio = RatioFloorBytes;
  }
  // When both caps are equal, the size cap is the one reported.
  if (byRatio < MaxTotalBytes) {
    if (capCode) *capCode = aecRatioCap;
    return byRatio;
  }
  if (capCode) *capCode = aecSizeCap;
  return MaxTotalBytes;
}

QString ArchiveLibraryError(archive* a) {
  // The library reports faults of its own with EILSEQ (a format error) and EINVAL
  // (misuse); other numbers come from the system.
  const int number = archive_errno(a);
  if (number > 0 && number != EILSEQ && number != EINVAL) return SystemErrorText(number);
  const char* text = archive_error_string(a);
  // A null message gets a fallback text, and trimming drops whitespace at either end of the
  // library's text.
  return text ? QString::fromLocal8Bit(text).trimmed() : QStringLiteral("unknown error");
}

}  // namespace shelvix
