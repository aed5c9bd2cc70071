#pragma once
// A date of a book: the "date" element's text is the human-readable date, its
// optional "value" attribute the machine-readable one ("yyyy-mm-dd").

#include "model/FB2TagData.h"

namespace shelvix {

class TFB2Date : public TFB2TagData {
 public:
  explicit TFB2Date(const TXmlNode& aNode = {});

  // The element text into the date's own tag, the value attribute into DateValue.
  void Load(const TXmlNode& aNode);
  void Clear() override;

  void SetNode(const TXmlNode& node);
  // Writes the text; a non-empty value is written, an empty one removes the attribute.
  void SaveToXML();
  // The text or the value is modified.
  bool Modified() const;

  TFB2TagData DateValue;
};

}  // namespace shelvix
