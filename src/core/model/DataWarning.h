#pragma once
// One entry of the book editor's list of open warnings.

#include <QString>

namespace shelvix {

class TFB2TagData;

// States of a warning.
enum TDataWarningState : int {
  dwsOpen = 1,     // set on creation
  dwsSkipped = 2,  // the user passed over it
};

// Codes of editor warnings that are not check codes; the codes 5 to 8 are the tags of
// the warning lines they are taken over from (TWarningLineTag).
enum TDataWarningCode : int {
  dwcAuthorTitleCyrillic = 1,  // Cyrillic correspondence of authors and title
  dwcLangAuthor = 2,           // language and author disagree
  dwcLangTitle = 3,            // language and title disagree
};

// The editor control a warning belongs to; the window focuses it for the warning.
enum TWarningControl : int {
  wctNone = 0,
  wctBookTitle = 1,  // the title edit
  wctLang = 2,       // the language choice
  wctWarnings = 3,   // the warning list itself
};

// The tags are the book's; the warning only points at them.
class TDataWarning {
 public:
  TDataWarning(const QString& aWarning, int aCode, TWarningControl aCtrl, TFB2TagData* aTagA, TFB2TagData* aTagB)
      : Ctrl(aCtrl), Warning(aWarning), WarinigCode(aCode), TagA(aTagA), TagB(aTagB) {}

  // Same code, control and tags: the editor keeps only one such warning.
  bool IsSameAs(int aCode, TWarningControl aCtrl, const TFB2TagData* aTagA, const TFB2TagData* aTagB) const {
    return WarinigCode == aCode && Ctrl == aCtrl && TagA == aTagA && TagB == aTagB;
  }

  TWarningControl Ctrl = wctNone;  // the editor control to focus for this warning
  QString Warning;                 // text shown
  int WarinigCode = 0;             // the check or warning code
  int State = dwsOpen;
  TFB2TagData* TagA = nullptr;
  TFB2TagData* TagB = nullptr;
};

}  // namespace shelvix
