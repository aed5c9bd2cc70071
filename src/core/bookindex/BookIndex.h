#pragma once
// The index of the books a collection holds, in the reference database (table
// BOOKINDEX): where each book file is, the size and time its file had when it was read,
// and its fingerprint. Several program folders may share it through a database server.

#include "bookindex/BookFingerprint.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace shelvix {

class TFbConnection;
class TFbStatement;

struct TIndexedBook {
  QString Folder;   // the collection folder, absolute, ending with "/"
  QString RelPath;  // below it, "/" between folders; a book in an archive: "a.zip!/b.fb2"
  qint64 FileSize = 0;
  qint64 FileTimeNs = 0;  // modification time of the file (of the archive for a book in one)
  TBookFingerprint Print;

  QString Path() const { return Folder + RelPath; }
  // The file on disk: the book's own, or its archive's.
  QString FilePath() const;
  // Whether that file is still there with the size and time it had when it was read.
  bool UnchangedOnDisk() const;
};

class TBookIndex {
 public:
  // Works in a transaction of its own on the open connection.
  explicit TBookIndex(TFbConnection& connection);
  ~TBookIndex();
  TBookIndex(const TBookIndex&) = delete;
  TBookIndex& operator=(const TBookIndex&) = delete;

  // The books indexed below folder (ending with "/"), by their path relative to it.
  QHash<QString, TIndexedBook> BooksBelow(const QString& folder);
  // Every book of the index.
  QList<TIndexedBook> AllBooks();
  // The books with this body text, identifier or key digest.
  QList<TIndexedBook> WithText(const QString& digest);
  QList<TIndexedBook> WithId(const QString& id);
  QList<TIndexedBook> WithKey(const QString& keyDigest);
  // The books sharing any of the three with print, in one look-up.
  QList<TIndexedBook> Sharing(const TBookFingerprint& print);

  // Adds the book, or replaces what the index says of its path.
  void Put(const TIndexedBook& book);
  void Remove(const QString& path);
  // What was put and removed reaches the database; the work goes on in a new transaction.
  void Commit();

  // Longest texts the columns hold; longer identifiers and keys are stored cut.
  static constexpr int kPathChars = 4000;
  static constexpr int kIdChars = 250;
  static constexpr int kKeyChars = 2000;

 private:
  QList<TIndexedBook> Select(const QString& where, const QString& value);
  TFbStatement& Prepared(const QString& where);

  struct TImpl;
  std::unique_ptr<TImpl> d_;
};

}  // namespace shelvix
