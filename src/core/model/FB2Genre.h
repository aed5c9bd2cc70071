#pragma once
// A genre of a book: the "genre" element's text is the genre code, its optional
// "match" attribute a percentage.

#include "model/FB2TagData.h"

namespace shelvix {

class TFB2Genre : public TFB2TagData {
 public:
  // With a node, loads the code and the match attribute.
  explicit TFB2Genre(const TXmlNode& aNode = {});

  void SetNode(const TXmlNode& node);
  // Writes the code; a non-empty match is written, an empty one removes the attribute.
  void SaveToXML();
  // The code or the match is modified.
  bool Modified() const;

  TFB2TagData GenreMatch;
};

}  // namespace shelvix
