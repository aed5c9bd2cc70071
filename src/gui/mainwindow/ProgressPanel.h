#pragma once
// Panel 0 of the main window's status bar: the progress of a run as a percentage with a
// navy bar drawn over it so that the figure stays readable where the bar covers it.

#include <QWidget>

namespace shelvix {

class TProgressPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 75;

  explicit TProgressPanel(QWidget* parent = nullptr);

  // The picture of the panel for a number of done and total files; nothing but the
  // button-face fill when the progress is not shown or nothing was counted.
  static QImage Render(const QSize& size, const QFont& font, const QColor& face, bool showProgress, int done,
                       int total);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace shelvix
