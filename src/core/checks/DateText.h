#pragma once
// Dates of a book description: reading the many forms in which books carry them, and
// writing them in the user's text format.

#include <QDate>
#include <QString>

#include <optional>

namespace shelvix {

// The machine-readable form of a date ("value" attribute of a date element).
inline constexpr QStringView kIsoDateFormat = u"yyyy-mm-dd";
// The text format used when the setting TxtDateFormat is empty.
inline constexpr QStringView kDefaultTextDateFormat = u"dd.mm.yyyy";

// Strict "yyyy-mm-dd": a four-digit year, a month and a day of one or two digits, "-"
// between them, surrounding blanks allowed; the date must exist.
std::optional<QDate> ParseIsoDate(const QString& text);

// The date parser: the strict form first, then these expressions, in this order, where
// the first that matches decides (its date must exist, else the parse fails):
//   year-month-day; dd?mm?yyyy (day first, else month first); yyyy?mm?dd (month second,
//   else day second); year, English month name, day; day, English month name, year.
std::optional<QDate> ParseBookDate(const QString& text);

// The date in a format of the user's settings: d, dd (day), ddd, dddd (English day name,
// short and long), m, mm (month), mmm, mmmm (English month name, short and long), yy,
// yyyy (year), letters in any case; text in single or double quotes is copied without
// the quotes; every other character is copied as it is. An empty format is the default
// text format. An invalid date gives an empty text.
QString FormatDateText(const QDate& date, const QString& format);

}  // namespace shelvix
