#include "base/EventPacer.h"

#include <QCoreApplication>

namespace shelvix {

void TEventPacer::Pump() {
  // An unstarted QElapsedTimer is invalid, so the first call always runs the events. After that
  // they run at most once per kIntervalMs.
  if (since_.isValid() && since_.elapsed() < kIntervalMs) return;
  QCoreApplication::processEvents();
  since_.start();
}

}  // namespace shelvix
