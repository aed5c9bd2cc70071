#pragma once
// TBookAnalizer: the per-run book processor.

#include <QString>

namespace shelvix {

class TShelvixCore;

enum class TFb2WorkMode { fwmDoCheck, fwmDoFind };

class TBookAnalizer {
 public:
  explicit TBookAnalizer(TShelvixCore& core);

  // One file of a walk or of an archive. fb2find becomes true when the file (or a
  // file inside an archive) was processed with success.
  bool DoFile(const QString& fn, int level, bool inner, TFb2WorkMode mode, bool& fb2find);

 private:
  TShelvixCore& core_;
};

}  // namespace shelvix
