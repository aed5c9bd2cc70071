#pragma once
// What tells two book files apart as books: the identifier, a digest of the text a
// reader sees, and a key of first author, title and series that editions share.

#include <QString>

namespace shelvix {

class TXmlDocument;
class TFB2FileData;

struct TBookFingerprint {
  QString Id;          // description/document-info/id, trimmed
  QString TextDigest;  // SHA-1 (hex) of the bodies' text, white space collapsed; empty for no text
  QString Key;         // first author, title, series and number, normalised (BookKey)
  QString KeyDigest;   // SHA-1 (hex) of Key; empty when the book has no title
  QString Version;     // description/document-info/version, trimmed
};

// The fingerprint of a loaded book through its description model; textDigest, when not
// empty, is the BodyTextDigest of the document, taken before.
TBookFingerprint FingerprintOf(const TXmlDocument& document, const TFB2FileData& description,
                               const QString& textDigest = QString());
// The same, reading the description itself.
TBookFingerprint FingerprintOf(TXmlDocument& document);

// The digest of the text of every body element: what a reader sees, whatever the
// description, the line breaks, the indentation or the markup within the paragraphs.
// White space runs count as one blank; paragraphs, titles and verse lines are apart.
QString BodyTextDigest(const TXmlDocument& document);

// Author, title, series and number in one text: lower case, "ё" as "е", punctuation
// left out, white space collapsed, parts separated by "|". Empty without a title.
QString BookKey(const QString& lastName, const QString& firstName, const QString& title, const QString& series,
                const QString& number);

// Compares two document versions as the decimal numbers they are ("2.0" above "1.9");
// text that is no number counts as 0. Negative, 0 or positive.
int CompareDocVersions(const QString& a, const QString& b);

}  // namespace shelvix
