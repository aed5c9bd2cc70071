/*
 * Keeps a genre's code and its "match" attribute as two tags on the same element, so setting the
 * node, saving and the modified check handle both together.
 */
#include "model/FB2Genre.h"

namespace shelvix {

// The match tag starts without a node; Load attaches it to the genre element and reads the
// attribute.
TFB2Genre::TFB2Genre(const TXmlNode& aNode) : TFB2TagData(aNode), GenreMatch(TXmlNode(), QStringLiteral("match")) {
  if (aNode) GenreMatch.Load(aNode, GenreMatch.AttrName());
}

void TFB2Genre::SetNode(const TXmlNode& node) {
  TFB2TagData::SetNode(node);
  GenreMatch.SetNode(node);
}

void TFB2Genre::SaveToXML() {
  SetValueToXML();
  GenreMatch.SetOptionalAttributeToXML();
}

bool TFB2Genre::Modified() const { return TFB2TagData::Modified() || GenreMatch.Modified(); }

}  // namespace shelvix
