/*
 * Sets up the about dialog from its form, adding the version text and a 48×48 program icon.
 */
#include "mainwindow/AboutBox.h"

#include "ui_AboutBox.h"

#include <QApplication>
#include <QStyle>

namespace shelvix {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>()) {
  ui->setupUi(this);
  ui->Version->setText(QStringLiteral("Version ") + QStringLiteral(SHELVIX_VERSION_TEXT));
  QIcon icon = QApplication::windowIcon();
  // Falls back to the style's desktop icon when the application has no window icon.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DesktopIcon);
  ui->ProgramIcon->setPixmap(icon.pixmap(48, 48));
}

TAboutBox::~TAboutBox() = default;

}  // namespace shelvix
