#pragma once
// Text of a book for language detection, for the content search and for a glance at
// the book in the editor.

#include <QString>
#include <QStringList>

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

// The opening of a book for a reader's glance: the paragraphs of title-info's annotation
// and the first paragraphs of the first body (titles, paragraphs, poem lines, subtitles),
// each with its white space collapsed, at most about maxChars characters of each (the
// last paragraph cut with "…"). Pictures and notes are left out.
struct TBookOpening {
  QStringList Annotation;
  QStringList Paragraphs;
};
TBookOpening GetBookOpening(const TXmlDocument& document, int maxChars);

}  // namespace shelvix
