#pragma once
// Where tests find the built program folder, the sources and the test books.

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtTest>

namespace shelvix::test {

inline QString ProgramDir() { return QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/'); }
inline QString SourceDir() { return QStringLiteral(SHELVIX_SOURCE_DIR) + QLatin1Char('/'); }

// The test books: real FB2 books written by others, kept outside the project. The
// environment variable SHELVIX_CORPUS_DIR names the folder, else the CMake cache
// variable of that name (by default ../shared/corpus beside the sources).
inline QString CorpusDir() {
  const QByteArray set = qgetenv("SHELVIX_CORPUS_DIR");
  QString dir = set.isEmpty() ? QStringLiteral(SHELVIX_CORPUS_DIR) : QString::fromLocal8Bit(set);
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}
inline QString CorpusBooksDir() { return CorpusDir() + QStringLiteral("books/"); }
inline QString CorpusArchivesDir() { return CorpusDir() + QStringLiteral("archives/"); }
inline QString CorpusManifest() { return CorpusDir() + QStringLiteral("manifest.json"); }
inline bool HasCorpus() { return QFileInfo(CorpusManifest()).isFile() && QFileInfo(CorpusBooksDir()).isDir(); }
inline QByteArray NoCorpusLine() {
  return QStringLiteral(
             "the test books are not in %1: put the corpus there, or name its folder with "
             "SHELVIX_CORPUS_DIR (environment or CMake cache variable)")
      .arg(CorpusDir())
      .toLocal8Bit();
}

}  // namespace shelvix::test

// In a test function, its _data function or initTestCase: skips (the one function, or
// the whole program from initTestCase) with one line when the test books are missing.
#define SHELVIX_NEEDS_CORPUS()                                                             \
  do {                                                                                     \
    if (!::shelvix::test::HasCorpus()) QSKIP(::shelvix::test::NoCorpusLine().constData()); \
  } while (false)
