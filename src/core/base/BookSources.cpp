/*
 * Walks a folder tree with a stack of relative folder paths, lists each folder through ListFolder,
 * and collects book and archive files as TBookSource entries. The result is then sorted by
 * relative path. A folder that cannot be listed is passed to the callback and makes the result
 * false, but the walk goes on.
 */
#include "base/BookSources.h"

#include "base/FileOps.h"

#include <QList>
#include <algorithm>

namespace shelvix {

namespace {

bool EndsWithAny(const QString& name, std::initializer_list<QLatin1String> endings) {
  return std::any_of(endings.begin(), endings.end(),
                     [&](QLatin1String end) { return name.endsWith(end, Qt::CaseInsensitive); });
}

}  // namespace

bool IsBookName(const QString& name) { return EndsWithAny(name, {QLatin1String(".fb2")}); }

bool IsArchiveName(const QString& name) {
  return EndsWithAny(name, {QLatin1String(".zip"), QLatin1String(".rar"), QLatin1String(".7z")});
}

bool ListBookSources(const QString& dir, std::vector<TBookSource>& sources,
                        const std::function<void(const QString& folder)>& problem) {
  bool complete = true;
  // The list works as a stack (takeLast), so the walk goes depth first. The final sort makes the
  // visiting order irrelevant to callers.
  QList<QString> pending{QString()};  // relative folders, "" for dir itself
  while (!pending.isEmpty()) {
    const QString relative = pending.takeLast();
    QList<TFolderEntry> entries;
    if (!ListFolder(dir + relative, &entries)) {
      problem(dir + relative);
      complete = false;
      continue;
    }
    for (const TFolderEntry& entry : entries) {
      // A leading dot hides both files and folders, so a hidden folder's whole subtree is skipped.
      if (entry.Name.startsWith(QLatin1Char('.'))) continue;
      const QString path = relative + entry.Name;
      // Only Folder entries are queued, so LinkedFolder entries match neither branch and are
      // dropped. The trailing "/" lets dir + relative and relative + entry.Name form paths
      // directly.
      if (entry.Kind == TFolderEntry::Folder) pending << path + QLatin1Char('/');
      else if (entry.Kind == TFolderEntry::File && (IsBookName(entry.Name) || IsArchiveName(entry.Name)))
        sources.push_back({path, IsArchiveName(entry.Name)});
    }
  }
  // Sorting by Relative makes the order independent of the stack order and of the file system's
  // listing order.
  std::sort(sources.begin(), sources.end(),
            [](const TBookSource& a, const TBookSource& b) { return a.Relative < b.Relative; });
  return complete;
}

}  // namespace shelvix
