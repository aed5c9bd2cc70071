#pragma once
// Book text statistics: how much text the bodies hold and how much base64 data the
// binaries hold, measured with libxml2's streaming reader.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace shelvix {

class TXmlDocument;

// TextLen -1: not measured yet; both -1: the measurement failed.
struct TFb2Stat {
  int TextLen = -1;
  int BinaryLen = -1;
  bool operator==(const TFb2Stat&) const = default;
};

// Counts the events of one parse. Element names are qualified names; character data
// arrives as UTF-8 chunks.
class TFb2StatHandler {
 public:
  explicit TFb2StatHandler(bool aDoUTFDecoding);

  void startElement(QByteArrayView qualifiedName);
  void endElement(QByteArrayView qualifiedName);
  // Adds the chunk's length (UTF-16 units) without leading and trailing blanks and
  // control characters, plus one for a chunk that is not blank, to TextLen inside a
  // body or else to BinaryLen inside a binary.
  void characters(QByteArrayView utf8Chunk);

  int TextLen = 0;
  int BinaryLen = 0;

 private:
  int FBodyCnt = 0;
  int FBinaryCnt = 0;
  bool FDoUTFDecoding;  // kept for the callers' sake; the count does not depend on it
};

// Measures a book given as the complete XML text of its document. The text is read as
// the characters it holds, whatever its declaration says; any reader error gives (-1, -1).
TFb2Stat GetFb2Stat(const QString& xml, bool aDoUTFDecoding);
TFb2Stat GetFb2Stat(const QByteArray& utf8Xml, bool aDoUTFDecoding);
// Measures a loaded document by walking its tree: the same figures as the text of the
// document would give, without writing and reading it.
TFb2Stat GetFb2Stat(const TXmlDocument& doc, bool aDoUTFDecoding);

}  // namespace shelvix
