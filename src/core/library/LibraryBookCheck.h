#pragma once
// What a library export asks of each book: its bytes read whole, parsed as they are
// (no markup repaired), valid against the program's FictionBook schema, and its
// catalogue fields from the description model. Safe to call from several threads at once.

#include "library/InpRecord.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace shelvix {

class TXmlSchemaCache;

// A book file read whole, with the size and modification time it had when opened.
struct TReadBook {
  QByteArray Bytes;
  qint64 Size = -1;
  qint64 ModifiedNs = 0;
  QString Why;  // not empty: the file could not be read, and why
};
// Reads a book file. Anything but a regular file (a pipe, a device) is refused unread.
TReadBook ReadBookFile(const QString& path);

struct TCheckedBook {
  QString Why;  // empty for a valid book; otherwise why it is no book of the library
  TInpBook Book;
};

class TLibraryBookCheck {
 public:
  // Compiles the schema; throws TXmlError naming the file when it cannot.
  explicit TLibraryBookCheck(const QString& schemaFile);
  ~TLibraryBookCheck();

  // name names the book in reasons.
  TCheckedBook Check(const QByteArray& bytes, const QString& name) const;

 private:
  std::unique_ptr<TXmlSchemaCache> schema_;
};

}  // namespace shelvix
