/*
 * Reads and writes the FB2 identifier and language, and computes MD5 digests. Child returns a null
 * node for a null parent, so a chain of lookups yields null as soon as one element is missing.
 * MakeId fills an identifier mask, and SetFB2Id stores the result through SetNodeid.
 */
#include "model/BookIdentifiers.h"

#include "xml/XmlDocument.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

namespace shelvix {

namespace {

TXmlNode Child(const TXmlNode& node, const char* name) {
  return node ? node.ChildNodes().FindNode(QString::fromLatin1(name)) : TXmlNode();
}

QByteArray Utf16LeBytes(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (QChar c : text) {
    // Each UTF-16 code unit is written low byte first, so "A" becomes 41 00 and a surrogate pair
    // becomes four bytes.
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

}  // namespace

QString GetFB2Id(const TXmlDocument& doc) {
  const TXmlNode id = Child(Child(Child(doc.DocumentElement(), "description"), "document-info"), "id");
  return id ? id.Text() : QString();
}

QString GetFB2Language(const TXmlDocument& doc) {
  const TXmlNode lang = Child(Child(Child(doc.DocumentElement(), "description"), "title-info"), "lang");
  return lang ? lang.Text().trimmed() : QString();
}

QString MakeId(const TXmlDocument& doc, const QString& idMask, qint64& idCount) {
  QString id = idMask;
  id.replace(QStringLiteral("#DATETIME"), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")),
             Qt::CaseInsensitive);
  id.replace(QStringLiteral("#CNT"), QString::number(idCount), Qt::CaseInsensitive);
  if (id.contains(QStringLiteral("#MD5HASH"), Qt::CaseSensitive)) {
    const TXmlNode body = Child(doc.DocumentElement(), "body");
    QString text = body ? body.Xml() : QString();
    // Books without a body would all get the digest of an empty text: theirs is that of
    // the whole book, which is what tells them apart.
    if (text.isEmpty() && doc.DocumentElement()) text = doc.DocumentElement().Xml();
    id.replace(QStringLiteral("#MD5HASH"), DigestToText(MD5OfText(text)), Qt::CaseInsensitive);
  }
  // The counter advances even when the mask has no "#CNT".
  ++idCount;
  return id;
}

bool SetFB2Id(TXmlDocument& doc, const QString& aId) {
  const TXmlNode description = Child(doc.DocumentElement(), "description");
  if (!description) return false;
  TXmlNode info = Child(description, "document-info");
  if (!info) {
    try {
      // A TXmlError thrown while adding becomes a false result instead of leaving the call.
      info = description.AddChild(QStringLiteral("document-info"), 1);
    } catch (const TXmlError&) {
      return false;
    }
    if (!info) return false;
  }
  SetNodeid(info, QStringLiteral("id"), aId);
  return true;
}

void SetNodeid(const TXmlNode& node, const QString& tagname, const QString& data) {
  const TXmlNodeList children = node.ChildNodes();
  // An existing element keeps its place and only takes the new value.
  if (const TXmlNode existing = children.FindNode(tagname)) {
    existing.SetNodeValue(data);
    return;
  }
  for (const char* follower : {"version", "history", "publisher"}) {
    if (const TXmlNode next = children.FindNode(QString::fromLatin1(follower))) {
      node.AddChild(QStringLiteral("id"), children.IndexOf(next)).SetNodeValue(data);
      return;
    }
  }
  node.AddChild(tagname).SetNodeValue(data);
}

QByteArray MD5OfFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  QByteArray block(4096, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(block.data(), block.size());
    // A read error discards the partial hash and gives an empty digest. An empty file gives the
    // digest of zero bytes.
    if (n < 0) return {};
    if (n == 0) break;
    hash.addData(QByteArrayView(block.constData(), n));
  }
  return hash.result();
}

QByteArray MD5OfText(const QString& text) {
  return QCryptographicHash::hash(Utf16LeBytes(text), QCryptographicHash::Md5);
}

// Two hexadecimal digits per byte; an empty digest gives an empty text.
QString DigestToText(const QByteArray& digest) { return QString::fromLatin1(digest.toHex()).toUpper(); }

}  // namespace shelvix
