/*
 * Holds what decoding a binary element tells about a picture: its name, content type, decoded
 * size, kind and dimensions. Clear resets all of it to the unknown state.
 */
#include "model/FB2Picture.h"

#include <limits>

namespace shelvix {

TFB2Picture::TFB2Picture(const TXmlNode& aNode) : TFB2TagData(aNode) {}

void TFB2Picture::Clear() {
  TFB2TagData::Clear();
  FIsLoaded = false;
  FContentType = QStringLiteral("unknown");
  FWidth = 0;
  FSize = 0;
  FHeight = 0;
  FIsPresent = false;
  FIsLoadedCorrectly = false;
  FImageKind = imkUnk;
  FBinaryNode = TXmlNode();
  FPictureName.clear();
}

void TFB2Picture::LoadPicture(const TXmlNode& aNode) {
  FBinaryNode = aNode;
  FIsLoaded = true;
  // Every load starts from a reset result, so a null or undecodable node leaves the picture loaded
  // but not loaded correctly, with size 0.
  FIsLoadedCorrectly = false;
  FPictureName.clear();
  FSize = 0;
  FWidth = 0;
  FHeight = 0;
  FImageKind = imkUnk;
  if (!aNode) return;

  const std::optional<QString> text = aNode.NodeValue();
  if (text) {
    FPictureName = aNode.Attribute(QStringLiteral("id")).value_or(QString());
    // The content type is not reset by a load: without the attribute, the previous type stays
    // ("unknown" after Clear).
    if (const std::optional<QString> type = aNode.Attribute(QStringLiteral("content-type")))
      FContentType = type->startsWith(u"image") ? type->mid(6) : *type;
  }

  QByteArray data;
  if (!text || !DecodeBase64Text(*text, data)) return;
  // The decoded size is clamped to the range of the int field.
  FSize = int(std::min<qsizetype>(data.size(), std::numeric_limits<int>::max()));
  const TPictureInfo info = ReadPictureData(data, FContentType);
  FImageKind = info.Kind;
  FWidth = info.Width;
  FHeight = info.Height;
  FIsLoadedCorrectly = info.IsDecoded();
}

}  // namespace shelvix
