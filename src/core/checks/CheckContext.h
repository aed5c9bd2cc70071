#pragma once
// What the analysis passes work on and what they answer. The pipeline fills a context
// for the book in hand, runs a pass and takes the result over; a pass writes nothing
// outside the book's document, its description model and the log.

#include "base/RunCodes.h"

#include <QDateTime>
#include <QString>

namespace shelvix {

class TDataModule1;
class TEditorState;
class TLookupLists;
class TRunLog;
class TXmlDocument;
struct TLangDetection;
struct TMySettings;

struct TCheckContext {
  const TMySettings& Settings;
  TRunLog& Log;
  const TLookupLists& Lists;          // valid and invalid identifiers, the language table
  TEditorState& Editor;               // the book's description model, the language detector, the processing mode
  qint64& IdCount;                    // the program's identifier counter, advanced by a new identifier
  TXmlDocument& Document;             // the loaded book
  QDateTime FileAge;                  // time stamp of the book's input file
  QString FileName;                   // the book; log lines name it without folder
  int Level = 0;                      // archive level, the indent of the log lines
  TDataModule1* Reference = nullptr;  // the reference data, for the second pass
  // The language of the book's body text as a worker detected it when it loaded the
  // book; null when the pass detects it itself.
  const TLangDetection* Detection = nullptr;
};

struct TCheckResult {
  TBookFate BookState = TBookFate::Accepted;
  bool PicturesOK = true;
  bool LanguageOK = true;
  bool FileChanged = false;  // the document itself changed: the book must be written back
  // The reference database's connection was lost under the pass (the engine's text): the
  // book was not checked, and no later book can be.
  QString ReferenceLost;
};

}  // namespace shelvix
