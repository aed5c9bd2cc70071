/*
 * Reads an image element's reference attribute, whose name depends on the document's XLink prefix,
 * and keeps the link name (the target without "#") in step with the reference when it is set.
 */
#include "model/FB2ImageLink.h"

namespace shelvix {

QString LinkTarget(const QString& reference) { return reference.startsWith(u'#') ? reference.mid(1) : reference; }

TFB2ImageLink::TFB2ImageLink(const TXmlNode& aNode, const QString& xmlnsl)
    : TFB2TagData(aNode),
      LinkAttr(TXmlNode(), xmlnsl.isEmpty() ? QStringLiteral("href") : xmlnsl + QStringLiteral(":href")) {
  if (!aNode) return;
  LinkAttr.Load(aNode, LinkAttr.AttrName());
  FLinkName = LinkTarget(LinkAttr.NewValue());
}

void TFB2ImageLink::SaveToXML() {
  WriteTo(Node());
  // LinkAttr is attached to the element here, so a link whose node was set after construction
  // still writes its reference to that element.
  LinkAttr.SetNode(Node());
  LinkAttr.SetOptionalAttributeToXML();
}

void TFB2ImageLink::SetLinkName(const QString& value) {
  FLinkName = value;
  LinkAttr.SetNewValue(u'#' + value);
}

}  // namespace shelvix
