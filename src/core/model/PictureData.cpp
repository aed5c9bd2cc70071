#include "model/PictureData.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <array>

namespace shelvix {

namespace {

// Decodes the data with the reader of one format only; a null image when it fails.
bool ReadAs(const QByteArray& data, const char* format, TPictureInfo& info)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    info.Width = image.width();
    info.Height = image.height();
    return true;
}

}  // namespace

bool DecodeBase64Text(QStringView text, QByteArray& data)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c.unicode() > 0x7F)
            return false;
        compact.append(char(c.unicode()));
    }
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    data = std::move(*result);
    return true;
}

bool IsBase64Text(QStringView text)
{
    QByteArray data;
    return DecodeBase64Text(text, data);
}

TPictureInfo ReadPictureData(const QByteArray& data, const QString& contentType)
{
    struct TAttempt {
        const char* format;
        TImageKind kind;
    };
    constexpr TAttempt kJpeg{"jpeg", imkJepg};
    constexpr TAttempt kPng{"png", imkPng};
    const bool saysJpeg = contentType == u"jpeg" || contentType == u"jpg";
    const std::array<TAttempt, 2> order = saysJpeg ? std::array{kJpeg, kPng} : std::array{kPng, kJpeg};

    TPictureInfo info;
    if (data.isEmpty())
        return info;
    for (const TAttempt& attempt : order) {
        if (ReadAs(data, attempt.format, info)) {
            info.Kind = attempt.kind;
            return info;
        }
    }
    return info;
}

}  // namespace shelvix
