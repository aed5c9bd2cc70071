#pragma once
// The image references of a book by link name: sorted, a name may occur several times.

#include "model/FB2ImageLink.h"

#include <memory>
#include <vector>

namespace shelvix {

class TPicLinksList {
 public:
  // Adds the link under its name, behind links of the same name; returns its index.
  qsizetype Add(const QString& name, std::unique_ptr<TFB2ImageLink> link);
  // True with Index at the first link of this name, or false with Index where it
  // would be inserted. Names compare ordinally, case-sensitively.
  bool Find(const QString& name, qsizetype& Index) const;
  // -1 when no link has this name.
  qsizetype IndexOf(const QString& name) const;
  // Files every link of oldName under newName, behind the links already there, and
  // keeps the list sorted. The links themselves are not touched.
  void Rename(const QString& oldName, const QString& newName);

  qsizetype Count() const { return qsizetype(FItems.size()); }
  const QString& Names(qsizetype index) const { return FItems[size_t(index)].Name; }
  TFB2ImageLink* Objects(qsizetype index) const { return FItems[size_t(index)].Link.get(); }
  void Clear() { FItems.clear(); }

 private:
  struct TItem {
    QString Name;
    std::unique_ptr<TFB2ImageLink> Link;
  };
  std::vector<TItem> FItems;
};

}  // namespace shelvix
