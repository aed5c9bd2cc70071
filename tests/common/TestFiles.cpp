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
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  QStringList lines = text.split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QStringList FilesBelow(const QString& dir) {
  QStringList files;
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
    if (e.isDir()) ok = CopyTree(e.absoluteFilePath(), target) && ok;
    else ok = QFile::copy(e.absoluteFilePath(), target) && ok;
  }
  return ok;
}

void PrepareProgramFolder(const QString& dir) {
  CopyTree(ProgramDir() + QStringLiteral("SQL"), dir + QStringLiteral("/SQL"));
}

}  // namespace shelvix::test
