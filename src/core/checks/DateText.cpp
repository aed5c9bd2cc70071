/*
 * Turns the date texts of book descriptions into QDate values and QDate values back into text.
 * ParseBookDate tries the strict ParseIsoDate first, then the five expressions of DatePatterns in
 * order; the first match hands its three groups to DateFromGroups, which reorders them by the
 * pattern's TDateOrder and sends them back through ParseIsoDate, so every accepted date passes the
 * same existence check. FormatDateText walks the format once, copying quoted and other characters
 * and replacing each run of d, m or y by DayPart, MonthPart or YearPart.
 */
#include "checks/DateText.h"

#include "text/Regex.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace shelvix {

namespace {

constexpr std::array<QStringView, 12> kMonthNames = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December",
};
constexpr std::array<QStringView, 7> kDayNames = {
    u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday",
};

// True when text has minLength to maxLength characters, each an ASCII 0 to 9, so digits of other
// scripts fail.
bool IsAsciiDigits(QStringView text, qsizetype minLength, qsizetype maxLength) {
  if (text.size() < minLength || text.size() > maxLength) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// How the three groups of a matched expression become year, month and day.
enum class TDateOrder {
  YearMonthDay,    // first try only
  DayMonthYear,    // else month, day, year
  YearMonthOrDay,  // year, month, day; else year, day, month
  YearMonthNameDay,
  DayMonthNameYear,
};

struct TDatePattern {
  TRegex Regex;
  TDateOrder Order;
};

QString MonthAlternation() {
  QStringList names;
  // Lower case is enough, as both name patterns carry (?i) and MonthNumber compares without case.
  for (QStringView name : kMonthNames) names.append(name.toString().toLower());
  return names.join(QLatin1Char('|'));
}

// The expressions exactly as the program has always used them; in the fourth the
// class also holds the range from "/" to "`".
const std::array<TDatePattern, 5>& DatePatterns() {
  static const QString months = MonthAlternation();
  static const std::array<TDatePattern, 5> patterns = {
      TDatePattern{TRegex(QStringLiteral(R"re(^(\d{4})-(\d{2})-(\d{2})$)re")), TDateOrder::YearMonthDay},
      TDatePattern{TRegex(QStringLiteral(R"re(^(\d{2})\D(\d{2})\D(\d{4})$)re")), TDateOrder::DayMonthYear},
      TDatePattern{TRegex(QStringLiteral(R"re(^(\d{4})[^-0-9](\d{2})[^-0-9](\d{2})$)re")), TDateOrder::YearMonthOrDay},
      TDatePattern{TRegex(QStringLiteral(R"re((?i)^(\d{4})[ :_,.\\\/-`;]()re") + months +
                          QStringLiteral(R"re()[ :_,.\\\/-`;](\d{2})$)re")),
                   TDateOrder::YearMonthNameDay},
      TDatePattern{TRegex(QStringLiteral(R"re((?i)^(\d{2})[ :_,.\\\/`;\-]()re") + months +
                          QStringLiteral(R"re()[ :_,.\\\/`;\-](\d{4})$)re")),
                   TDateOrder::DayMonthNameYear},
  };
  return patterns;
}

// "01" to "12" for an English month name in any case; empty for anything else.
QString MonthNumber(const QString& name) {
  for (qsizetype i = 0; i < static_cast<qsizetype>(kMonthNames.size()); ++i) {
    if (name.compare(kMonthNames[i], Qt::CaseInsensitive) == 0)
      return QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
  }
  // An empty result makes FromParts build a text such as "2020--05", which ParseIsoDate rejects,
  // since every part needs at least one digit.
  return QString();
}

std::optional<QDate> FromParts(const QString& year, const QString& month, const QString& day) {
  // Going through the strict parser gives every pattern the same existence check: "2021-02-30"
  // yields no date.
  return ParseIsoDate(year + QLatin1Char('-') + month + QLatin1Char('-') + day);
}

std::optional<QDate> DateFromGroups(const TRegexMatch& match, TDateOrder order) {
  const QString g1 = match.Group(1), g2 = match.Group(2), g3 = match.Group(3);
  switch (order) {
    case TDateOrder::YearMonthDay: return FromParts(g1, g2, g3);
    case TDateOrder::DayMonthYear:
      // For "12/25/2020" the first try asks for month 25 and fails, so the second reads
      // 2020-12-25.
      if (auto date = FromParts(g3, g2, g1)) return date;
      return FromParts(g3, g1, g2);
    case TDateOrder::YearMonthOrDay:
      if (auto date = FromParts(g1, g2, g3)) return date;
      // For "2020.31.12" month 31 fails and the swap gives 2020-12-31.
      return FromParts(g1, g3, g2);
    case TDateOrder::YearMonthNameDay: return FromParts(g1, MonthNumber(g2), g3);
    case TDateOrder::DayMonthNameYear: return FromParts(g3, MonthNumber(g2), g1);
  }
  return std::nullopt;
}

// Length of the run of the character at position i.
qsizetype RunLength(const QString& format, qsizetype i) {
  // Letters compare without case, so "dDd" is one run of three; i must lie inside format.
  const QChar c = format[i].toLower();
  qsizetype n = 1;
  while (i + n < format.size() && format[i + n].toLower() == c) ++n;
  return n;
}

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString DayPart(const QDate& date, qsizetype count) {
  // dayOfWeek runs from 1 for Monday to 7 for Sunday, the order of kDayNames.
  const QStringView name = kDayNames[date.dayOfWeek() - 1];
  switch (count) {
    case 1: return QString::number(date.day());
    case 2: return TwoDigits(date.day());
    case 3: return name.left(3).toString();
    // Four or more letters give the full name; MonthPart below follows the same rule.
    default: return name.toString();
  }
}

QString MonthPart(const QDate& date, qsizetype count) {
  const QStringView name = kMonthNames[date.month() - 1];
  switch (count) {
    case 1: return QString::number(date.month());
    case 2: return TwoDigits(date.month());
    case 3: return name.left(3).toString();
    default: return name.toString();
  }
}

QString YearPart(const QDate& date, qsizetype count) {
  // Both "y" and "yy" give the last two digits, 2021 giving "21"; three or more letters give the
  // year padded to four digits.
  if (count <= 2) return TwoDigits(date.year() % 100);
  return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

}  // namespace

std::optional<QDate> ParseIsoDate(const QString& text) {
  // Blanks are trimmed before splitting, so " 2021-3-7 " is accepted as 7 March 2021.
  const QStringList parts = text.trimmed().split(QLatin1Char('-'));
  if (parts.size() != 3 || !IsAsciiDigits(parts[0], 4, 4) || !IsAsciiDigits(parts[1], 1, 2) ||
      !IsAsciiDigits(parts[2], 1, 2))
    return std::nullopt;
  const QDate date(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
  if (!date.isValid() || date.year() < 1) return std::nullopt;
  return date;
}

std::optional<QDate> ParseBookDate(const QString& text) {
  if (auto date = ParseIsoDate(text)) return date;
  for (const TDatePattern& pattern : DatePatterns()) {
    if (const std::optional<TRegexMatch> match = pattern.Regex.Match(text))
      return DateFromGroups(*match, pattern.Order);
  }
  return std::nullopt;
}

QString FormatDateText(const QDate& date, const QString& format) {
  if (!date.isValid()) return QString();
  const QString fmt = format.isEmpty() ? kDefaultTextDateFormat.toString() : format;
  QString result;
  for (qsizetype i = 0; i < fmt.size();) {
    const QChar c = fmt[i];
    if (c == u'\'' || c == u'"') {
      // An unclosed quote copies the rest of the format, and i then passes the end and stops the
      // loop; "dd 'of' mmmm" gives "05 of March".
      const qsizetype close = fmt.indexOf(c, i + 1);
      const qsizetype end = close < 0 ? fmt.size() : close;
      result += QStringView(fmt).mid(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    const QChar lower = c.toLower();
    if (lower != u'd' && lower != u'm' && lower != u'y') {
      result += c;
      ++i;
      continue;
    }
    const qsizetype count = RunLength(fmt, i);
    // With the default "dd.mm.yyyy", 5 March 2021 gives "05.03.2021".
    result += lower == u'd' ? DayPart(date, count) : lower == u'm' ? MonthPart(date, count) : YearPart(date, count);
    i += count;
  }
  return result;
}

}  // namespace shelvix
