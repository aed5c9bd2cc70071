/*
 * Keeps image links sorted by name and allows repeated names. Add inserts a link behind equal
 * names with upper_bound, Find lands on the first of them with lower_bound, and Rename relies on
 * both.
 */
#include "model/PicLinksList.h"

#include <algorithm>
#include <iterator>

namespace shelvix {

qsizetype TPicLinksList::Add(const QString& name, std::unique_ptr<TFB2ImageLink> link) {
  const auto place = std::upper_bound(FItems.begin(), FItems.end(), name, [](const QString& value, const TItem& item) {
    return QString::compare(value, item.Name) < 0;
  });
  const auto inserted = FItems.insert(place, TItem{name, std::move(link)});
  return inserted - FItems.begin();
}

bool TPicLinksList::Find(const QString& name, qsizetype& Index) const {
  const auto place = std::lower_bound(FItems.begin(), FItems.end(), name, [](const TItem& item, const QString& value) {
    return QString::compare(item.Name, value) < 0;
  });
  Index = place - FItems.begin();
  return place != FItems.end() && place->Name == name;
}

qsizetype TPicLinksList::IndexOf(const QString& name) const {
  qsizetype index = 0;
  return Find(name, index) ? index : -1;
}

void TPicLinksList::Rename(const QString& oldName, const QString& newName) {
  qsizetype first = 0;
  if (oldName == newName || !Find(oldName, first)) return;
  const auto begin = FItems.begin() + first;
  // The run of oldName entries ends at the first different name; because the list is sorted, they
  // are all adjacent.
  const auto end = std::find_if(begin, FItems.end(), [&](const TItem& item) { return item.Name != oldName; });
  std::vector<TItem> moved(std::make_move_iterator(begin), std::make_move_iterator(end));
  FItems.erase(begin, end);
  // Each re-Add goes behind the one before it, so the links keep their order under newName.
  for (TItem& item : moved) Add(newName, std::move(item.Link));
}

}  // namespace shelvix
