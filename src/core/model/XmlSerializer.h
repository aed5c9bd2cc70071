#pragma once
// Writes libxml2 trees as XML text (internal to src/core/model).
//
// With auto-indent, an element whose content is elements only (and that is not a
// mixed-content element such as p) is written with each child on its own line, one
// indent string per nesting level. Everything else, in particular every text and
// mixed-content element, is written exactly as it is in the tree.

#include <QByteArray>

#include <libxml/tree.h>

namespace shelvix {

class TXmlSerializer {
 public:
  // One node and its subtree as UTF-8, without declaration.
  static QByteArray NodeUtf8(const xmlNode* node, const QByteArray& indent, bool autoIndent);
  // The whole document: declaration (naming declaredEncoding when it is not empty),
  // then every top-level node on its own line; written in outputEncoding (empty: UTF-8),
  // characters the encoding lacks as character references. Throws TXmlError.
  static QByteArray DocumentBytes(const xmlDoc* doc, const QByteArray& declaredEncoding,
                                  const QByteArray& outputEncoding, const QByteArray& indent, bool autoIndent);
};

}  // namespace shelvix
