#include "bookeditor/EditorPreview.h"

#include "bookeditor/EditorHost.h"
#include "checks/BodyText.h"
#include "editor/EditorState.h"
#include "model/FB2FileData.h"
#include "model/PictureData.h"
#include "ui_NameDlg.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QSplitter>
#include <exception>

namespace shelvix {

namespace {

// The largest cover shown: wider pictures are scaled down while they are decoded.
constexpr QSize kCoverBox(300, 450);

QString Paragraphs(const QStringList& paragraphs) {
  QString html;
  for (const QString& p : paragraphs) html += QStringLiteral("<p>") + p.toHtmlEscaped() + QStringLiteral("</p>");
  return html;
}

// Decodes a cover within the bounds: a picture whose decoded form would be too large,
// or that does not decode, gives a null image.
QImage DecodeCover(const QString& base64) {
  QByteArray data;
  if (!DecodeBase64Text(base64, data)) return {};
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAllocationLimit(TEditorPreview::kMaxDecodeMegabytes);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kCoverBox.width() || size.height() > kCoverBox.height()))
    reader.setScaledSize(size.scaled(kCoverBox, Qt::KeepAspectRatio));
  return reader.read();
}

}  // namespace

TEditorPreview::TEditorPreview(TEditorHost& host) : host_(host) {
  pool_.setMaxThreadCount(1);
  connect(this, &TEditorPreview::CoverDecoded, this, &TEditorPreview::ShowCover, Qt::QueuedConnection);
  Ui::TForm2& ui = host_.Form();
  ui.pnlPreview->hide();
  connect(ui.btnPreview, &QToolButton::toggled, this, &TEditorPreview::SetShown);
}

TEditorPreview::~TEditorPreview() {
  pool_.clear();
  pool_.waitForDone();
}

void TEditorPreview::Load() {
  Ui::TForm2& ui = host_.Form();
  TFB2FileData& book = host_.State().fb2Data;
  const quint64 generation = ++generation_;

  QString html;
  if (book.XML()) {
    const TBookOpening opening = GetBookOpening(*book.XML(), kTextChars);
    if (!opening.Annotation.isEmpty())
      html += QStringLiteral("<h4>Аннотация</h4>") + Paragraphs(opening.Annotation);
    html += QStringLiteral("<h4>Начало книги</h4>");
    html += opening.Paragraphs.isEmpty() ? QStringLiteral("<p><i>нет текста</i></p>") : Paragraphs(opening.Paragraphs);
  }
  ui.txtPreview->setHtml(html);

  ui.lblPreviewCover->setPixmap(QPixmap());
  ui.lblPreviewCover->setMinimumHeight(60);
  if (!book.CoverPage.IsLoaded()) {
    try {
      book.LoadPictures(false);
    } catch (const std::exception&) {
      // A cover that cannot be read is said so below.
    }
  }
  const TFB2Picture& cover = book.CoverPage;
  // A cover file larger than any real cover is not copied out of the book to be shown.
  if (cover.IsPresent() && cover.Size() > kMaxCoverBytes) {
    ui.lblPreviewCover->setText(QStringLiteral("обложка слишком велика для просмотра"));
    return;
  }
  const std::optional<QString> text = cover.BinaryNode() ? cover.BinaryNode().NodeValue() : std::nullopt;
  if (!cover.IsPresent() || !text) {
    ui.lblPreviewCover->setText(cover.IsPresent() ? QStringLiteral("обложка не найдена в книге")
                                                  : QStringLiteral("нет обложки"));
    return;
  }
  ui.lblPreviewCover->setText(QStringLiteral("обложка читается…"));
  pool_.clear();  // a cover of a book left behind that did not start is not decoded
  pool_.start([this, generation, base64 = *text] { emit CoverDecoded(generation, DecodeCover(base64)); });
}

void TEditorPreview::ShowCover(quint64 generation, const QImage& image) {
  if (generation != generation_) return;  // another book is in hand by now
  QLabel* label = host_.Form().lblPreviewCover;
  if (image.isNull()) {
    label->setText(QStringLiteral("обложка не читается"));
    return;
  }
  // As wide as the pane has room for, never enlarged.
  const int width = std::max(std::min(label->width(), image.width()), 1);
  const QPixmap picture = QPixmap::fromImage(image.width() > width ? image.scaledToWidth(width, Qt::SmoothTransformation) : image);
  label->setPixmap(picture);
  label->setMinimumHeight(picture.height());
}

void TEditorPreview::SetShown(bool shown) {
  Ui::TForm2& ui = host_.Form();
  if (ui.btnPreview->isChecked() != shown) ui.btnPreview->setChecked(shown);  // comes back here
  if (!ui.pnlPreview->isHidden() == shown) return;
  // Hidden, the pane takes no width: a narrow window keeps the description unscrolled.
  ui.pnlPreview->setVisible(shown);
  if (shown) GiveRoom();
}

void TEditorPreview::GiveRoom() {
  Ui::TForm2& ui = host_.Form();
  QList<int> sizes = ui.splMain->sizes();
  if (ui.pnlPreview->isHidden() || sizes.size() != 3) return;
  const int total = sizes[0] + sizes[1] + sizes[2];
  const int wanted = std::max(total / 5, ui.pnlPreview->minimumSizeHint().width());
  sizes[1] = std::max(sizes[1] + sizes[2] - wanted, 0);
  sizes[2] = wanted;
  ui.splMain->setSizes(sizes);
}

}  // namespace shelvix
