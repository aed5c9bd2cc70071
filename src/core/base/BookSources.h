#pragma once
// The book files of a folder, as the library export and the book index read them: books
// (".fb2") and archives (".zip", ".rar", ".7z") at any depth, in the order of their
// relative paths. Hidden
// files and folders (a name starting with ".") and links to folders are not walked.

#include <QString>
#include <functional>
#include <vector>

namespace shelvix {

struct TBookSource {
  QString Relative;  // "/" separated, relative to the folder walked
  bool IsArchive = false;
};

// Whether a name inside an archive is a book.
bool IsBookName(const QString& name);
// Whether a file name is that of an archive looked into for books.
bool IsArchiveName(const QString& name);

// Lists the sources below dir (with a trailing "/"). A folder that cannot be read is
// named to problem and the walk goes on; false when that happened.
bool ListBookSources(const QString& dir, std::vector<TBookSource>& sources,
                        const std::function<void(const QString& folder)>& problem);

}  // namespace shelvix
