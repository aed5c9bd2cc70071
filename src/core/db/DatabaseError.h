#pragma once
// The error every failed database operation raises.

#include <QString>
#include <stdexcept>

namespace shelvix {

// what() is "<where>: <engine message>" in UTF-8; EngineText() is the engine's message
// alone, as the person sees it in a message box. An error the engine reported carries
// its SQLSTATE, which tells a refusal of the data (a value that does not fit, a key
// that is taken) from a failure of the engine itself (I/O, a lost connection, a full
// disk).
class TDatabaseError : public std::runtime_error {
 public:
  TDatabaseError(const QString& where, const QString& engineText, const QString& sqlState = QString());
  QString Where() const { return where_; }
  QString EngineText() const { return engineText_; }
  QString Text() const { return QString::fromUtf8(what()); }
  // The engine's SQLSTATE; empty for an error raised by the program's own checks.
  QString SqlState() const { return sqlState_; }
  // The engine failed, not the data: every SQLSTATE outside the classes 22 (data
  // exception), 23 (integrity constraint) and 27 (triggered data change).
  bool IsEngineFailure() const;

 private:
  QString where_;
  QString engineText_;
  QString sqlState_;
};

}  // namespace shelvix
