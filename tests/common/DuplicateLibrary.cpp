/*
 * Builds FB2 books from one template and writes a small library in which several files hold the
 * same book in different ways. a.fb2, sub/renamed.fb2 and the ZIP item share identical bytes;
 * other-description.fb2 differs in description and line breaks but not in text; v1 and v2 share an
 * id; edition.fb2 shares only author, title and series; broken.fb2 is not well-formed.
 */
#include "DuplicateLibrary.h"

#include "InputTree.h"
#include "TestFiles.h"

namespace shelvix::test {

const QString kDuplicateLibraryText = QStringLiteral("Все счастливые семьи похожи друг на друга.");

QByteArray IndexedBook(const QString& id, const QString& version, const QString& author, const QString& title,
                       const QString& text) {
  // Arguments are placed into the markup as they are, so they must not hold XML special
  // characters.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
             "<genre>prose_classic</genre><author><first-name>Лев</first-name><last-name>%3</last-name></author>"
             "<book-title>%4</book-title><lang>ru</lang><sequence name=\"Романы\" number=\"1\"/></title-info>"
             "<document-info><author><nickname>x</nickname></author><date>2020</date><id>%1</id>"
             "<version>%2</version></document-info></description><body><section><p>%5</p></section></body>"
             "</FictionBook>\n")
      .arg(id, version, author, title, text)
      .toUtf8();
}

void WriteDuplicateLibrary(const QString& lib) {
  const QByteArray anna = IndexedBook("id-a", "1.0", "Толстой", "Анна Каренина", kDuplicateLibraryText);
  WriteFile(lib + "a.fb2", anna);
  WriteFile(lib + "sub/renamed.fb2", anna);
  // Another description, the same text a reader sees (other line breaks too).
  WriteFile(lib + "other-description.fb2",
            IndexedBook("id-other", "1.0", "Tolstoy", "Anna Karenina", QString(kDuplicateLibraryText).replace(" ", "\n  ")));
  // The item's description has '=' inside the XML declaration, but ZipBytes splits at the first
  // '=', right after inner/a.fb2, so the item gets anna's bytes whole.
  CreateDescribed(lib + "arc.zip", "zip{inner/a.fb2=text:" + QString::fromUtf8(anna) + "}");
  // A newer version of another book: same id, a typo mended.
  WriteFile(lib + "v1.fb2", IndexedBook("id-v", "1.0", "Пушкин", "Повести Белкина", "Выстрел. Метель. Гробовщик"));
  // Only the version and a final period differ from v1.fb2.
  WriteFile(lib + "v2.fb2", IndexedBook("id-v", "1.1", "Пушкин", "Повести Белкина", "Выстрел. Метель. Гробовщик."));
  // Another edition: the same author, title and series, another text and id.
  WriteFile(lib + "edition.fb2", IndexedBook("id-e", "1.0", "Толстой", "Анна Каренина", "Совсем другой перевод."));
  WriteFile(lib + "broken.fb2", "<FictionBook><description>");
}

}  // namespace shelvix::test
