#pragma once
// The analysis passes over a loaded book, in the order the pipeline runs them. Each
// reads a TCheckContext and adds to a TCheckResult; corrections go into the
// description model (Editor.fb2Data) and, for the identifier, into the document.
//
// A new check is a step function here, called from its pass. The comparison with the
// reference data belongs to SecondPass, the spelling check after it.

#include "checks/CheckContext.h"

namespace shelvix {

// ---- First pass (CheckData.cpp) -----------------------------------------------------
// Runs steps 1 to 13 in order and answers what they found; the result's book state is
// Suspicious or OtherLanguage when a step decided so.
TCheckResult FirstPass(const TCheckContext& context);

// 1. Document authors without a name are removed; an empty list gets the nickname.
void CheckDocAuthors(const TCheckContext& context, TCheckResult& result);
// 2. The document date.
void CheckDocDate(const TCheckContext& context, TCheckResult& result);
// 3. The identifier: replaced when it is not valid, or the book is suspicious.
void CheckIdentifier(const TCheckContext& context, TCheckResult& result);
// 4.-8. Latin look-alikes, "ё", dashes, blanks and dots of the title and the authors.
void CorrectTitleAndAuthors(const TCheckContext& context, TCheckResult& result);
// 9. The same corrections of series and sub-series names and numbers.
void CorrectSeries(const TCheckContext& context, TCheckResult& result);
// 10.-11. Cover and pictures: their names, content types, links and the cover's size.
void CheckPictures(const TCheckContext& context, TCheckResult& result);
// 12.-13. The language: the table of replacements, the detection from the text, and
// whether the book's language is one to process.
void CheckLanguage(const TCheckContext& context, TCheckResult& result);

// ---- Second pass (SecondPass.cpp) ---------------------------------------------------
// The comparison with the reference data (authors, series, genres); true when the book
// needs no question. NoAllFind becomes true when something was not found. Until the
// comparison exists every book passes it.
bool SecondPass(const TCheckContext& context, TCheckResult& result, bool& NoAllFind);

}  // namespace shelvix
