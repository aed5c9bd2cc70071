#pragma once
// The export and import dialogs of the reference data: a file name with a browse button,
// one check box per table and, for the import, the choice what happens when a record is
// already stored. They start from the settings and store the confirmed choice there
// (ExpPath and ExpSet; ImpPath, ImpSet and ImpOverMode).

#include <QDialog>
#include <memory>

namespace Ui {
class TRefDataDlg;
}

namespace shelvix {

// What both dialogs share: the controls, the table bits, the file name rule.
class TRefDataDlg : public QDialog {
  Q_OBJECT

 public:
  ~TRefDataDlg() override;

  // The trimmed file name, the ticked tables as bits and the conflict choice (0 keep,
  // 1 replace, 2 ask).
  QString FileName() const;
  int Tables() const;
  int OverMode() const;

 protected:
  // `programDir` names the default file "export.xml" beside the program.
  TRefDataDlg(const QString& caption, const QString& okText, bool withOverMode, const QString& programDir,
              QWidget* parent);
  // Fills the controls; an empty file setting gives the default file.
  void Fill(const QString& file, int tables, int overMode);
  // The checks of the OK button; false keeps the dialog open.
  virtual bool Confirm() = 0;
  // True when at least one table is ticked; otherwise says so.
  bool CheckTables();
  void ShowWarning(const QString& text);
  void ShowError(const QString& text);
  bool AskYesNo(const QString& text);
  // The browse button's file dialog; an empty result when cancelled.
  virtual QString BrowseFile(const QString& start) = 0;

 private slots:
  void btnOkClick();
  void btnBrowseClick();

 private:
  std::unique_ptr<Ui::TRefDataDlg> ui;
  QString programDir_;
};

class TFrmExportDlg : public TRefDataDlg {
  Q_OBJECT

 public:
  TFrmExportDlg(const QString& programDir, QWidget* parent = nullptr);
  // Shows the dialog from ExpPath and ExpSet; on confirmation stores them. True when confirmed.
  bool ShowDlg();

 protected:
  bool Confirm() override;
  QString BrowseFile(const QString& start) override;
};

class TFrmImportDlg : public TRefDataDlg {
  Q_OBJECT

 public:
  TFrmImportDlg(const QString& programDir, QWidget* parent = nullptr);
  // Shows the dialog from ImpPath, ImpSet and ImpOverMode; on confirmation stores them.
  bool ShowDlg();

 protected:
  bool Confirm() override;
  QString BrowseFile(const QString& start) override;
};

}  // namespace shelvix
