#include "bookindex/BookFingerprint.h"

#include "model/BookIdentifiers.h"
#include "model/FB2FileData.h"
#include "xml/XmlDocument.h"

#include <QCryptographicHash>

namespace shelvix {

namespace {

QString Sha1Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Feeds text into the digest with every run of white space as one blank, none at the
// start; a blank between two texts is written only when a word follows.
class TTextDigest {
 public:
  void Add(QStringView text) {
    QString chunk;
    chunk.reserve(text.size() + 1);
    for (const QChar c : text) {
      if (c.isSpace()) {
        gap_ = true;
        continue;
      }
      if (gap_ && any_) chunk += QLatin1Char(' ');
      gap_ = false;
      any_ = true;
      chunk += c;
    }
    if (!chunk.isEmpty()) hash_.addData(chunk.toUtf8());
  }
  // Text nodes of separate elements are separate words ("<p>a</p><p>b</p>" reads "a b").
  void Break() { gap_ = true; }
  QString Result() { return any_ ? QString::fromLatin1(hash_.result().toHex()) : QString(); }

 private:
  QCryptographicHash hash_{QCryptographicHash::Sha1};
  bool gap_ = false;
  bool any_ = false;
};

void CollectText(const TXmlNode& node, TTextDigest& digest) {
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    switch (child.NodeType()) {
      case TXmlNodeType::Text:
      case TXmlNodeType::CData:
        digest.Add(child.NodeValue().value_or(QString()));
        break;
      case TXmlNodeType::Element:
        digest.Break();
        CollectText(child, digest);
        digest.Break();
        break;
      default:
        break;
    }
  }
}

QString KeyPart(const QString& text) {
  QString out;
  bool gap = false;
  for (QChar c : text.toLower()) {
    if (c == QChar(u'ё')) c = QChar(u'е');
    if (c.isLetterOrNumber()) {
      if (gap && !out.isEmpty()) out += QLatin1Char(' ');
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return out;
}

QString TrimmedText(const TXmlNode& node) { return node ? node.Text().trimmed() : QString(); }

}  // namespace

QString BodyTextDigest(const TXmlDocument& document) {
  TTextDigest digest;
  const TXmlNode root = document.DocumentElement();
  if (!root) return {};
  for (TXmlNode child = root.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXmlNodeType::Element && child.LocalName() == QLatin1String("body")) {
      digest.Break();
      CollectText(child, digest);
    }
  return digest.Result();
}

QString BookKey(const QString& lastName, const QString& firstName, const QString& title, const QString& series,
                const QString& number) {
  const QString t = KeyPart(title);
  if (t.isEmpty()) return {};
  return KeyPart(lastName) + QLatin1Char('|') + KeyPart(firstName) + QLatin1Char('|') + t + QLatin1Char('|') +
         KeyPart(series) + QLatin1Char('|') + KeyPart(number);
}

TBookFingerprint FingerprintOf(const TXmlDocument& document, const TFB2FileData& d) {
  TBookFingerprint f;
  f.Id = GetFB2Id(document).trimmed();
  f.TextDigest = BodyTextDigest(document);
  QString last, first, series, number;
  if (!d.BookAuthors.empty()) {
    last = d.BookAuthors.front()->LName.NewValue();
    first = d.BookAuthors.front()->FName.NewValue();
    if (last.trimmed().isEmpty()) last = d.BookAuthors.front()->Nickname.NewValue();
  }
  if (!d.BookSeries.empty()) {
    series = d.BookSeries.front()->SeriesName.NewValue();
    number = d.BookSeries.front()->SeriesNum.NewValue();
  }
  f.Key = BookKey(last, first, d.BookTitle.NewValue(), series, number);
  f.KeyDigest = f.Key.isEmpty() ? QString() : Sha1Hex(f.Key.toUtf8());
  f.Version = d.DocVersion.NewValue().trimmed();
  return f;
}

TBookFingerprint FingerprintOf(TXmlDocument& document) {
  TFB2FileData description;
  description.LoadData(&document);
  return FingerprintOf(document, description);
}

int CompareDocVersions(const QString& a, const QString& b) {
  // The schema makes the version a decimal number ("1.1", "2.0").
  const double x = a.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  const double y = b.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace shelvix
