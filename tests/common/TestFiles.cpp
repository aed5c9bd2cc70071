/*
 * Free helpers for tests, none keeping state: writing and reading whole files, reading the
 * program's UTF-16 log as lines, listing the files below a folder, copying folder trees, preparing
 * a program folder from the built one, and a minimal FB2 book.
 */
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace shelvix::test {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList ReadLogLines(const QString& path) {
  const QByteArray bytes = ReadFile(path);
  // Two bytes make one UTF-16 unit, so a 10-byte file gives 5 units and an odd last byte is left
  // out.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  QStringList lines = text.split(QStringLiteral("\r\n"));
  // Text ending in CR LF leaves one empty last piece, which is dropped: a log of two lines yields
  // two entries.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QStringList FilesBelow(const QString& dir) {
  QStringList files;
  // Hidden and system files are listed too, and subfolders are walked, but the folders themselves
  // are not listed.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  const QDir base(dir);
  while (it.hasNext()) files << base.relativeFilePath(it.next());
  files.sort();
  return files;
}

}  // namespace shelvix::test

#include "TestPaths.h"

namespace shelvix::test {

bool CopyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  bool ok = true;
  const QDir source(from);
  for (const QFileInfo& e : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString target = to + QLatin1Char('/') + e.fileName();
    // The copy is written before && ok, so one failure does not stop the remaining entries from
    // being copied; the result is false if any entry failed.
    if (e.isDir()) ok = CopyTree(e.absoluteFilePath(), target) && ok;
    else ok = QFile::copy(e.absoluteFilePath(), target) && ok;
  }
  return ok;
}

void PrepareProgramFolder(const QString& dir) {
  CopyTree(ProgramDir() + QStringLiteral("SQL"), dir + QStringLiteral("/SQL"));
  // The spelling dictionaries are large and only read: a link serves.
  QFile::link(ProgramDir() + QStringLiteral("Dic"), dir + QStringLiteral("/Dic"));
}

QByteArray PlainBook() {
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
      "<description><title-info><genre>prose_classic</genre>"
      "<author><first-name>Лев</first-name><last-name>Толстой</last-name></author>"
      "<book-title>Война и мир</book-title><lang>ru</lang></title-info></description>"
      "<body><section><p>Текст.</p></section></body></FictionBook>\n");
}

}  // namespace shelvix::test
