#pragma once
// The error every failed database operation raises.

#include <QString>
#include <stdexcept>

namespace shelvix {

// what() is "<where>: <engine message>" in UTF-8; EngineText() is the engine's message
// alone, as the person sees it in a message box.
class TDatabaseError : public std::runtime_error {
 public:
  TDatabaseError(const QString& where, const QString& engineText);
  QString Where() const { return where_; }
  QString EngineText() const { return engineText_; }
  QString Text() const { return QString::fromUtf8(what()); }

 private:
  QString where_;
  QString engineText_;
};

}  // namespace shelvix
