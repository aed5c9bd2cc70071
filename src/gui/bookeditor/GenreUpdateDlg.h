#pragma once
// The genre decision "Обработка жанра" that the book editor opens for a doubtful genre:
// keep, replace or add (always, for the current authors, once), give back the initial
// value, or use the standard genres of the current authors; the chosen action is a code.

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TFrmGenreUpdate;
}
class QButtonGroup;

namespace shelvix {

class TDataModule1;

class TFrmGenreUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmGenreUpdate(TDataModule1& dm, QWidget* parent = nullptr);
  ~TFrmGenreUpdate() override;

  // Filled by the editor: the genre (shown, not edited), its match text (the book's
  // "match" attribute, edited here), the known genres, the initial value of the book's
  // selected genre, and the editor's author check.
  void SetGenre(const QString& genre, const QString& match);
  // The match text as the person left it, trimmed.
  QString Match() const;
  void SetKnownGenres(const QStringList& genres);
  QString InitialValue;
  std::function<bool()> CheckAuthors;

  // The chosen action code (0 to 10) and the replacement text.
  int GetUpgateMode() const;
  void SetUpgateMode(int code);
  QString ReplaceWith() const;
  // The last message shown (the dialog then stays open).
  QString LastMessage() const { return lastMessage_; }
  Ui::TFrmGenreUpdate* Form() const { return ui.get(); }

  // "Принять": checks the choice; closes when it is allowed.
  void btnOkClick();

 private:
  bool Refuse(const QString& message);
  std::unique_ptr<Ui::TFrmGenreUpdate> ui;
  QButtonGroup* group_ = nullptr;
  TDataModule1& dm_;
  QString genre_;
  QString lastMessage_;
};

}  // namespace shelvix
