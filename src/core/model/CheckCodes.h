#pragma once
// Result codes of the description checks. Each code is also the identifier of its
// Russian text in the program's string table (CheckCodeText).

#include <QString>

namespace shelvix {

enum TCheckCode : int {
  cecNone = 0,                      // no result yet
  cecSkipped = 20101,               // check switched off or skipped
  cecAuthorFound = 20102,           // value confirmed by the reference data
  cecAuthorReplaced = 20103,        // author replaced from the reference data
  cecAuthorKept = 20104,            // editor: current author kept
  cecAuthorChanged = 20105,         // editor: author replaced
  cecAuthorEmpty = 20110,           // author without any name part
  cecAuthorDuplicate = 20111,       // author listed twice
  cecAuthorSuspicious = 20112,      // implausible author name
  cecAuthorMixedAlphabet = 20113,   // author name mixes Latin and Cyrillic
  cecSeriesFound = 20122,           // series (or genre) confirmed by the reference data
  cecSeriesReplaced = 20123,        // series (or genre) replaced from the reference data
  cecSeriesKept = 20124,            // editor: series (or genre) kept
  cecSeriesChanged = 20125,         // editor: series (or genre) replaced
  cecSeriesNoNumber = 20126,        // missing series number accepted
  cecSeriesDuplicate = 20127,       // series listed twice
  cecLangUnknown = 20130,           // language detection found nothing
  cecLangNoFingerprint = 20131,     // the book's language has no fingerprint
  cecLangDiffers = 20132,           // detected language differs from the book's
  cecLangDetectedForEmpty = 20133,  // empty language filled by detection
  cecMixedAlphabetWord = 20140,     // a word mixes Latin and Cyrillic
  cecUnexpectedCase = 20141,        // unexpected letter case
};

// The Russian text of a check code; empty for 0 and for numbers that are no code.
QString CheckCodeText(int code);

// True for the codes 20101 to 20105: the value is settled (found, replaced or
// confirmed by the user).
bool IsSettledCheckCode(int code);

// True for every code other than 0 that is not settled.
bool IsProblemCheckCode(int code);

}  // namespace shelvix
