#pragma once
// The table of known genre codes, read from the genres file "genres.rus.txt".

#include "text/ListSorted.h"

#include <QString>

#include <memory>
#include <vector>

namespace shelvix {

struct TGenre {
  QString Name;    // genre code
  QString DescRu;  // Russian description
  QString DescEn;  // English description
  QString GroupName;
  QString GroupId;
};

// Genre records in ascending order of their code (ordinal, case-sensitive); each
// code occurs once. The list owns its records.
class TGenreList : public TListSorted<TGenre> {
 public:
  TGenreList() = default;
  ~TGenreList() override;
  TGenreList(const TGenreList&) = delete;
  TGenreList& operator=(const TGenreList&) = delete;

  int Compare(const TGenre* item1, const TGenre* item2) const override;

  // Binary search by code: true with Index at the entry, or false with Index at the
  // position where the code would be inserted.
  bool Find(const QString& S, qsizetype& Index) const;
  // The record of a code, or nullptr.
  const TGenre* FindGenre(const QString& S) const;

  // Replaces the list by the genres of the file. Genre lines begin with a space:
  // " code   Russian description…English description"; every other line starts a
  // group: "Group name…English name: group id". A code listed twice keeps its first
  // line. Returns false, with a message naming the file, when it cannot be read.
  bool LoadFromFile(const QString& FN, QString* error = nullptr);
  // Reads the lines of a genres file (as LoadFromFile, without the file).
  void LoadFromLines(const QStringList& lines);

  void ClearData();

 private:
  void AddGenre(std::unique_ptr<TGenre> genre, qsizetype index);

  std::vector<std::unique_ptr<TGenre>> FRecords;
};

}  // namespace shelvix
