#pragma once
// A small library for the book index tests, written by the test: the same book under
// another name and inside an archive, the same text under another description, a newer
// version of one id, another edition of the same author, title and series, and a book
// that does not read.

#include <QByteArray>
#include <QString>

namespace shelvix::test {

// The text of a.fb2 and its copies.
extern const QString kDuplicateLibraryText;

// A book with this identifier, version, author's last name (first name "Лев"), title,
// series "Романы" 1, and one paragraph of text.
QByteArray IndexedBook(const QString& id, const QString& version, const QString& author, const QString& title,
                       const QString& text);

// Writes the library into lib (ending with "/"): a.fb2, sub/renamed.fb2 and
// arc.zip!/inner/a.fb2 are one book; other-description.fb2 has its text under another
// description; v1.fb2 and v2.fb2 are two versions of one id; edition.fb2 another edition
// of a.fb2's author, title and series; broken.fb2 no book.
void WriteDuplicateLibrary(const QString& lib);

}  // namespace shelvix::test
