#pragma once
// Input trees for runs, built at test time from the shared corpus, and listings of file
// trees that look inside archives.
//
// A file is described by a short text:
//   book:NAME        a book of the corpus, as it is
//   arc:NAME         an archive of the corpus, as it is
//   text:TEXT        the bytes of TEXT (UTF-8); "text:" is an empty file
//   zip{E<TAB>E…}    a ZIP written by the program's ZIP writer; each entry E is
//                    "stored name=description", nesting allowed
//   rawzip{E<TAB>E…} a ZIP written by libarchive with the stored names exactly as
//                    given, also names the program's writer refuses ("../x", "/x")
//   link:TARGET      a symbolic link to TARGET (relative to the link's folder)
//   fifo:            a named pipe
//   dir:             an empty folder

#include <QByteArray>
#include <QMap>
#include <QString>

namespace shelvix::test {

// The bytes of a described file; for a link or a pipe the marker a listing shows for it.
QByteArray DescribedBytes(const QString& description);
// Creates the described file (or link, pipe, folder) at path, with its folders.
void CreateDescribed(const QString& path, const QString& description);

// Every file below dir by its relative path, with its bytes; a symbolic link shows as
// "<link>", a pipe as "<pipe>". Every file that the program would open as an archive is
// followed by its items as "<archive path>!/<item>", archives inside archives too.
QMap<QString, QByteArray> FilesWithArchives(const QString& dir);
// FilesWithArchives of each of root's folders (keys "<folder>/<path>"), and every folder
// below them ("<folder>/<path>/" with the bytes "<folder>"): a run's tree as a whole.
QMap<QString, QByteArray> RunTree(const QString& root, const QStringList& folders);
// Whether a file name is name itself or a numbered variant of it, as a second book of
// one name gets it ("a.fb2", "a.1.fb2").
bool IsNameOrNumbered(const QString& candidate, const QString& name);
// True when the listed path names an item inside an archive.
inline bool IsInsideArchive(const QString& listed) { return listed.contains(QStringLiteral("!/")); }

// The text of a book's body elements with blanks simplified, read with the program's
// own parser; empty when the file does not parse.
QString BookBodyText(const QString& file);
QString BookBodyText(const QByteArray& bytes);

}  // namespace shelvix::test
