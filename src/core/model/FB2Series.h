#pragma once
// A series of a book: a "sequence" element with its "name" and "number" attributes
// and the sequences nested in it.

#include "model/FB2TagData.h"

#include <memory>
#include <vector>

namespace shelvix {

// Options of the series rule that matched (Noptions).
enum TSeriesOption : int {
  soSharedByAuthors = 1,  // the series is shared by several authors
  soNoRename = 2,         // not used in file names
  soPublisher = 4,        // a publisher's series
};

class TFB2Series : public TFB2TagData {
 public:
  // With a node, loads the name and number attributes (not the nested sequences).
  explicit TFB2Series(const TXmlNode& aNode = {});

  // A series for a nested element, appended to SubSeries.
  TFB2Series* AddSubSeries(const TXmlNode& aNode);
  // Every child "sequence" of the series' element becomes a sub-series, recursively.
  void LoadSubSeries();

  void SetNode(const TXmlNode& node);
  // Writes name and number as attributes; a blank value removes an existing one.
  void SaveToXML();
  // Places every sub-series in a nested "sequence" element of this series' element, in
  // order and depth first, reusing the elements they were loaded from; other nested
  // sequences are removed.
  void SaveSubSeriesToXML();

  // The name, the number, the series' own tag or any sub-series is modified.
  bool Modified() const;

  TFB2TagData SeriesName;
  TFB2TagData SeriesNum;
  std::vector<std::unique_ptr<TFB2Series>> SubSeries;
  int Noptions = 0;  // TSeriesOption bits of the matching rule
  QString NameData;  // the series name for file names, from the matching rule
};

// Writes a series into element: attributes, then its sub-series.
void SaveSeriesTo(TFB2Series& series, const TXmlNode& element);

}  // namespace shelvix
