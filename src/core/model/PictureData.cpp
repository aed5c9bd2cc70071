#include "model/PictureData.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <cstring>

namespace shelvix {

namespace {

// CRC-32 of PNG chunks (and ZIP, gzip): reflected polynomial 0xEDB88320.
quint32 Crc32(const char* data, qsizetype length) {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFu;
  for (qsizetype i = 0; i < length; ++i) crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// PNG data is whole when its chunks follow each other up to the closing IEND chunk
// and every critical chunk (type beginning with a capital) has its checksum, which is
// what the PNG decoder insists on (it does not read the end chunk's own checksum).
// Walking the chunks needs no memory for pixels.
bool IsCompletePng(const QByteArray& data) {
  constexpr qsizetype kSignatureSize = 8;
  constexpr qsizetype kChunkHead = 8;  // length and type
  constexpr qsizetype kChunkCrc = 4;
  qsizetype at = kSignatureSize;
  while (data.size() - at >= kChunkHead) {
    const char* chunk = data.constData() + at;
    const char* type = chunk + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    const quint32 length = qFromBigEndian<quint32>(chunk);
    if (length > quint32(data.size() - at - kChunkHead - kChunkCrc)) return false;
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    if (critical && Crc32(type, 4 + length) != qFromBigEndian<quint32>(type + 4 + length)) return false;
    at += kChunkHead + length + kChunkCrc;
  }
  return false;
}

// Reads the data as one format only. The dimensions come from the image header, so a
// picture of any size costs no pixel memory. A JPEG decoder fills whatever a truncated
// scan lacks, so its header is all a decode would check; PNG data must also be whole.
bool ReadAs(const QByteArray& data, const char* format, TPictureInfo& info) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);  // no other reader steps in (GIF, BMP, ...)
  reader.setAutoTransform(false);
  if (!reader.canRead()) return false;
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return false;
  if (qstrcmp(format, "png") == 0 && !IsCompletePng(data)) return false;
  info.Width = size.width();
  info.Height = size.height();
  return true;
}

}  // namespace

bool DecodeBase64Text(QStringView text, QByteArray& data) {
  // Base64 is ASCII: copy it without the white space, straight into the buffer.
  QByteArray compact(text.size(), Qt::Uninitialized);
  char* out = compact.data();
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u' ' || (u >= 0x09 && u <= 0x0D) || (u > 0x7F && c.isSpace())) continue;
    if (u > 0x7F || u < 0x20) return false;
    *out++ = char(u);
  }
  compact.truncate(out - compact.constData());
  auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return false;
  data = std::move(*result);
  return true;
}

bool IsBase64Text(QStringView text) {
  QByteArray data;
  return DecodeBase64Text(text, data);
}

TPictureInfo ReadPictureData(const QByteArray& data, const QString& contentType) {
  struct TAttempt {
    const char* format;
    TImageKind kind;
  };
  constexpr TAttempt kJpeg{"jpeg", imkJepg};
  constexpr TAttempt kPng{"png", imkPng};
  const bool saysJpeg = contentType == u"jpeg" || contentType == u"jpg";
  const std::array<TAttempt, 2> order = saysJpeg ? std::array{kJpeg, kPng} : std::array{kPng, kJpeg};

  TPictureInfo info;
  if (data.isEmpty()) return info;
  for (const TAttempt& attempt : order) {
    if (ReadAs(data, attempt.format, info)) {
      info.Kind = attempt.kind;
      return info;
    }
  }
  return info;
}

}  // namespace shelvix
