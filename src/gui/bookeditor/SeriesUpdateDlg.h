#pragma once
// The series name decision "Обработка наименования серии" that the book editor opens:
// the new name, number, options and file-name text of a series, taken from the reference
// data when wanted, and the action (keep or replace) with its mode.

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TFrmSeriesUpdate;
}
class QLineEdit;
class QMenu;

namespace shelvix {

class TDataModule1;

class TFrmSeriesUpdate : public QDialog {
  Q_OBJECT
 public:
  enum TMode { smAlways = 0, smCurAuthors = 1, smOnce = 2 };

  explicit TFrmSeriesUpdate(TDataModule1& dm, QWidget* parent = nullptr);
  ~TFrmSeriesUpdate() override;

  // Filled by the editor.
  void SetInitialName(const QString& name);                        // also the new name
  void SetAuthors(const QString& authorIds, const QString& lang);  // fills "Серии автора"
  QString BookLang;                                                // the book's language code
  int BookLangCheckCode = 0;                                       // its check code (20102: accepted)
  std::function<bool()> CheckAuthors;                              // the editor's author check

  // Read back by the editor.
  QString NewName() const;
  QString Number() const;
  QString NameData() const;
  int Options() const;
  void SetOptions(int options);
  bool Replace() const;
  TMode Mode() const;
  bool ForCurrentLang() const;
  Ui::TFrmSeriesUpdate* Form() const { return ui.get(); }
  QString LastMessage() const { return lastMessage_; }

  // Takes the current reference series (the arrow next to the grid combo box).
  void TakeReferenceSeries();
  // "Принять": checks; closes when allowed.
  void btnOkClick();
  // The text tools of the name fields.
  QMenu* CreateTextMenu(QLineEdit* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void NewNameChanged();
  bool Refuse(const QString& message);
  bool AskYesNo(const QString& message);
  std::unique_ptr<Ui::TFrmSeriesUpdate> ui;
  TDataModule1& dm_;
  QString initial_;
  QString authorIds_;
  QString lastMessage_;
};

}  // namespace shelvix
