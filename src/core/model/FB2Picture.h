#pragma once
// A picture of a book: a "binary" element decoded far enough to know its size, pixel
// dimensions and image kind. For the cover, the picture's own node is the "image"
// element inside "coverpage".

#include "model/FB2TagData.h"
#include "model/PictureData.h"

namespace shelvix {

class TFB2Picture : public TFB2TagData {
 public:
  explicit TFB2Picture(const TXmlNode& aNode = {});

  // Content type "unknown", sizes 0, flags false, kind unknown, nodes dropped.
  void Clear() override;

  // Decodes a binary element: its id and content type (without "image/") when the
  // element holds text, the size of the Base64-decoded data, and the image kind and
  // dimensions when the data reads as PNG or JPEG. Text that is not Base64 decodes
  // to nothing (size 0).
  void LoadPicture(const TXmlNode& aNode);

  bool IsLoaded() const { return FIsLoaded; }
  void SetIsLoaded(bool value) { FIsLoaded = value; }
  bool IsPresent() const { return FIsPresent; }
  void SetIsPresent(bool value) { FIsPresent = value; }
  bool IsLoadedCorrectly() const { return FIsLoadedCorrectly; }
  void SetIsLoadedCorrectly(bool value) { FIsLoadedCorrectly = value; }
  TImageKind ImageKind() const { return FImageKind; }
  const QString& ContentType() const { return FContentType; }
  void SetContentType(const QString& value) { FContentType = value; }
  int Size() const { return FSize; }
  int Height() const { return FHeight; }
  int Width() const { return FWidth; }
  const QString& PictureName() const { return FPictureName; }
  void SetPictureName(const QString& value) { FPictureName = value; }
  const TXmlNode& BinaryNode() const { return FBinaryNode; }
  void SetBinaryNode(const TXmlNode& value) { FBinaryNode = value; }

 private:
  bool FIsLoaded = false;
  QString FContentType = QStringLiteral("unknown");
  int FWidth = 0;
  int FSize = 0;
  int FHeight = 0;
  bool FIsPresent = false;
  bool FIsLoadedCorrectly = false;
  TImageKind FImageKind = imkUnk;
  TXmlNode FBinaryNode;
  QString FPictureName;
};

}  // namespace shelvix
