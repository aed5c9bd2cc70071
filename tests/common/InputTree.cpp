/*
 * Turns short text descriptions into files and reads folders back as maps from relative path to
 * bytes, so tests can build inputs and compare outcomes as plain values. DescribedBytes and
 * CreateDescribed write corpus copies, literal text, ZIPs made by the program's own writer or by
 * libarchive, symlinks, pipes and folders. FilesWithArchives and RunTree read trees back, listing
 * each archive's items under "path!/item" and replacing links and pipes by the same marker bytes a
 * description produces. BookBodyText gives a book's body text with whitespace collapsed, and
 * IsNameOrNumbered matches a name or its numbered variant.
 */
#include "InputTree.h"

#include "TestFiles.h"
#include "TestPaths.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveZipWriter.h"
#include "xml/XmlDocument.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvix::test {
namespace {

// The same markers are used when describing and when reading a tree, so a link or pipe compares
// equal in both maps.
const QByteArray kLinkMarker = "<link>";
// One fixed time for every ZIP item, so the same description always gives the same archive bytes.
const QDateTime kItemTime(QDate(2020, 1, 2), QTime(3, 4, 6), Qt::UTC);
const QByteArray kPipeMarker = "<pipe>";

// Splits at tabs that are not inside braces.
QStringList SplitEntries(const QString& text) {
  QStringList parts;
  QString current;
  // Braces are counted so a nested zip{...} stays one entry: "a=text:x\tz=zip{b=text:y\tc=text:z}"
  // splits into two parts.
  int depth = 0;
  for (QChar c : text) {
    if (c == QLatin1Char('{')) ++depth;
    if (c == QLatin1Char('}')) --depth;
    if (c == QLatin1Char('\t') && depth == 0) {
      parts << current;
      current.clear();
    } else {
      current += c;
    }
  }
  // An empty last part is dropped, so a trailing tab adds no entry.
  if (!current.isEmpty()) parts << current;
  return parts;
}

// A ZIP of the described entries, written by the program's own writer.
QByteArray ZipBytes(const QString& entries) {
  // On any failure these bytes are returned instead, so a later comparison fails while showing the
  // description.
  const QByteArray failed = "<the ZIP writer refused zip{" + entries.toUtf8() + "}>";
  QTemporaryDir work;
  TZipWriter writer;
  const QString zip = work.filePath(QStringLiteral("made.zip"));
  if (!writer.Create(zip)) return failed;
  int n = 0;
  for (const QString& entry : SplitEntries(entries)) {
    // The first '=' ends the stored name, so a name cannot contain '=' while the description may.
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    // Each item's source file is named by a counter, so items with the same stored name do not
    // overwrite each other's source.
    const QString source = work.filePath(QString::number(n++));
    WriteFile(source, DescribedBytes(entry.mid(eq + 1)));
    // One time stamp for every item, so that one description always gives the same bytes.
    QFile item(source);
    if (!item.open(QIODevice::ReadWrite) || !item.setFileTime(kItemTime, QFileDevice::FileModificationTime))
      return failed;
    item.close();
    writer.SetNextStoredName(entry.left(eq));
    if (!writer.AddFile(source)) return failed;
  }
  return writer.Finish() ? ReadFile(zip) : failed;
}

// A ZIP of the described entries with their stored names as given, written by libarchive.
QByteArray RawZipBytes(const QString& entries) {
  QByteArray zip;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:hdrcharset=UTF-8");
  size_t used = 0;
  // A fixed 16 MiB (1 << 24 bytes) buffer receives the archive; used reports how much was written,
  // and the buffer is cut to that length at the end.
  QByteArray buffer(1 << 24, '\0');
  archive_write_open_memory(a, buffer.data(), size_t(buffer.size()), &used);
  for (const QString& entry : SplitEntries(entries)) {
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    const QByteArray data = DescribedBytes(entry.mid(eq + 1));
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, entry.left(eq).toUtf8().constData());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, data.size());
    archive_entry_set_mtime(e, kItemTime.toSecsSinceEpoch(), 0);
    archive_write_header(a, e);
    archive_write_data(a, data.constData(), size_t(data.size()));
    archive_entry_free(e);
  }
  const bool ok = archive_write_close(a) == ARCHIVE_OK;
  archive_write_free(a);
  if (!ok) return "<libarchive refused rawzip{" + entries.toUtf8() + "}>";
  buffer.truncate(qsizetype(used));
  return buffer;
}

// Files the program never opens as archives.
bool IsDocumentName(const QString& name) {
  // Compared in lower case, so Book.FB2 counts as a document.
  const QString lower = name.toLower();
  for (const char* ext : {".fb2", ".txt", ".doc", ".docx"})
    if (lower.endsWith(QLatin1String(ext))) return true;
  return false;
}

// Items of an archive the reader opens completely, listed under prefix.
void AddArchiveItems(const QString& archive, const QString& prefix, QMap<QString, QByteArray>* files) {
  if (IsDocumentName(archive)) return;
  TArchiveReader reader;
  // Items are listed only for an archive that opens and extracts fully; otherwise the file appears
  // by itself.
  if (reader.Open(archive) != TArchiveOpenResult::Opened) return;
  QTemporaryDir out;
  if (!reader.ExtractAll(out.path())) return;
  // Reading the extracted folder with FilesWithArchives expands nested archives too, giving keys
  // like a.zip!/b.zip!/c.fb2.
  const QMap<QString, QByteArray> items = FilesWithArchives(out.path());
  for (auto it = items.begin(); it != items.end(); ++it)
    files->insert(prefix + QStringLiteral("!/") + it.key(), it.value());
}

void CollectText(const TXmlNode& node, QString* text) {
  const TXmlNodeType type = node.NodeType();
  // Each text or CDATA node is followed by a space so words from neighbouring paragraphs do not
  // run together; BookBodyText collapses the extra blanks.
  if (type == TXmlNodeType::Text || type == TXmlNodeType::CData)
    *text += node.NodeValue().value_or(QString()) + QLatin1Char(' ');
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) CollectText(child, text);
}

}  // namespace

QByteArray DescribedBytes(const QString& d) {
  if (d.startsWith(QLatin1String("book:"))) return ReadFile(CorpusBooksDir() + d.mid(5));
  if (d.startsWith(QLatin1String("arc:"))) return ReadFile(CorpusArchivesDir() + d.mid(4));
  if (d.startsWith(QLatin1String("text:"))) return d.mid(5).toUtf8();
  // mid(4, size - 5) drops "zip{" and the final "}", leaving the tab-separated entries.
  if (d.startsWith(QLatin1String("zip{")) && d.endsWith(QLatin1Char('}'))) return ZipBytes(d.mid(4, d.size() - 5));
  if (d.startsWith(QLatin1String("rawzip{")) && d.endsWith(QLatin1Char('}')))
    return RawZipBytes(d.mid(7, d.size() - 8));
  if (d.startsWith(QLatin1String("link:"))) return kLinkMarker;
  if (d.startsWith(QLatin1String("fifo:"))) return kPipeMarker;
  // An unknown description gives marker bytes naming it rather than failing.
  return "<unknown description " + d.toUtf8() + ">";
}

void CreateDescribed(const QString& path, const QString& d) {
  if (d == QLatin1String("dir:")) {
    QDir().mkpath(path);
    return;
  }
  // Parent folders are made first, for files, links and pipes alike.
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray native = QFile::encodeName(path);
  // The link target is the rest of the description, written as given, so a relative target stays
  // relative to the link's folder.
  if (d.startsWith(QLatin1String("link:"))) ::symlink(QFile::encodeName(d.mid(5)).constData(), native.constData());
  else if (d == QLatin1String("fifo:")) ::mkfifo(native.constData(), 0644);
  else WriteFile(path, DescribedBytes(d));
}

QMap<QString, QByteArray> FilesWithArchives(const QString& dir) {
  QMap<QString, QByteArray> files;
  const QDir base(dir);
  // Hidden and System are needed to list dotfiles, pipes and broken links.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString relative = base.relativeFilePath(path);
    // Links are checked first because isFile follows them.
    if (info.isSymLink()) {
      files.insert(relative, kLinkMarker);
    } else if (!info.isFile()) {
      files.insert(relative, kPipeMarker);
    } else {
      files.insert(relative, ReadFile(path));
      // The archive's own bytes are listed as well as its items.
      AddArchiveItems(path, relative, &files);
    }
  }
  return files;
}

bool IsNameOrNumbered(const QString& candidate, const QString& name) {
  if (candidate == name) return true;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // For "book.fb2" the stem is "book" and the extension ".fb2", so "book.2.fb2" matches and
  // "book..fb2" does not, since its empty middle is no number; a leading dot is not taken as the
  // start of an extension.
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  if (!candidate.startsWith(stem + QLatin1Char('.')) || !candidate.endsWith(ext)) return false;
  bool number = false;
  candidate.mid(stem.size() + 1, candidate.size() - stem.size() - 1 - ext.size()).toInt(&number);
  return number;
}

QString BookBodyText(const QString& file) {
  TXmlDocument doc;
  try {
    // A file that does not load as XML gives an empty text.
    doc.LoadFromFile(file);
  } catch (const TXmlError&) {
    return {};
  }
  QString text;
  for (TXmlNode child = doc.DocumentElement().FirstChild(); child; child = child.NextSibling())
    if (child.LocalName() == QLatin1String("body")) CollectText(child, &text);
  // simplified() collapses every run of whitespace, so texts differing only in line breaks, like
  // other-description.fb2 in the duplicate library, compare equal.
  return text.simplified();
}

QString BookBodyText(const QByteArray& bytes) {
  QTemporaryFile file;
  // The bytes go through a temporary file because the loader reads from a path; a failed or short
  // write gives an empty text.
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) return {};
  return BookBodyText(file.fileName());
}

QMap<QString, QByteArray> RunTree(const QString& root, const QStringList& folders) {
  QMap<QString, QByteArray> tree;
  for (const QString& folder : folders) {
    // root must end with "/": keys are cut at root's length, so with root "/t/" and folder "out" a
    // subfolder becomes "out/sub/".
    const QMap<QString, QByteArray> below = FilesWithArchives(root + folder);
    for (auto it = below.begin(); it != below.end(); ++it)
      tree.insert(folder + QLatin1Char('/') + it.key(), it.value());
    // Every folder below is added with a trailing slash and "<folder>", so empty folders show in
    // the map too.
    QDirIterator dirs(root + folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (dirs.hasNext()) tree.insert(dirs.next().mid(root.size()) + QLatin1Char('/'), "<folder>");
  }
  return tree;
}

}  // namespace shelvix::test
