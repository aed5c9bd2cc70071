#pragma once
// Where tests find the built program folder, the sources and the shared test corpus.

#include <QString>

namespace shelvix::test {

inline QString ProgramDir() { return QStringLiteral(SHELVIX_PROGRAM_DIR) + QLatin1Char('/'); }
inline QString SourceDir() { return QStringLiteral(SHELVIX_SOURCE_DIR) + QLatin1Char('/'); }
inline QString SharedDir() { return QStringLiteral(SHELVIX_SHARED_DIR) + QLatin1Char('/'); }
inline QString CorpusBooksDir() { return SharedDir() + QStringLiteral("corpus/books/"); }
inline QString CorpusArchivesDir() { return SharedDir() + QStringLiteral("corpus/archives/"); }

}  // namespace shelvix::test
