#pragma once
// Writes libxml2 trees as XML text (internal to src/core/model).
//
// With auto-indent, an element whose content is elements only (and that is not a
// mixed-content element such as p) is written with each child on its own line, one
// indent string per nesting level. Everything else, in particular every text and
// mixed-content element, is written exactly as it is in the tree.

#include <QByteArray>

#include <libxml/tree.h>

class QIODevice;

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
  // Throws TXmlError "кодировка … не поддерживается" unless encoding (empty: UTF-8) can
  // be written.
  static void RequireEncoding(const QByteArray& encoding);
  // DocumentBytes with one encoding for both, written into an open device as it is
  // produced. Throws TXmlError for an encoding it cannot write; a failing device only
  // shows in the device's own error state.
  static void WriteDocument(const xmlDoc* doc, const QByteArray& encoding, const QByteArray& indent, bool autoIndent,
                            QIODevice& device);
  // A formatted book into an open device: the declaration <?xml version="1.0"
  // encoding="…"?> (no encoding pseudo-attribute when encoding is empty), a line break,
  // the root element laid out with indent, a line break; in that encoding. Every start
  // tag, the indented ones included, is spelled as libxml2 spells it, so the bytes are
  // those of the laid-out root read back with white space kept and saved. Errors as
  // WriteDocument.
  static void WriteFormatted(const xmlDoc* doc, const QByteArray& encoding, const QByteArray& indent, bool autoIndent,
                             QIODevice& device);
};

}  // namespace shelvix
