#pragma once
// A list of pointers kept in the order of a comparison that each descendant defines.

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace shelvix {

// The list does not own its items: a descendant that creates them frees them.
// Items are only ever inserted at their place in the order (Add, or Insert at a
// position that a descendant's own search found), so the list stays sorted.
template <typename TItem>
class TListSorted {
 public:
  TListSorted() = default;
  virtual ~TListSorted() = default;

  // Negative, zero or positive as item1 orders before, with or after item2.
  virtual int Compare(const TItem* item1, const TItem* item2) const = 0;

  // Inserts the item in front of the first item that is not smaller than it
  // (so in front of equal items) and returns its position. Never rejects an item.
  // The list is in order, so a binary search finds the place a scan from the front would.
  qsizetype Add(TItem* item) {
    const auto place = std::partition_point(FItems.begin(), FItems.end(),
                                            [&](const TItem* existing) { return Compare(existing, item) < 0; });
    return Insert(place - FItems.begin(), item);
  }

  qsizetype Insert(qsizetype index, TItem* item) {
    FItems.insert(FItems.begin() + index, item);
    return index;
  }

  void Delete(qsizetype index) { FItems.erase(FItems.begin() + index); }
  void Clear() { FItems.clear(); }

  qsizetype Count() const { return qsizetype(FItems.size()); }
  TItem* Items(qsizetype index) const { return FItems[size_t(index)]; }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<TItem*> FItems;
};

}  // namespace shelvix
