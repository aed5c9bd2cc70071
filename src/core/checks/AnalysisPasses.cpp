// The two analysis passes over a loaded book. The value corrections, picture and
// language checks of the first pass and the reference-data comparison of the second
// pass fill these in; with none of them present, a book passes both.

#include "app/BookAnalizer.h"
#include "app/RunState.h"

namespace shelvix {

void TBookAnalizer::CheckData(const QString&, int) {
  RunState.LanguageOK = true;
  RunState.PicturesOK = true;
}

bool TBookAnalizer::CheckNodes(const QString&, int, bool& NoAllFind, bool&) {
  NoAllFind = false;
  return true;
}

}  // namespace shelvix
