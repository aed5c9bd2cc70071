#pragma once
// Binary data checked outside the schema validator. Embedded pictures are most of the
// bytes of a book, and the validator's check of base64 text (it decodes the whole text
// into a buffer it then throws away) costs about half of validating a book. Where the
// schema declares a child of the root element as base64 text and nothing else, the
// text is checked here by the validator's own rule and the element is validated
// without it: an empty text is valid base64, so the verdict is the validator's.

#include <QByteArray>
#include <QString>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace shelvix {

// A child of a root element (local names, in the schema's target namespace) whose type
// is base64 text with attributes, declared so everywhere under that root.
struct TBase64Child {
  QByteArray Root;
  QByteArray Child;
};

// The base64 children the schema file itself declares (types defined in the file, not
// in files it includes). Nothing when the file cannot be read.
std::vector<TBase64Child> FindBase64Children(const QString& xsdFile);

// Takes the text out of the root's base64 children whose text passes the validator's
// base64Binary check, for as long as it lives; the nodes go back unchanged. The check:
// characters other than the 64 digits and "=" are ignored; no digit after the first
// "="; at most two "=", the digit count fitting them, the unused bits zero. Children
// that hold anything but text, or an attribute of the schema instance namespace, keep
// their text, and the validator checks them itself.
class TBase64TextAside {
 public:
  TBase64TextAside(_xmlDoc* doc, const std::vector<TBase64Child>& children, const QByteArray& namespaceUri);
  ~TBase64TextAside();
  TBase64TextAside(const TBase64TextAside&) = delete;
  TBase64TextAside& operator=(const TBase64TextAside&) = delete;

 private:
  struct TAside {
    _xmlNode* element;
    _xmlNode* first;
    _xmlNode* last;
  };
  std::vector<TAside> aside_;
};

}  // namespace shelvix
