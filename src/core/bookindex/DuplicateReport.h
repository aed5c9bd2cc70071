#pragma once
// The duplicates the book index knows of: groups of books with the same body text, then
// with the same identifier, then with the same author, title and series (another edition
// or translation, a possible duplicate). Before it groups, every entry is checked against
// the disk: a book that is gone leaves the index, one whose file changed is read again.

#include "bookindex/BookIndex.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace shelvix {

enum class TDuplicateKind { Text, Id, Key };

struct TDuplicateGroup {
  TDuplicateKind Kind = TDuplicateKind::Text;
  QString Value;      // the identifier or the key the books share; empty for text
  QStringList Files;  // the books' paths, sorted
};

struct TDuplicateReport {
  QList<TDuplicateGroup> Groups;
  QStringList Corrections;  // lines about the index entries corrected on the way
};

// The duplicates among the books below folder (all indexed books when empty). A group of
// one kind is left out when an earlier kind already holds all its books together.
TDuplicateReport FindDuplicates(TBookIndex& index, const QString& folder = QString());

// "text", "id" or "key".
QString DuplicateKindName(TDuplicateKind kind);
// The report as text for a person, in Russian.
QString DuplicateReportText(const TDuplicateReport& report);
// The report as a JSON array of groups, each {"kind": …, "files": […]}.
QByteArray DuplicateReportJson(const TDuplicateReport& report);

}  // namespace shelvix
