#pragma once
// The check of one picture of a book against the references to it: binaries that
// nothing refers to, names whose extension does not fit the image kind (the binary
// and every reference renamed together when that is safe) and the binary's
// content-type.

#include <QString>

namespace shelvix {

class TFB2FileData;
class TFB2Picture;
class TRunLog;
struct TMySettings;

// What a picture check works on and where it reports.
struct TPictureCheckContext {
  TFB2FileData& Data;           // the book's description; Data.XML() is its document
  TRunLog& Log;                 // gets the warning lines
  const TMySettings& Settings;  // DoCheckAllPuctures: rename also pictures referred to more than once
  bool& FileChanged;            // set when the check changes the document
  QString FileName;             // the book; log lines name it without folder
  int Level = 0;                // archive level, the indent of the log lines
};

// Examines one picture of Data (its cover, or one of Data.Pictures) after
// LoadPictures. Collects the image links when they are not yet, marks those that refer
// to the picture as found, and reports the picture when none does. For a picture
// decoded as JPEG or PNG it gives the name the extension of its kind (".jpg", ".png";
// ".jpeg" fits a JPEG too) when the new name is free and the rename cannot go wrong,
// and sets the binary's content-type to the kind's. Other pictures keep their name and
// content-type. A picture without binary element has nothing to check.
// True when no problem was found; every change and problem is logged, problems also
// as the picture's warning lines (tags 6, 7, 8).
bool CheckPicture(const TPictureCheckContext& context, TFB2Picture& Pict, bool IsCover);

}  // namespace shelvix
