#pragma once
// Safe parsing of books and XML texts into libxml2 trees (internal to src/core/model).

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

namespace shelvix {
struct TXmlErrorInfo;
}

namespace shelvix::xmlparser {

// Parses a whole file read from an open descriptor (name only names it in messages).
// The parser reads straight into its own buffer: no buffered device in between and no
// copy out of one. The result is well-formed and namespace-well-formed, or TXmlError is
// thrown with the first error and its line and column. With `compact` short texts are
// stored inside their nodes: for trees that are only read.
xmlDocPtr ParseFd(int fd, const QString& name, bool compact = false);
// Parses a whole file's bytes held in memory the way ParseFd parses the file; on failure
// complaint holds the parser's first error (its libxml2 code, when it has one) before
// TXmlError is thrown.
xmlDocPtr ParseBytes(const QByteArray& bytes, const QString& name, bool compact, TXmlErrorInfo& complaint);
// Parses UTF-8 text whatever encoding its declaration names.
xmlDocPtr ParseUtf8Text(const QByteArray& utf8);
// The encoding named by the XML declaration at the start of the text; empty when none.
QString DeclaredEncoding(const QByteArray& utf8);

}  // namespace shelvix::xmlparser
