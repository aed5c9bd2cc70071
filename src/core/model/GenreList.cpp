/*
 * Builds a table of genre records, sorted by code, from the lines of a genres file and looks codes
 * up in it. LoadFromLines reads the lines once and remembers the current group, so each genre line
 * takes that group. It calls Find both to skip a repeated code and to get the insertion point that
 * AddGenre passes to the sorted base list. The base list holds raw pointers while FRecords owns
 * the records, so the two must change together.
 */
#include "model/GenreList.h"

#include "text/TextFileLines.h"
#include "text/TextWords.h"

#include <QStringList>

#include <tuple>
#include <utility>

namespace shelvix {

namespace {

constexpr QChar kEllipsis = u'\u2026';

// The trimmed parts before and behind the first ellipsis; the second is empty
// without one.
std::pair<QString, QString> SplitAtEllipsis(const QString& text) {
  const qsizetype at = text.indexOf(kEllipsis);
  if (at < 0) return {text.trimmed(), QString()};
  return {text.left(at).trimmed(), text.mid(at + 1).trimmed()};
}

}  // namespace

TGenreList::~TGenreList() = default;

int TGenreList::Compare(const TGenre* item1, const TGenre* item2) const {
  return QString::compare(item1->Name, item2->Name, Qt::CaseSensitive);
}

bool TGenreList::Find(const QString& S, qsizetype& Index) const {
  qsizetype low = 0;
  qsizetype high = Count();
  while (low < high) {
    const qsizetype middle = low + (high - low) / 2;
    const int order = QString::compare(Items(middle)->Name, S, Qt::CaseSensitive);
    if (order == 0) {
      Index = middle;
      return true;
    }
    if (order < 0) low = middle + 1;
    else high = middle;
  }
  // On a miss, low is the insertion point: with codes A, C, E and S = D, the search ends with low
  // = 2, between C and E.
  Index = low;
  return false;
}

const TGenre* TGenreList::FindGenre(const QString& S) const {
  qsizetype index = 0;
  return Find(S, index) ? Items(index) : nullptr;
}

bool TGenreList::LoadFromFile(const QString& FN, QString* error) {
  QStringList lines;
  if (!ReadTextFileLines(FN, lines, error)) return false;
  LoadFromLines(lines);
  return true;
}

void TGenreList::LoadFromLines(const QStringList& lines) {
  ClearData();
  const TWordSeparatorsScope separators(QStringLiteral(" \t"));
  QString groupName;
  QString groupId;
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    // The untrimmed line is tested, so only a line starting with a space is a genre line. A
    // tab-indented line starts a group, and an empty line clears the current group name and id.
    if (!trimmed.isEmpty() && line.startsWith(u' ')) {
      auto genre = std::make_unique<TGenre>();
      genre->Name = FirstWord(trimmed);
      qsizetype index = 0;
      if (Find(genre->Name, index)) continue;  // the first line of a code wins
      QString rest = trimmed;
      DeleteFirstWord(rest);
      std::tie(genre->DescRu, genre->DescEn) = SplitAtEllipsis(rest);
      genre->GroupName = groupName;
      genre->GroupId = groupId;
      AddGenre(std::move(genre), index);
      continue;
    }
    const auto [name, behind] = SplitAtEllipsis(trimmed);
    groupName = name;
    const qsizetype colon = behind.indexOf(u':');
    // "Fiction…Fiction: 12" gives the group name "Fiction" and the id "12"; without a colon the id
    // is empty.
    groupId = colon < 0 ? QString() : behind.mid(colon + 1).trimmed();
  }
}

void TGenreList::ClearData() {
  // The sorted view is emptied before the owned records are freed, so it never points at a deleted
  // record.
  Clear();
  FRecords.clear();
}

void TGenreList::AddGenre(std::unique_ptr<TGenre> genre, qsizetype index) {
  Insert(index, genre.get());
  FRecords.push_back(std::move(genre));
}

}  // namespace shelvix
