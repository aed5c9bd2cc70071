#pragma once
// Book identifiers (description/document-info/id) and the MD5 digests of files and texts.

#include <QByteArray>
#include <QString>

namespace shelvix {

class TXmlDocument;
class TXmlNode;

// The text of description/document-info/id; empty when an element is missing or empty.
QString GetFB2Id(const TXmlDocument& doc);
// The text of description/title-info/lang, trimmed; empty when missing.
QString GetFB2Language(const TXmlDocument& doc);
// A new identifier from the mask: "#DATETIME" and "#CNT" (any case) replaced, and, when
// "#MD5HASH" occurs in exactly that case, every "#MD5HASH" (any case) replaced by the
// digest of the XML text of the first "body" (of the whole root element when the book
// has no body text). Advances idCount.
QString MakeId(const TXmlDocument& doc, const QString& idMask, qint64& idCount);
// Writes the identifier, creating document-info after the description's first child
// when needed; false when there is no description or document-info cannot be made.
bool SetFB2Id(TXmlDocument& doc, const QString& aId);
// Sets the child tagname of node, or creates it before version, history or publisher
// (the first of them that exists), else at the end.
void SetNodeid(const TXmlNode& node, const QString& tagname, const QString& data);

// RFC 1321 digests: a file read in blocks; a text over its UTF-16LE bytes. An empty
// digest means the file could not be read.
QByteArray MD5OfFile(const QString& fileName);
QByteArray MD5OfText(const QString& text);
// 32 upper-case hexadecimal digits.
QString DigestToText(const QByteArray& digest);

}  // namespace shelvix
