#pragma once
// Text of a book for language detection and for the content search.

#include <QString>

namespace shelvix {

class TXmlDocument;
class TXmlNode;

// The text of the bodies for language detection: about N characters after the first
// 4,096, without digits, punctuation and white space runs collapsed to one blank.
QString GetBodyText(const TXmlDocument& document, int N);
// The text of a subtree, each text element's value followed by CR LF.
QString GetXmlText(const TXmlNode& node);

}  // namespace shelvix
