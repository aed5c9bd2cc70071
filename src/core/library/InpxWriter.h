#pragma once
// Writes the catalogue of a library (an .inpx file, itself a ZIP) from its state: one
// .inp file per archive, named like the archive without ".zip", with the lines of its
// books (CR LF) in LibId order, collection.info and version.info. It takes the place of
// the earlier catalogue only when complete and on disk.

#include <QString>

namespace shelvix {

class TLibraryState;

// The type number of collection.info: FB2 books kept in archives.
inline constexpr int kInpxCollectionType = 65536;

// The .inp file name of an archive ("fb2-000001-001000.zip" → "fb2-000001-001000.inp").
QString InpFileNameOf(const QString& archive);

// Writes path from state; description is the fourth line of collection.info. False
// with the reason in *error; path is then as it was.
bool WriteInpx(const QString& path, const TLibraryState& state, const QString& description, QString* error);

// The version.info of the catalogue at path (its first line); empty when there is no
// catalogue or it cannot be read.
QString ReadInpxVersion(const QString& path);

}  // namespace shelvix
