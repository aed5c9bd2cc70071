#pragma once
// The about box: program icon, product name, version and an OK button.

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace shelvix {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

 private:
  std::unique_ptr<Ui::TAboutBox> ui;
};

}  // namespace shelvix
