/*
 * Independent text helpers. ShortenName and ShortenNameToBytes share ShortenBy and differ only in
 * how they measure and cut. SystemErrorText supplies the wording that SaysNoSpace looks for and
 * FileErrorText returns. AlphabetMask, HasMixedAlphabetWord and MarkCyrillicRuns classify
 * characters with the CharClasses functions IsDigitChar, IsDelimiterChar and IsCyrillicChar.
 */
#include "text/Util.h"

#include "text/CharClasses.h"
#include "text/Cp1251.h"
#include "text/TextWords.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace shelvix {

namespace {

// Repeats because one pass can leave a new occurrence: three backslashes become two, and only a
// second pass makes one. The loop ends only when `to` does not contain `from`.
void ReplaceWhileFound(QString& text, const QString& from, const QString& to) {
  while (text.contains(from)) text.replace(from, to);
}

// The text with its last "(...)" replaced by one space, when the last "(" comes
// before the last ")".
QString WithoutLastBracketedPart(const QString& text) {
  const qsizetype open = text.lastIndexOf(u'(');
  const qsizetype close = text.lastIndexOf(u')');
  // When the last ")" stands before the last "(", or either is missing, the text is returned
  // unchanged.
  if (open < 0 || close < open) return text;
  return text.left(open) + u' ' + text.mid(close + 1);
}

bool IsDigitOrDelimiter(QChar c) { return IsDigitChar(c) || IsDelimiterChar(c); }

int RomanDigitValue(QChar c) {
  // Upper-casing first lets lower-case Roman digits count.
  switch (c.toUpper().unicode()) {
    case u'I': return 1;
    case u'V': return 5;
    case u'X': return 10;
    case u'L': return 50;
    case u'C': return 100;
    case u'D': return 500;
    case u'M': return 1000;
    default: return 0;
  }
}

}  // namespace

// Converted to local time before taking the date, so the day is the local one.
QString FileDateToText(const QDateTime& stamp) { return stamp.toLocalTime().date().toString(u"yyyy-MM-dd"); }

// Negative levels give an empty string.
QString LogIndent(int level) { return QString(2 * std::max(level, 0), u' '); }

QString MakeValidFileName(const QString& text, bool keepPathDelimiters) {
  QString result = text;
  for (QChar c : QStringView(u"?:;*|></")) result.replace(c, u'_');
  const QString backslash = QStringLiteral("\\");
  // The dot rule runs before the space rule: "a .\b" becomes "a \b" and then "a\b".
  ReplaceWhileFound(result, QStringLiteral(".\\"), backslash);
  ReplaceWhileFound(result, QStringLiteral(" \\"), backslash);
  ReplaceWhileFound(result, QStringLiteral("\\\\"), backslash);
  // Backslashes are collapsed before this, so "a\\b" becomes "a_b", not "a__b".
  if (!keepPathDelimiters) result.replace(u'\\', u'_');
  result.replace(u'"', u'\'');
  return result;
}

namespace {

// The shortening of ShortenName with the measure of a text given: the last bracketed
// part goes first, then characters from the end, then blanks at both ends and doubled.
template <class Measure, class Cut>
QString ShortenBy(const QString& text, int limit, Measure measure, Cut cut) {
  if (measure(text) <= limit) return text;
  QString result = WithoutLastBracketedPart(text);
  // The cut only happens if the text is still too long without its brackets; a negative limit is
  // treated as 0. ShortenName("Война и мир (том 1)", 11): 19 characters become "Война и мир  "
  // (13), which is cut to 11 and trimmed.
  if (measure(result) > limit) cut(result, std::max(limit, 0));
  result = TrimLeftSpaces(TrimRightSpaces(result));
  ReplaceWhileFound(result, QStringLiteral("  "), QStringLiteral(" "));
  return result;
}

// Cuts whole characters from the end until the UTF-8 form fits maxBytes.
void CutToBytes(QString& text, int maxBytes) {
  qsizetype bytes = text.toUtf8().size();
  while (bytes > maxBytes && !text.isEmpty()) {
    // A trailing surrogate pair is removed together, so no half character remains; the byte count
    // is kept up to date instead of being measured again.
    const qsizetype width = text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1;
    bytes -= text.right(width).toUtf8().size();
    text.chop(width);
  }
}

}  // namespace

QString ShortenName(const QString& text, int maxLength) {
  // Measured in UTF-16 units, so a character outside the BMP counts as 2.
  return ShortenBy(
      text, maxLength, [](const QString& t) { return t.size(); }, [](QString& t, int limit) { t.truncate(limit); });
}

QString ShortenNameToBytes(const QString& text, int maxBytes) {
  return ShortenBy(
      text, maxBytes, [](const QString& t) { return t.toUtf8().size(); }, CutToBytes);
}

QString SqlQuote(const QString& text) {
  QString quoted = text;
  // Every apostrophe is doubled, so O'Hara becomes 'O''Hara'.
  quoted.replace(u'\'', QStringLiteral("''"));
  return u'\'' + quoted + u'\'';
}

QString MakeInitial(const QString& firstName) {
  if (firstName.isEmpty()) return QString();
  // "Джон" gives "Дж."; "Анна" gives "А.".
  if (firstName.left(2).toUpper() == QStringLiteral("ДЖ")) return QStringLiteral("Дж.");
  return firstName.left(1) + u'.';
}

int AlphabetMask(const QString& text) {
  // The scan stops early once all three bits are set, since no later character can add one.
  constexpr int all = abDelimiterOrDigit | abCyrillic | abOther;
  int mask = 0;
  for (QChar c : text) {
    // Digits and delimiters share one bit; anything that is neither they nor a Cyrillic letter
    // counts as abOther.
    if (IsDigitOrDelimiter(c)) mask |= abDelimiterOrDigit;
    else if (IsCyrillicChar(c)) mask |= abCyrillic;
    else mask |= abOther;
    if (mask == all) break;
  }
  return mask;
}

bool HasMixedAlphabetWord(const QString& text) {
  bool hasCyrillic = false;
  bool hasOther = false;
  for (QChar c : text) {
    // A delimiter ends a word, so both flags are checked and reset there; the last word is checked
    // after the loop. Digits set neither flag, so a Latin word with digits is not mixed.
    if (IsDelimiterChar(c)) {
      if (hasCyrillic && hasOther) return true;
      hasCyrillic = false;
      hasOther = false;
    } else if (IsCyrillicChar(c)) {
      hasCyrillic = true;
    } else if (!IsDigitChar(c)) {
      hasOther = true;
    }
  }
  return hasCyrillic && hasOther;
}

QString MarkCyrillicRuns(const QString& text) {
  QString result;
  result.reserve(text.size() + 8);
  bool inside = false;
  // Markers are written only when the state changes, so neighbouring Cyrillic letters share one
  // ">" and "<" pair.
  const auto enter = [&] {
    if (!inside) result += u'>';
    inside = true;
  };
  const auto leave = [&] {
    if (inside) result += u'<';
    inside = false;
  };

  qsizetype pos = 0;
  while (pos < text.size()) {
    const QChar c = text[pos];
    if (IsCyrillicChar(c)) {
      enter();
      result += c;
      ++pos;
    } else if (IsDigitOrDelimiter(c)) {
      qsizetype end = pos;
      while (end < text.size() && IsDigitOrDelimiter(text[end])) ++end;
      // Digits and delimiters between two Cyrillic letters, or at the end, stay inside.
      if (end < text.size() && !IsCyrillicChar(text[end])) leave();
      result += QStringView(text).sliced(pos, end - pos);
      pos = end;
    } else {
      leave();
      result += c;
      ++pos;
    }
  }
  // Closes a stretch that runs to the end of the text.
  leave();
  return result;
}

bool RomanToInt(const QString& text, int& value) {
  value = 0;
  int previous = 0;
  // Read from the right, a digit smaller than the one to its right is subtracted: "XIV" sums +5,
  // -1, +10 to 14. An empty text gives true and 0.
  for (auto it = text.crbegin(); it != text.crend(); ++it) {
    const int digit = RomanDigitValue(*it);
    if (digit == 0) return false;
    value += digit >= previous ? digit : -digit;
    previous = digit;
  }
  return true;
}

QString SystemErrorText(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC: return QStringLiteral("нет места на диске");
    case EDQUOT: return QStringLiteral("превышена дисковая квота");
    case EFBIG: return QStringLiteral("файл слишком велик");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав доступа");
    case EROFS: return QStringLiteral("файловая система только для чтения");
    case ENOENT: return QStringLiteral("нет такого файла или папки");
    case ENOTDIR: return QStringLiteral("часть пути не папка");
    case EISDIR: return QStringLiteral("это папка");
    case ENAMETOOLONG: return QStringLiteral("слишком длинное имя или путь");
    case ELOOP: return QStringLiteral("петля символических ссылок");
    case EIO: return QStringLiteral("ошибка ввода-вывода");
    case EEXIST: return QStringLiteral("файл уже существует");
    case ENOTEMPTY: return QStringLiteral("папка не пуста");
    case EBUSY: return QStringLiteral("файл занят");
    case EXDEV: return QStringLiteral("файлы на разных файловых системах");
    case EMFILE:
    case ENFILE: return QStringLiteral("слишком много открытых файлов");
    default:
      // Unlisted numbers give the number and the C library's text, decoded as local 8-bit.
      return QStringLiteral("системная ошибка %1 (%2)")
          .arg(errorNumber)
          .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
  }
}

QString FileNameCharacters(const QString& name, bool cp1251) {
  // A round trip through Windows-1251 leaves only the characters the code page holds.
  if (cp1251) return FromCp1251(ToCp1251(name));
  QString result;
  result.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    // A surrogate pair is judged as one code point, so a character outside the BMP is kept or
    // replaced as a whole.
    if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(c, name[i + 1]);
      const QChar::Category category = QChar::category(code);
      if (category == QChar::Other_Format) {
      } else if (category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned) {
        result += QLatin1Char('?');
      } else {
        result += c;
        result += name[i + 1];
      }
      ++i;
      continue;
    }
    switch (c.category()) {
      case QChar::Other_Format: break;
      // A surrogate that is not part of a high-low pair reaches the switch as Other_Surrogate and
      // becomes "?".
      case QChar::Other_Surrogate:
      case QChar::Other_PrivateUse:
      case QChar::Other_NotAssigned: result += QLatin1Char('?'); break;
      default: result += c;
    }
  }
  return result;
}

QString ShortenValueSets(const QString& message, int keep) {
  // Matches braces that hold one or more apostrophe-quoted values separated by ", ".
  static const QRegularExpression kSet(QStringLiteral("\\{('[^']*'(?:, '[^']*')*)\\}"));
  QString result;
  qsizetype from = 0;
  for (QRegularExpressionMatchIterator it = kSet.globalMatch(message); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QStringList values = m.captured(1).split(QStringLiteral(", "));
    result += message.mid(from, m.capturedStart() - from);
    // With keep 2, "{'a', 'b', 'c', 'd'}" becomes "{'a', 'b', … ещё 2}".
    if (values.size() > keep)
      result += QLatin1Char('{') + values.mid(0, keep).join(QStringLiteral(", ")) + QStringLiteral(", … ещё ") +
                QString::number(values.size() - keep) + QLatin1Char('}');
    else result += m.captured(0);
    // from marks the end of the last match, so the text between matches is copied once, and the
    // rest after the loop.
    from = m.capturedEnd();
  }
  return result + message.mid(from);
}

bool SaysNoSpace(const QString& failure) {
  // Looks for the exact phrases SystemErrorText gives for ENOSPC and EDQUOT.
  return failure.contains(SystemErrorText(ENOSPC)) || failure.contains(SystemErrorText(EDQUOT));
}

// errno is read when this is called; a non-zero value takes precedence over the device's text.
QString FileErrorText(const QFileDevice& device) { return errno != 0 ? SystemErrorText(errno) : device.errorString(); }

}  // namespace shelvix
