#pragma once
// Text of a book for language detection and for the content search.

#include <QString>

namespace shelvix {

class TXmlDocument;
class TXmlNode;
struct TMySettings;

// The text of the bodies for language detection: about N characters after the first
// 4,096, without digits, punctuation and white space runs collapsed to one blank.
QString GetBodyText(const TXmlDocument& document, int N);
// How many characters of body text language detection looks at (LangDetectStrSize KB).
int LanguageTextSize(const TMySettings& settings);
// The text of a subtree, each text element's value followed by CR LF.
QString GetXmlText(const TXmlNode& node);

}  // namespace shelvix
