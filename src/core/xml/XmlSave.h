#pragma once
// Writing documents to files: the file that replaces its target only when complete, and
// the formatted save of a book.

#include "xml/XmlDocument.h"

#include <QString>
#include <functional>
#include <memory>

class QFileDevice;
class QIODevice;

namespace shelvix {

class TNewFile;

// A file written under a temporary name in the target's folder; Commit() puts it in
// place of fn with a rename, so fn is always either the old file or the complete new
// one. Dropped when not committed. With TSaveSync::Durable the data reach the disk
// before the rename (QSaveFile); with TSaveSync::NoSync the rename alone is done, as
// for a copy whose input stays. A new name is written as an unnamed file (TNewFile), which
// an output observer of the thread syncs later. A symbolic link fn is followed to its target; an
// existing target keeps its permissions, a new one gets 0666 less the umask.
class TReplacingFile {
 public:
  TReplacingFile(const QString& fn, TSaveSync sync);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Throws TXmlWriteError "не могу записать <fn>: <reason>".
  void Open();
  // Runs a writer over the file; a TXmlWriteError it throws names fn, as Open's do.
  void Write(const std::function<void(QIODevice&)>& writer);
  // Checks that every write went through, then puts the file in place. Throws like Open.
  void Commit();

 private:
  [[noreturn]] void Fail(const QString& reason) const;
  void OpenTemporary();
  void Rename();

  QString fn_;
  TSaveSync sync_;
  std::unique_ptr<QFileDevice> file_;
  std::unique_ptr<TNewFile> newFile_;  // a new name: the unnamed file behind file_
  QString target_;                     // NoSync: fn with links followed
  QString temporary_;                  // NoSync: the file being written
  bool committed_ = false;
};

// The formatted save of a book: the root element laid out with indent (one node per line
// in element-only content, mixed content as it is), after the declaration
// <?xml version="1.0" encoding="…"?> naming the document's encoding, written in it.
// Nodes outside the root are not written. Should the layout fail (not the file), the
// document is loaded from its laid-out text, keeps its encoding and is saved plain; a
// failure there is thrown (TXmlError), as is an empty document. A file that cannot be
// written throws TXmlWriteError at once.
void SaveFormatted(TXmlDocument& doc, const QString& fn, const QString& indent, TSaveSync sync = TSaveSync::Durable);

// A book written to fn: plain (TXmlDocument::SaveToFile) or formatted with indent.
void SaveBookDocument(TXmlDocument& doc, const QString& fn, bool format, const QString& indent,
                      TSaveSync sync = TSaveSync::Durable);

namespace xmlsave {

// The two ways of the formatted save, without the fallback; SaveFormatted takes the
// direct one whenever the document reads back as written (TXmlDocument::RoundTrips).
// Direct: the laid-out root is written straight into the file.
void WriteFormattedDirect(const TXmlDocument& doc, const QString& fn, const QString& indent, TSaveSync sync);
// Reparsed: the laid-out root is parsed into a fresh document with white space kept,
// which gets the encoding and is saved. Throws TXmlError, also when the laid-out text
// does not parse.
void WriteFormattedReparsed(const TXmlDocument& doc, const QString& fn, const QString& indent, TSaveSync sync);

}  // namespace xmlsave

}  // namespace shelvix
