/*
 * Builds and splits the semicolon-separated author name index. NameIndex2Author reads the seven
 * parts in the same order in which GetNameIndex writes them.
 */
#include "model/AuthorName.h"

#include <array>

namespace shelvix {

QString GetNameIndex(const QString& alname, const QString& afname, const QString& amname, const QString& anname,
                     const QString& ahpage, const QString& aemail, const QString& aid) {
  QString tail;
  if (!aid.isEmpty()) tail = u';' + aid;
  // Going backwards from the e-mail, a part is kept once it or a later one is non-empty. A nick
  // "N" with the rest empty gives "A;B;C;N".
  for (const QString* part : {&aemail, &ahpage, &anname}) {
    if (!part->isEmpty() || !tail.isEmpty()) tail = u';' + *part + tail;
  }
  return alname + u';' + afname + u';' + amname + tail;
}

QString GetNameIndexFromAu(const TAuthorName& Au) {
  return GetNameIndex(Au.LName, Au.FName, Au.MName, Au.Nickname, Au.Homepage, Au.Email, Au.Id);
}

TAuthorName NameIndex2Author(const QString& sw) {
  TAuthorName result;
  const std::array<QString*, 7> parts = {&result.LName,    &result.FName, &result.MName, &result.Nickname,
                                         &result.Homepage, &result.Email, &result.Id};
  qsizetype start = 0;
  for (QString* part : parts) {
    const qsizetype separator = sw.indexOf(u';', start);
    // Parts after the last separator stay empty. Any text after a seventh ";" is dropped, because
    // Id takes only what comes before the next one.
    if (separator < 0) {
      *part = sw.mid(start).trimmed();
      break;
    }
    *part = sw.mid(start, separator - start).trimmed();
    start = separator + 1;
  }
  return result;
}

}  // namespace shelvix
