#pragma once
// Small file helpers for tests.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace shelvix::test {

// Writes bytes to a file, creating its folders.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// The log file's bytes decoded from UTF-16LE, split at CR LF (the last, empty piece dropped).
QStringList ReadLogLines(const QString& path);
// Relative paths of all files below a folder, sorted.
QStringList FilesBelow(const QString& dir);

}  // namespace shelvix::test

namespace shelvix::test {
// Copies a folder tree (files and subfolders).
bool CopyTree(const QString& from, const QString& to);
// Makes dir a program folder that can start: the database creation scripts of the built
// program are copied in (the database itself is created at the first start).
void PrepareProgramFolder(const QString& dir);
// A small book that the analysis of a run with the default settings accepts as it is
// (a known genre, an author, a title in the case the dictionary expects).
QByteArray PlainBook();
}  // namespace shelvix::test
