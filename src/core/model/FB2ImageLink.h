#pragma once
// An "image" element of a book and the picture it refers to.

#include "model/FB2TagData.h"

namespace shelvix {

class TFB2ImageLink : public TFB2TagData {
 public:
  // xmlnsl is the document's XLink prefix: the reference attribute is xmlnsl + ":href"
  // ("href" when the document declares no prefix). With a node, reads the reference;
  // the link name is its target without a leading "#".
  TFB2ImageLink(const TXmlNode& aNode, const QString& xmlnsl);

  // Writes the element's own value, then the reference: an empty reference removes
  // the attribute, any other is written.
  void SaveToXML();

  const QString& LinkName() const { return FLinkName; }
  // Also sets the reference to "#" + name.
  void SetLinkName(const QString& value);
  bool ImageFound() const { return FImageFound; }
  void SetImageFound(bool value) { FImageFound = value; }

  TFB2TagData LinkAttr;

 private:
  QString FLinkName;
  bool FImageFound = false;
};

// The reference target without a leading "#".
QString LinkTarget(const QString& reference);

}  // namespace shelvix
