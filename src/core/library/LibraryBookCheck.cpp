/*
 * Reads a book file whole through POSIX calls, then checks its bytes and derives its catalogue
 * fields. ReadBookFile refuses anything but a regular file and reports a file whose size changed
 * while it was being read. TLibraryBookCheck compiles the schema once in its constructor. Check
 * parses the bytes, validates the root against the schema and runs InpBookOf on the description
 * model, giving a reason instead of a book when any step fails.
 */
#include "library/LibraryBookCheck.h"

#include "base/NativeNames.h"
#include "model/FB2FileData.h"
#include "text/Util.h"
#include "xml/XmlDocument.h"
#include "xml/XmlSchema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace shelvix {

TReadBook ReadBookFile(const QString& path) {
  TReadBook book;
  // Not blocking on open: a pipe named like a book must not hold the export.
  const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    book.Why = SystemErrorText(errno);
    return book;
  }
  struct stat st {};
  // The size comes from fstat on the same descriptor that is then read, not from the path.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    book.Why = S_ISREG(st.st_mode) ? SystemErrorText(errno) : QStringLiteral("не обычный файл");
    ::close(fd);
    return book;
  }
  book.Size = st.st_size;
  // 2 s and 5 ns give 2000000005.
  book.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  book.Bytes.resize(st.st_size);
  qint64 got = 0;
  // A short read loops on, an interrupted read is retried, and end of file stops early.
  while (got < book.Size) {
    const ssize_t n = ::read(fd, book.Bytes.data() + got, size_t(book.Size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      book.Why = SystemErrorText(errno);
      break;
    }
    if (n == 0) break;
    got += n;
  }
  char more = 0;
  // got short of Size means the file shrank; one more byte read means it grew.
  if (book.Why.isEmpty() && (got != book.Size || ::read(fd, &more, 1) != 0))
    book.Why = QStringLiteral("файл изменился во время чтения");
  ::close(fd);
  // On any failure no partial bytes reach the caller.
  if (!book.Why.isEmpty()) book.Bytes.clear();
  return book;
}

TLibraryBookCheck::TLibraryBookCheck(const QString& schemaFile)
    : schema_(std::make_unique<TXmlSchemaCache>(schemaFile, QString::fromLatin1(kFb2NamespaceUri))) {}

TLibraryBookCheck::~TLibraryBookCheck() = default;

TCheckedBook TLibraryBookCheck::Check(const QByteArray& bytes, const QString& name) const {
  TCheckedBook checked;
  TXmlDocument doc;
  try {
    doc.LoadFromBytes(bytes, name, TXmlLoad::ReadOnly);
    const TXmlParseError error = schema_->ValidateRoot(doc);
    if (error.ErrorCode != 0) {
      checked.Why = QStringLiteral("не проходит проверку по схеме: ") + ShortenValueSets(error.Reason).simplified() +
                    QStringLiteral(" (строка %1)").arg(error.Line + 1);
      return checked;
    }
  } catch (const TXmlError& e) {
    checked.Why = e.Message().simplified();
    return checked;
  }
  TFB2FileData data;
  // Only a document that passed the schema reaches the description model.
  data.LoadData(&doc);
  checked.Book = InpBookOf(data);
  return checked;
}

}  // namespace shelvix
