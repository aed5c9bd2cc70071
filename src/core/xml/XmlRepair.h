#pragma once
// Repairs of the usual markup faults of books from the wild, made on a book's bytes
// before they are parsed again: an undeclared l:/xlink: prefix, a raw "&", a stray "<",
// an HTML entity the document does not declare, control characters XML 1.0 forbids,
// and an encoding declaration the bytes contradict. Each repair changes only what the
// parser cannot read and keeps the text a reader sees; which ones are tried follows
// the parser's complaint (see TXmlDocument::LoadFromFileRepairing).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace shelvix {

struct TXmlErrorInfo;

// Reads a text's bytes part by part and says whether they are UTF-8 text with
// characters beyond ASCII (a UTF-8 byte-order mark aside).
class TUtf8Probe {
 public:
  // False from the first byte that cannot be UTF-8 on: the rest need not be read.
  bool Feed(QByteArrayView part);
  // After the last part.
  bool IsUtf8Text() const;

 private:
  QByteArray tail_;  // a sequence cut by the end of the last part
  bool first_ = true;
  bool broken_ = false;
  bool beyondAscii_ = false;
};

class TXmlRepair {
 public:
  enum class TKind { Encoding, ControlChars, Prefix, Ampersand, LessThan, HtmlEntity };

  explicit TXmlRepair(QByteArray bytes) : bytes_(std::move(bytes)) {}

  // The repairs that answer the parser's complaint, in the order to try them.
  static QList<TKind> ForComplaint(const TXmlErrorInfo& complaint);
  // What a kind of repair does, for the line that lists the repairs tried.
  static QString KindName(TKind kind);

  // Applies one repair to the bytes; returns what it did as a log line's ending
  // ("объявлен префикс l", "& заменён на &amp; (3 раза)"), empty when there was
  // nothing for it to do. complaint is the parser's last message (names a prefix).
  QString Apply(TKind kind, const QString& complaint = QString());

  const QByteArray& Bytes() const { return bytes_; }

  // Whether an encoding name is one of the single-byte encodings books are declared in
  // (windows-1251, koi8-r, iso-8859-5, cp866, …): every byte reads as some character.
  static bool IsSingleByteEncoding(const QString& name);

  // The character of an HTML 4 entity name (nbsp, mdash, ...); 0 when there is none.
  static char32_t HtmlEntity(const QByteArray& name);

 private:
  QString RepairEncoding();
  QString RepairUtf16();
  QString RemoveControlChars();
  QString DeclarePrefixes(const QString& complaint);
  QString ReplaceRawChars(bool amp, bool lt);
  QString ReplaceHtmlEntities();

  QByteArray bytes_;
};

}  // namespace shelvix
