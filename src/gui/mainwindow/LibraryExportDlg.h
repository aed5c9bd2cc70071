#pragma once
// The dialog of "Файл → Экспорт библиотеки (INPX)…": the folder of books, the library
// folder (each typed or chosen in a folder dialog), the collection's name and the books
// per archive. It refuses to close with a folder missing.

#include "library/LibraryExport.h"

#include <QDialog>
#include <memory>

class QLineEdit;

namespace Ui {
class TLibraryExportDlg;
}

namespace shelvix {

class TLibraryExportDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TLibraryExportDlg(QWidget* parent = nullptr);
  ~TLibraryExportDlg() override;

  // The dialog filled from options (the schema and threads are not shown).
  void SetOptions(const TLibraryExportOptions& options);
  // The options as shown, folders trimmed.
  TLibraryExportOptions Options() const;

  // Why "OK" is refused now, with the control that gets the focus; empty when the dialog
  // may close.
  QString CheckInput(QWidget** control = nullptr) const;

 public slots:
  void accept() override;

 private:
  void BrowseDir(QLineEdit* edit, const QString& title);

  std::unique_ptr<Ui::TLibraryExportDlg> ui;
};

}  // namespace shelvix
