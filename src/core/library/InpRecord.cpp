/*
 * Turns a book's description into one .inp line and reads such a line back. InpBookOf takes the
 * description model's values into a TInpBook, cleaning each with InpField or InpNamePart so that
 * no value can hold the separator or a line break. Line joins the fourteen fields with the
 * separator. FromLine splits a line and accepts it only when its count, numbers and DEL flag are
 * as Line writes them. Size, LibId and Date stay for the caller to set before Line.
 */
#include "library/InpRecord.h"

#include "model/FB2FileData.h"

#include <QList>

namespace shelvix {

namespace {

// Line's array and FromLine's count of split parts both rest on this number, so a field added to
// one must be added to both.
constexpr int kFieldCount = 14;
const QString kExtension = QStringLiteral("fb2");

// Authors and Genres do not go through this: InpBookOf already cleaned their parts, and their ","
// and ":" must stay.
QByteArray Field(const QString& value) { return InpField(value).toUtf8(); }

}  // namespace

QString InpField(const QString& value) {
  QString text = value;
  // The separator 0x04 is below 0x20, so a cleaned value can never split a line.
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
  return text.trimmed();
}

QString InpNamePart(const QString& value) {
  QString text = value;
  for (QChar& c : text)
    if (c == QLatin1Char(',') || c == QLatin1Char(':')) c = QLatin1Char(' ');
  // With "," already a blank, "Doe, Jr." becomes "Doe  Jr." and the loop below makes it "Doe Jr.".
  text = InpField(text);
  // Only plain blanks shrink: other spaces are the book's own letters.
  while (text.contains(QLatin1String("  "))) text.replace(QLatin1String("  "), QLatin1String(" "));
  return text;
}

QByteArray TInpBook::Line() const {
  const QByteArray fields[kFieldCount] = {
      Authors.toUtf8(),           // AUTHOR: built from cleaned parts
      Genres.toUtf8(),            // GENRE
      Field(Title),               // TITLE
      Field(Series),              // SERIES
      Field(SeriesNumber),        // SERNO
      QByteArray::number(LibId),  // FILE
      QByteArray::number(Size),   // SIZE
      QByteArray::number(LibId),  // LIBID
      Deleted ? "1" : "0",        // DEL
      kExtension.toUtf8(),        // EXT
      Date.toUtf8(),              // DATE
      Field(Language),            // LANG
      QByteArray(),               // LIBRATE: the collection has no ratings
      Field(Keywords),            // KEYWORDS
  };
  QByteArray line;
  for (int i = 0; i < kFieldCount; ++i) {
    // Separators go only between fields: fourteen fields give thirteen, so FromLine's split yields
    // exactly fourteen parts again.
    if (i > 0) line += kInpFieldSeparator;
    line += fields[i];
  }
  return line;
}

std::optional<TInpBook> TInpBook::FromLine(const QByteArray& line) {
  const QList<QByteArray> f = line.split(kInpFieldSeparator);
  // An empty line splits into one part and is refused here.
  if (f.size() != kFieldCount) return std::nullopt;
  TInpBook book;
  bool sizeOk = false, idOk = false;
  book.Authors = QString::fromUtf8(f[0]);
  book.Genres = QString::fromUtf8(f[1]);
  book.Title = QString::fromUtf8(f[2]);
  book.Series = QString::fromUtf8(f[3]);
  book.SeriesNumber = QString::fromUtf8(f[4]);
  book.Size = f[6].toLongLong(&sizeOk);
  book.LibId = f[7].toLongLong(&idOk);
  book.Deleted = f[8] == "1";
  book.Date = QString::fromUtf8(f[10]);
  book.Language = QString::fromUtf8(f[11]);
  book.Keywords = QString::fromUtf8(f[13]);
  // FILE must be the same text as LIBID. EXT and LIBRATE are not read. Any failed check discards
  // the fields already filled.
  if (!sizeOk || !idOk || book.LibId <= 0 || f[5] != f[7] || (f[8] != "0" && f[8] != "1")) return std::nullopt;
  return book;
}

TInpBook InpBookOf(const TFB2FileData& data) {
  TInpBook book;
  for (const auto& author : data.BookAuthors) {
    QString last = InpNamePart(author->LName.NewValue());
    // An empty last name falls back to the nickname, which then stands in the last-name place.
    if (last.isEmpty()) last = InpNamePart(author->Nickname.NewValue());
    // First "Jane", last "Doe", no middle name gives "Doe,Jane,:".
    book.Authors += last + QLatin1Char(',') + InpNamePart(author->FName.NewValue()) + QLatin1Char(',') +
                    InpNamePart(author->MName.NewValue()) + QLatin1Char(':');
  }
  for (const auto& genre : data.Genre) {
    const QString code = InpNamePart(genre->NewValue());
    // A genre that cleans to empty adds nothing, so no bare ":" appears.
    if (!code.isEmpty()) book.Genres += code + QLatin1Char(':');
  }
  book.Title = InpField(data.BookTitle.NewValue());
  if (!data.BookSeries.empty()) {
    book.Series = InpField(data.BookSeries.front()->SeriesName.NewValue());
    book.SeriesNumber = InpField(data.BookSeries.front()->SeriesNum.NewValue());
  }
  book.Language = InpField(data.Language.NewValue());
  book.Keywords = InpField(data.Keywords.NewValue());
  return book;
}

}  // namespace shelvix
