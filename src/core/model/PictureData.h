#pragma once
// Decoding the Base64 text of a book's binary element far enough to know its size,
// pixel dimensions and image kind.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace shelvix {

enum TImageKind : int {
  imkUnk = 0,
  imkJepg = 1,  // a JPEG image
  imkPng = 2,   // a PNG image
};

// Decodes Base64 text, ignoring white space (binaries are wrapped into lines). Any
// other character outside the Base64 alphabet, or bad padding, makes it fail.
bool DecodeBase64Text(QStringView text, QByteArray& data);

// True when the text is Base64 as DecodeBase64Text accepts it.
bool IsBase64Text(QStringView text);

// What decoding found out about picture data.
struct TPictureInfo {
  TImageKind Kind = imkUnk;
  int Width = 0;
  int Height = 0;

  bool IsDecoded() const { return Kind != imkUnk; }
};

// Reads the data as an image: PNG first, then JPEG, unless the content type says
// JPEG ("jpeg" or "jpg"), in which case JPEG is tried first. The dimensions come from
// the image header, so pixels are never decoded; PNG data must also run whole up to
// its end chunk. Data that neither reader accepts gives an unknown kind and zero
// dimensions.
TPictureInfo ReadPictureData(const QByteArray& data, const QString& contentType);

}  // namespace shelvix
