#pragma once
// Whether an author the reference data do not know has an implausible name: a whole
// name typed into one field, parts in the wrong fields, punctuation where none belongs.
// Russian naming (surname and patronymic endings, initials) and the first names of the
// reference data decide, and a rearranged name is proposed.

#include "model/AuthorName.h"

#include <QString>
#include <functional>

namespace shelvix {

// Whether a first name, prepared as the first-names table stores it, is known there.
using TKnownFirstName = std::function<bool(const QString& preparedFirstName)>;

// True when the name is strange. anew always receives the name, rearranged where that
// helps. Words are split at the current word separators.
bool StrangeName(const TAuthorName& an, TAuthorName& anew, const TKnownFirstName& knownFirstName);

// The auxiliary tests, by themselves.
int NameWordCount(const QString& text);
bool IsSurnameLike(const QString& text);
bool IsPatronymicLike(const QString& text);
bool IsCaseless(const QString& text);

}  // namespace shelvix
