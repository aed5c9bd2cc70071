#pragma once
// One line of an .inp file: the catalogue's fields of one book in the default order
// AUTHOR, GENRE, TITLE, SERIES, SERNO, FILE, SIZE, LIBID, DEL, EXT, DATE, LANG, LIBRATE,
// KEYWORDS, separated by the byte 0x04 (see docs/library-export.md).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace shelvix {

class TFB2FileData;

// The separator of the fields of a line.
inline constexpr char kInpFieldSeparator = '\x04';

struct TInpBook {
  QString Authors;  // "Last,First,Middle:" for each author, one after another
  QString Genres;   // "code:" for each genre
  QString Title;
  QString Series;        // the first series of the title information
  QString SeriesNumber;  // its number, empty without one
  qint64 Size = 0;       // bytes of the book as packed
  qint64 LibId = 0;      // FILE is the same number: the entry is "<LibId>.fb2"
  bool Deleted = false;  // DEL "1"; a present book has "0"
  QString Date;          // yyyy-mm-dd, the day the book entered the catalogue
  QString Language;
  QString Keywords;

  // The fields in their order, UTF-8, joined by the separator; no line end.
  QByteArray Line() const;
  // A line as Line() writes it; nothing when it has not the fields of one.
  static std::optional<TInpBook> FromLine(const QByteArray& line);
  friend bool operator==(const TInpBook&, const TInpBook&) = default;
};

// A value as a field holds it: characters below U+0020 (the separator, tabs and line
// breaks among them) and DEL become blanks, blanks at both ends go.
QString InpField(const QString& value);
// A name part of AUTHOR: as InpField, and "," and ":", which separate parts and
// authors, become blanks too; runs of blanks shrink to one.
QString InpNamePart(const QString& value);

// The description's fields of a book, as the description model reads them: authors of the
// title information (a person with a nickname and no last name stands under the
// nickname), genre codes, title, the first series with its number, language and
// keywords. Size, LibId and Date are the caller's.
TInpBook InpBookOf(const TFB2FileData& data);

}  // namespace shelvix
