/*
 * Keeps a date element's text in the inherited tag and its value attribute in DateValue,
 * forwarding every load, clear, node change and save to both so they share one element.
 */
#include "model/FB2Date.h"

namespace shelvix {

namespace {
const QString kValue = QStringLiteral("value");
}

TFB2Date::TFB2Date(const TXmlNode& aNode) : TFB2TagData(aNode), DateValue(TXmlNode(), kValue) {
  if (aNode) DateValue.Load(aNode, kValue);
}

void TFB2Date::Load(const TXmlNode& aNode) {
  TFB2TagData::Load(aNode);
  DateValue.Load(aNode, kValue);
}

void TFB2Date::Clear() {
  TFB2TagData::Clear();
  DateValue.Clear();
  // Clear also resets the attribute name, so it is set again here.
  DateValue.SetAttrName(kValue);
}

void TFB2Date::SetNode(const TXmlNode& node) {
  TFB2TagData::SetNode(node);
  DateValue.SetNode(node);
}

void TFB2Date::SaveToXML() {
  SetValueToXML();
  DateValue.SetOptionalAttributeToXML();
}

bool TFB2Date::Modified() const { return TFB2TagData::Modified() || DateValue.Modified(); }

}  // namespace shelvix
