/*
 * Each tag keeps the value read from the file and the current value, with a modified flag that
 * SetNewValue sets and that loading and writing clear. Loading reads an attribute when an
 * attribute name is set, and otherwise the text of a text element. The two attribute writers
 * differ only in how they treat a blank value.
 */
#include "model/FB2TagData.h"

#include <QStringList>

namespace shelvix {

namespace {

void RemoveAttribute(const TXmlNode& node, const QString& name) { node.AttributeNodes().Delete(name); }

}  // namespace

TFB2TagData::TFB2TagData(const TXmlNode& aNode, const QString& aAttrName) : FNode(aNode), FAttrName(aAttrName) {
  if (aNode && aNode.IsTextElement()) {
    if (const std::optional<QString> value = aNode.NodeValue()) TakeValue(*value);
  }
}

void TFB2TagData::Load(const TXmlNode& aNode, const QString& aAttrName) {
  FNode = aNode;
  FAttrName = aAttrName;
  FModified = false;
  FCheckErrorCode = 0;
  // With a null node the old values stay, but the tag is now detached, so a later SetValueToXML
  // returns false.
  if (!aNode) return;
  if (IsAttribute()) {
    // An absent attribute puts an empty string in both values, unlike a null node, which keeps
    // them.
    TakeValue(aNode.Attribute(aAttrName).value_or(QString()));
    return;
  }
  if (aNode.IsTextElement()) {
    if (const std::optional<QString> value = aNode.NodeValue()) TakeValue(*value);
  }
}

void TFB2TagData::Clear() {
  FNewValue.clear();
  FOldValue.clear();
  FCheckErrorCode = 0;
  FModified = false;
  FNode = TXmlNode();
  Warnings.clear();
}

bool TFB2TagData::SetValueToXML() {
  if (!FNode) return false;
  if (IsAttribute()) {
    // For example, "  " counts as blank: an existing attribute is removed and none is created,
    // while an element would get the two spaces as its text.
    const bool blank = FNewValue.trimmed().isEmpty();
    if (blank && FNode.HasAttribute(FAttrName)) RemoveAttribute(FNode, FAttrName);
    else if (!blank) FNode.SetAttribute(FAttrName, FNewValue);
  } else {
    FNode.SetNodeValue(FNewValue);
  }
  FModified = false;
  return true;
}

bool TFB2TagData::SetOptionalAttributeToXML() {
  if (!FNode) return false;
  // Unlike SetValueToXML, this check does not trim, so a value of one space is written as the
  // attribute.
  if (FNewValue.isEmpty()) {
    if (FNode.HasAttribute(FAttrName)) RemoveAttribute(FNode, FAttrName);
  } else {
    FNode.SetAttribute(FAttrName, FNewValue);
  }
  FModified = false;
  return true;
}

void TFB2TagData::WriteTo(const TXmlNode& node) {
  // Computed before FNode is replaced: unchanged means the same element and no edit since the last
  // load or write.
  const bool unchanged = node == FNode && !FModified;
  FNode = node;
  // An attribute tag is always written; only an element tag skips the write, so that its child
  // content is not replaced by plain text.
  if (unchanged && !IsAttribute()) return;
  SetValueToXML();
}

QString TFB2TagData::GetWarningStr() const {
  QStringList lines;
  for (const TWarningLine& line : Warnings) lines << line.Text;
  return lines.join(QStringLiteral("\r\n"));
}

void TFB2TagData::SetNewValue(const QString& value) {
  FNewValue = value;
  FModified = true;
}

void TFB2TagData::TakeValue(const QString& value) {
  FNewValue = value;
  // Both values are made equal, so a freshly read value carries no edit.
  FOldValue = value;
}

}  // namespace shelvix
