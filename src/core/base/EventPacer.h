#pragma once
// Lets the event loop run from inside long work, at most once every few milliseconds:
// often enough for a window to follow and for a stop to be seen at once, rarely enough
// that work asking after every record (an import of 500,000) does not pay for a pass of
// the loop each time.

#include <QElapsedTimer>

namespace shelvix {

class TEventPacer {
 public:
  static constexpr int kIntervalMs = 10;
  // Runs the pending events when kIntervalMs went by since they last ran (the first
  // call always runs them).
  void Pump();

 private:
  QElapsedTimer since_;
};

}  // namespace shelvix
