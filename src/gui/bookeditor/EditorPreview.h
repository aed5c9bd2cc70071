#pragma once
// The book editor's glance at the book: the cover picture, scaled to the pane (or a line
// saying there is none or that it does not decode), the annotation and the first
// paragraphs of the text. The picture is decoded on a pool thread with bounds on its
// size, so a large or broken picture never holds up the window; the book is only read.

#include <QImage>
#include <QObject>
#include <QThreadPool>

namespace shelvix {

class TEditorHost;

class TEditorPreview : public QObject {
  Q_OBJECT
 public:
  explicit TEditorPreview(TEditorHost& host);
  // Waits for a picture still being decoded.
  ~TEditorPreview() override;

  // Fills the pane from the book in hand.
  void Load();
  // The pane (the splitter's third part) is shown or hidden.
  void SetShown(bool shown);
  // The shown pane gets a fifth of the window's width, taken from the description.
  void GiveRoom();

  // The most characters of annotation and of text shown.
  static constexpr int kTextChars = 3000;
  // Pictures whose decoded form would take more memory than this are not decoded.
  static constexpr int kMaxDecodeMegabytes = 64;
  // Cover files larger than this are not shown at all.
  static constexpr int kMaxCoverBytes = 16 << 20;

 signals:
  // The cover of a book was decoded (null when it could not be); generation tells
  // whether it is still the book in hand.
  void CoverDecoded(quint64 generation, const QImage& image);

 private:
  void ShowCover(quint64 generation, const QImage& image);

  TEditorHost& host_;
  quint64 generation_ = 0;
  // One thread decodes the covers; pictures of books left behind are dropped.
  QThreadPool pool_;
};

}  // namespace shelvix
