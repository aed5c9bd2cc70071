#pragma once
// The state of an exported library, kept beside its catalogue: the collection's name,
// the catalogue's file and version, and for every book ever exported its line of the
// catalogue, its archive and where it came from. It is what tells a book already
// exported from a new one, and the catalogue is written from it alone.
//
// A UTF-8 text file, LF line ends:
//   shelvix-library 1
//   name<TAB><collection name, percent-encoded>
//   file<TAB><file name of the .inpx, percent-encoded>
//   version<TAB><yyyymmdd of the catalogue, empty before the first>
//   book<TAB><archive><TAB><source><TAB><entry><TAB><size><TAB><modified ns><TAB><.inp line>
// where source is the book's file (or its archive) relative to the exported folder,
// entry its path inside that archive (empty for a loose book), both percent-encoded, and
// size and modified the size and modification time (nanoseconds since the epoch) of that
// file as it was read.

#include "library/InpRecord.h"

#include <QHash>
#include <QString>
#include <vector>

namespace shelvix {

struct TLibraryRecord {
  TInpBook Book;
  QString Archive;  // the archive's file name in the library folder
  QString Source;   // "/" separated, relative to the exported folder
  QString Entry;    // the path inside the archive Source; empty for a loose book
  qint64 SourceSize = -1;
  qint64 SourceModifiedNs = 0;
};

class TLibraryState {
 public:
  static constexpr const char* kFileName = "shelvix-library.state";

  QString Name;
  QString InpxFile;
  QString Version;
  std::vector<TLibraryRecord> Records;  // by LibId

  // False with the reason in *error when the file cannot be read or is not a state of
  // this format (a line that does not parse is named by its number).
  bool Load(const QString& path, QString* error);
  QByteArray Serialize() const;
  // The largest LibId recorded; 0 when none.
  qint64 MaxLibId() const;
  // The archives recorded, each once.
  QStringList Archives() const;
};

}  // namespace shelvix
