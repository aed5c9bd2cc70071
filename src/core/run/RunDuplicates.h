#pragma once
// The duplicate check of a run over the book index: which book of the collection a book
// in hand repeats (the same body text or identifier as another file), which it may be
// another edition of (the same author, title and series, another text), and the index
// kept up with the books the run places.

#include "bookindex/BookIndex.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace shelvix {

class TFbConnection;
struct TMySettings;

struct TDuplicateMatch {
  std::optional<TIndexedBook> Same;  // a file holding the same book
  QStringList Possible;              // files of the same key with another text
};

class TRunDuplicates {
 public:
  // Over the index of the reference database; the books the run places go into it under
  // the output folder of their fate (not the duplicates folder). A preview reads the
  // index only.
  TRunDuplicates(TFbConnection& connection, const TMySettings& settings, bool preview);
  ~TRunDuplicates();

  // What the index holds of the book, every entry checked against the disk first (an
  // entry whose file is gone or changed leaves the index). The book's own input, when
  // indexed, is no duplicate of it.
  // Of several files holding the book, the best is named.
  TDuplicateMatch Find(const TBookFingerprint& print, const QString& ownInput);
  // Whether the book is the better copy of the two: the higher document version, then
  // the larger file (for a book in an archive, the archive).
  static bool Better(const TBookFingerprint& print, qint64 size, const TIndexedBook& other);

  // A book was written to output (the file; for a packed book the archive, entry the
  // book inside it); input, when the run removes it, leaves the index.
  void Placed(const QString& output, const QString& entry, const TBookFingerprint& print, const QString& input);
  // A run that did not end cleanly may have placed books the index did not learn of: when
  // its marker file is still there, the output folders are indexed again (files unchanged
  // since they were indexed are not read), each with a line for the log. Then the marker
  // of this run is set; false, with the reason in *error, when it cannot be.
  bool BeginRun(const QString& marker, const QString& scratchDir, const std::function<void(const QString&)>& log,
                QString* error);
  // The run ended: what was recorded reaches the database and the marker goes.
  void EndRun();

  // A file of the index went elsewhere (into the duplicates folder): its entry goes.
  void Gone(const QString& path);
  // What was recorded reaches the database.
  void Commit();

 private:
  // The output folder an output lies in, resolved; empty outside them.
  QString FolderOf(const QString& output) const;

  TBookIndex index_;
  bool preview_;
  std::vector<QString> folders_;  // the output folders of the fates, resolved
  int sinceCommit_ = 0;
  QString marker_;
};

}  // namespace shelvix
