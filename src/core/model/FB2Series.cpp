/*
 * Models a sequence element as a tree: the name and number attributes are tags on the element, and
 * nested sequences become SubSeries, loaded recursively. Saving goes through SaveSeriesTo, which
 * attaches a series to its element, writes its attributes and then rebuilds its nested sequences
 * the same way. Elements the series were loaded from are reused wherever they are still in place.
 */
#include "model/FB2Series.h"

#include "model/Fb2Dom.h"

#include <algorithm>

namespace shelvix {

namespace {
const QString kSequence = QStringLiteral("sequence");
}

TFB2Series::TFB2Series(const TXmlNode& aNode)
    : TFB2TagData(aNode, kSequence),
      SeriesName(TXmlNode(), QStringLiteral("name")),
      SeriesNum(TXmlNode(), QStringLiteral("number")) {
  // The attribute tags start without a node; Load attaches each one to the element and reads its
  // attribute.
  if (aNode) {
    SeriesName.Load(aNode, SeriesName.AttrName());
    SeriesNum.Load(aNode, SeriesNum.AttrName());
  }
}

TFB2Series* TFB2Series::AddSubSeries(const TXmlNode& aNode) {
  SubSeries.push_back(std::make_unique<TFB2Series>(aNode));
  return SubSeries.back().get();
}

void TFB2Series::LoadSubSeries() {
  for (TXmlNode child = Node().FirstChild(); child; child = child.NextSibling()) {
    // Each sub-series loads its own children before the next sibling is read, so the tree keeps
    // document order.
    if (IsElementNamed(child, kSequence)) AddSubSeries(child)->LoadSubSeries();
  }
}

void TFB2Series::SetNode(const TXmlNode& node) {
  TFB2TagData::SetNode(node);
  SeriesName.SetNode(node);
  SeriesNum.SetNode(node);
}

void TFB2Series::SaveToXML() {
  // Only the attributes are written; the content of the series' own element is not touched.
  SeriesName.SetValueToXML();
  SeriesNum.SetValueToXML();
}

void TFB2Series::SaveSubSeriesToXML() {
  const TXmlNode element = Node();
  // Only nested sequences that some sub-series still owns are kept; any other, such as the element
  // of a removed sub-series, is taken out.
  RemoveChildElements(element, kSequence, [this](const TXmlNode& child) {
    return std::any_of(SubSeries.begin(), SubSeries.end(), [&](const auto& sub) { return sub->Node() == child; });
  });
  for (const auto& sub : SubSeries) {
    // A sub-series whose element is gone or sits under another parent gets a new element, appended
    // here.
    const TXmlNode subElement = ElementFor(element, sub->Node(), kSequence);
    element.ChildNodes().Add(subElement);  // keeps the list order
    SaveSeriesTo(*sub, subElement);
  }
}

bool TFB2Series::Modified() const {
  return TFB2TagData::Modified() || SeriesName.Modified() || SeriesNum.Modified() ||
         std::any_of(SubSeries.begin(), SubSeries.end(), [](const auto& sub) { return sub->Modified(); });
}

void SaveSeriesTo(TFB2Series& series, const TXmlNode& element) {
  series.SetNode(element);
  series.SaveToXML();
  series.SaveSubSeriesToXML();
}

}  // namespace shelvix
