#include "editor/EditorState.h"

#include <algorithm>

namespace shelvix {

bool TEditorState::AddWarning(const QString& aWarning, int aCode, QObject* aCtrl, TFB2TagData* aTagA,
                              TFB2TagData* aTagB) {
  for (const auto& w : WarningList)
    if (w->IsSameAs(aCode, aCtrl, aTagA, aTagB)) return false;
  WarningList.push_back(std::make_unique<TDataWarning>(aWarning, aCode, aCtrl, aTagA, aTagB));
  return true;
}

void TEditorState::WarningsClear(bool stay_skipped) {
  if (!stay_skipped) {
    WarningList.clear();
    return;
  }
  std::erase_if(WarningList, [](const auto& w) { return w->State != dwsSkipped; });
}

}  // namespace shelvix
