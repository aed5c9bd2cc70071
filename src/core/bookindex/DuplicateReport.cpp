/*
 * Reports books of the index that are duplicates by text digest, identifier or key digest. First
 * every entry, optionally only those below a folder, is checked against the disk. A loose book
 * whose file changed is read again, and entries that cannot be confirmed are removed, each
 * correction getting a line. The corrections are committed before grouping. Groups are then formed
 * for each kind in turn, and a group is left out when an earlier kind already reported all its
 * books in one group. The report can be written as text or as JSON.
 */
#include "bookindex/DuplicateReport.h"

#include "base/FileOps.h"
#include "base/RunFolders.h"
#include "bookindex/CollectionIndexer.h"
#include "xml/XmlDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace shelvix {

namespace {

// The entry as the disk has it now: unchanged, read again (a loose book whose file
// changed), or gone (nullopt; the entry left the index).
std::optional<TIndexedBook> Checked(TBookIndex& index, const TIndexedBook& book, QStringList& corrections) {
  // A book is loose when its RelPath has no "!/". A changed archive is not unpacked here; its
  // entries leave the index for the next indexing to read.
  if (book.UnchangedOnDisk()) return book;
  const TFileVersion now = FileVersionOf(book.FilePath());
  const bool loose = book.FilePath() == book.Path();
  if (now.Valid() && loose) {
    try {
      TIndexedBook fresh = TCollectionIndexer::Entry(book.Folder, book.RelPath, book.Path());
      fresh.FileSize = now.Size;
      fresh.FileTimeNs = now.ModifiedNs;
      index.Put(fresh);
      corrections << QStringLiteral("изменилась после индексации, прочитана снова: ") + book.Path();
      return fresh;
    } catch (const TXmlError&) {
      // no longer a readable book: it leaves the index below
    }
  }
  // Reached when the file is gone, the book is in a changed archive, or the file no longer loads;
  // the message tells a gone file from a changed one.
  index.Remove(book.Path());
  corrections << (now.Valid() ? QStringLiteral("изменилась после индексации, убрана из индекса: ")
                              : QStringLiteral("больше нет, убрана из индекса: ")) +
                     book.Path();
  return std::nullopt;
}

// An empty value leaves the book out of that kind's groups.
QString ValueOf(const TIndexedBook& book, TDuplicateKind kind) {
  switch (kind) {
    case TDuplicateKind::Text: return book.Print.TextDigest;
    case TDuplicateKind::Id: return book.Print.Id;
    case TDuplicateKind::Key: return book.Print.KeyDigest;
  }
  return {};
}

}  // namespace

QString DuplicateKindName(TDuplicateKind kind) {
  switch (kind) {
    case TDuplicateKind::Text: return QStringLiteral("text");
    case TDuplicateKind::Id: return QStringLiteral("id");
    case TDuplicateKind::Key: return QStringLiteral("key");
  }
  return {};
}

TDuplicateReport FindDuplicates(TBookIndex& index, const QString& folder) {
  TDuplicateReport report;
  const QString below = folder.isEmpty() ? QString() : ResolvedFolder(folder);
  QList<TIndexedBook> books;
  for (const TIndexedBook& book : index.AllBooks()) {
    // A plain text prefix of the full path.
    if (!below.isEmpty() && !book.Path().startsWith(below)) continue;
    if (std::optional<TIndexedBook> checked = Checked(index, book, report.Corrections)) books << *checked;
  }
  // Corrections reach the database even when no group is found.
  index.Commit();

  // Books already reported together: a later kind's group within one earlier group says
  // nothing new.
  QHash<QString, int> reportedIn;  // path → group number
  // Text first, then id, then key: a later kind is judged against the groups of the earlier ones.
  for (const TDuplicateKind kind : {TDuplicateKind::Text, TDuplicateKind::Id, TDuplicateKind::Key}) {
    // The QMap orders the groups of one kind by value, so the report comes out in the same order
    // each time.
    QMap<QString, QList<const TIndexedBook*>> byValue;
    for (const TIndexedBook& book : books)
      if (const QString value = ValueOf(book, kind); !value.isEmpty()) byValue[value] << &book;
    QHash<QString, int> reportedNow;
    for (auto it = byValue.cbegin(); it != byValue.cend(); ++it) {
      if (it->size() < 2) continue;
      QSet<int> earlier;
      bool allEarlier = true;
      for (const TIndexedBook* book : *it) {
        const auto found = reportedIn.constFind(book->Path());
        if (found == reportedIn.cend()) allEarlier = false;
        else earlier.insert(*found);
      }
      // Example: text group {A,B} is group 0. An id group {A,B} is skipped, but {A,B,C} is kept
      // because C is new. A key group {A,D}, with D in group 1, is kept because its books come
      // from two groups.
      if (allEarlier && earlier.size() == 1) continue;
      TDuplicateGroup group;
      group.Kind = kind;
      // Id shows the identifier and Key the readable key of the first book; Text shows no value.
      group.Value = kind == TDuplicateKind::Id ? it.key()
                    : kind == TDuplicateKind::Key ? it->front()->Print.Key
                                                  : QString();
      for (const TIndexedBook* book : *it) group.Files << book->Path();
      group.Files.sort();
      for (const QString& path : group.Files) reportedNow.insert(path, int(report.Groups.size()));
      report.Groups << group;
    }
    // A path keeps the number of the first group it was reported in.
    for (auto it = reportedNow.cbegin(); it != reportedNow.cend(); ++it)
      if (!reportedIn.contains(it.key())) reportedIn.insert(it.key(), it.value());
  }
  return report;
}

// Corrections come first; the "no duplicates" line is written whenever there are no groups, with
// corrections or not.
QString DuplicateReportText(const TDuplicateReport& report) {
  QString text;
  for (const QString& line : report.Corrections) text += QStringLiteral("Индекс: ") + line + QLatin1Char('\n');
  for (const TDuplicateGroup& group : report.Groups) {
    switch (group.Kind) {
      case TDuplicateKind::Text: text += QStringLiteral("Одинаковый текст:\n"); break;
      case TDuplicateKind::Id: text += QStringLiteral("Одинаковый id ") + group.Value + QStringLiteral(":\n"); break;
      case TDuplicateKind::Key:
        text += QStringLiteral("Возможные дубликаты (автор, название, серия ") + group.Value + QStringLiteral("):\n");
        break;
    }
    for (const QString& file : group.Files) text += QStringLiteral("  ") + file + QLatin1Char('\n');
  }
  if (report.Groups.isEmpty()) text += QStringLiteral("Дубликатов нет\n");
  return text;
}

// Only the kind and files of each group; values and corrections are left out.
QByteArray DuplicateReportJson(const TDuplicateReport& report) {
  QJsonArray groups;
  for (const TDuplicateGroup& group : report.Groups)
    groups.append(QJsonObject{{QStringLiteral("kind"), DuplicateKindName(group.Kind)},
                              {QStringLiteral("files"), QJsonArray::fromStringList(group.Files)}});
  return QJsonDocument(groups).toJson(QJsonDocument::Indented);
}

}  // namespace shelvix
