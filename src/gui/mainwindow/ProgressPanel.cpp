#include "mainwindow/ProgressPanel.h"

#include "base/RunState.h"
#include "base/Settings.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace shelvix {

namespace {

const QColor kNavy(0x00, 0x00, 0x80);

// Rounds half to even, the way the percentage and the bar width have always been rounded.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

TProgressPanel::TProgressPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StatusPanel0"));
  setFixedWidth(kWidth);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TProgressPanel::sizeHint() const { return {kWidth, fontMetrics().height() + 4}; }

QImage TProgressPanel::Render(const QSize& size, const QFont& font, const QColor& face, bool showProgress, int done,
                              int total) {
  // Painted into an image: the raster engine is the one that honours raster operations.
  QImage image(size, QImage::Format_RGB32);
  image.fill(face);
  if (!showProgress || total <= 0) return image;

  const double part = static_cast<double>(done) / total;
  QPainter p(&image);
  QFont bold = font;
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(kNavy);
  p.drawText(QRect(0, 1, size.width(), size.height() - 1), Qt::AlignHCenter | Qt::AlignTop,
             QString::number(RoundHalfEven(part * 100)) + QLatin1Char('%'));

  // Pen colour ORed with the inverted background: the bar turns the navy text white.
  p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
  p.fillRect(QRect(0, 0, RoundHalfEven(part * size.width()), size.height()), kNavy);
  return image;
}

void TProgressPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0,
              Render(size(), font(), palette().color(QPalette::Button), MySettings.DoProgress, RunState.DoneFiles,
                     RunState.TotalFiles));
}

}  // namespace shelvix
