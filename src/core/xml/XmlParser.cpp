#include "xml/XmlParser.h"

#include "xml/XmlDocument.h"
#include "xml/XmlSafety.h"
#include "xml/XmlTree.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <vector>

#include <unistd.h>

namespace shelvix::xmlparser {
namespace {

using TParserContext = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

TParserContext NewContext() {
  TParserContext ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
  if (!ctxt) throw TXmlError(QStringLiteral("нет памяти для разбора XML"));
  return ctxt;
}

// A file read in blocks: the parser asks for 4,000 bytes at a time, which would be one
// system call each. A block small enough to stay in the processor's cache until the
// parser has taken it.
struct TFdReader {
  static constexpr std::size_t kBlock = std::size_t{1} << 14;
  int fd;
  std::unique_ptr<char[]> block{new char[kBlock]};
  std::size_t at = 0, end = 0;
};

int ReadFd(void* context, char* buffer, int len) {
  auto& r = *static_cast<TFdReader*>(context);
  if (r.at == r.end) {
    ssize_t n;
    do n = ::read(r.fd, r.block.get(), TFdReader::kBlock);
    while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    r.at = 0;
    r.end = static_cast<std::size_t>(n);
  }
  const std::size_t n = std::min(r.end - r.at, static_cast<std::size_t>(len));
  std::memcpy(buffer, r.block.get() + r.at, n);
  r.at += n;
  return static_cast<int>(n);
}

int CloseNothing(void*) { return 0; }

// Entity replacement allowed per document: copied nodes and characters of copied text.
constexpr int kMaxEntityCopies = 1'000'000;
constexpr qint64 kMaxEntityText = 64LL * 1024 * 1024;

// Adjacent text nodes that entity replacement left behind become one.
void MergeTextSiblings(xmlNodePtr parent) {
  for (xmlNodePtr c = parent->children; c && c->next;) {
    if (c->type == XML_TEXT_NODE && c->next->type == XML_TEXT_NODE && c->name == c->next->name)
      xmlTextMerge(c, c->next);
    else c = c->next;
  }
}

// Replaces every reference to an internal entity by the entity's content (libxml2 is
// never asked to substitute, because it would load external entities too). A reference
// to an external or undeclared entity makes the document unreadable: its content would
// have to come from another file or the network.
void ExpandEntityReferences(xmlDocPtr doc) {
  int copies = 0;
  qint64 copiedText = 0;
  std::vector<xmlNodePtr> stack{reinterpret_cast<xmlNodePtr>(doc)};
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    if (n->type == XML_ELEMENT_NODE)
      for (xmlAttrPtr a = n->properties; a; a = a->next) stack.push_back(reinterpret_cast<xmlNodePtr>(a));
    bool replaced = false;
    for (xmlNodePtr c = n->children; c;) {
      xmlNodePtr next = c->next;
      if (c->type == XML_ENTITY_REF_NODE) {
        const xmlEntityPtr entity = xmlGetDocEntity(doc, c->name);
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(c->name));
        if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY)
          throw TXmlError(QStringLiteral("ссылка на внешнюю или необъявленную сущность &%1; (строка %2)")
                              .arg(name)
                              .arg(xmlGetLineNo(n)));
        xmlNodePtr first = entity->children ? xmlDocCopyNodeList(doc, entity->children) : nullptr;
        // The copies not yet in the tree belong to nobody: freed when the expansion is
        // refused half-way.
        struct TUnlinked {
          xmlNodePtr nodes;
          ~TUnlinked() {
            if (nodes) xmlFreeNodeList(nodes);
          }
        } unlinked{first};
        for (xmlNodePtr k = first; k;) {
          xmlNodePtr following = k->next;
          if (k->type == XML_TEXT_NODE) copiedText += xmlStrlen(k->content);
          if (++copies > kMaxEntityCopies || copiedText > kMaxEntityText)
            throw TXmlError(QStringLiteral("слишком много подстановок сущностей (&%1;)").arg(name));
          unlinked.nodes = following;
          if (following) following->prev = nullptr;
          xmltree::LinkBefore(n, c, k);
          k = following;
        }
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        replaced = true;
        // The copies are looked at next: they may hold further references.
        if (first) next = first;
      } else if (c->type == XML_ELEMENT_NODE) {
        stack.push_back(c);
      }
      c = next;
    }
    if (replaced) MergeTextSiblings(n);
  }
}

// The parse result, or TXmlError: libxml2 keeps namespace errors apart from
// well-formedness, but a book with an undeclared prefix is as unreadable.
// With complaint, the parser's first error is kept there too (a refused bound or a
// refused entity reference leaves it without a libxml2 code).
xmlDocPtr Checked(xmlDocPtr doc, const xmlParserCtxt& ctxt, const TXmlErrorTrap& trap, const QString& name,
                  const TBookParseGuard& guard, TXmlErrorInfo* complaint = nullptr) {
  // A bound of the program was passed: that is the reason, whatever libxml2 said after.
  if (!guard.Refusal().isEmpty()) {
    xmlFreeDoc(doc);
    if (complaint) *complaint = TXmlErrorInfo{.Message = guard.Refusal()};
    throw TXmlError(guard.Refusal());
  }
  if (doc && ctxt.wellFormed && ctxt.nsWellFormed && trap.Count() == 0) {
    try {
      // Without a document type no entity can be declared, and a reference to an
      // undeclared one is not well-formed: only a document with one has references left.
      if (doc->intSubset || doc->extSubset) ExpandEntityReferences(doc);
    } catch (const TXmlError& e) {
      xmlFreeDoc(doc);
      if (complaint) *complaint = TXmlErrorInfo{.Message = e.Message()};
      throw;
    } catch (...) {
      xmlFreeDoc(doc);
      throw;
    }
    return doc;
  }
  xmlFreeDoc(doc);
  if (complaint) *complaint = trap.First();
  throw TXmlError(trap.Describe(QStringLiteral("%1 не разобран как XML").arg(name)));
}

}  // namespace

xmlDocPtr ParseFd(int fd, const QString& name, bool compact) {
  TXmlErrorTrap trap;
  TParserContext ctxt = NewContext();
  const QByteArray url = QFile::encodeName(name);
  TFdReader reader{fd};
  const TBookParseGuard guard(ctxt.get());
  xmlDocPtr doc = xmlCtxtReadIO(ctxt.get(), ReadFd, CloseNothing, &reader, url.constData(), nullptr,
                                BookParseOptions() | (compact ? XML_PARSE_COMPACT : 0));
  return Checked(doc, *ctxt, trap, name, guard);
}

xmlDocPtr ParseBytes(const QByteArray& bytes, const QString& name, bool compact, TXmlErrorInfo& complaint) {
  TXmlErrorTrap trap;
  TParserContext ctxt = NewContext();
  const QByteArray url = QFile::encodeName(name);
  const TBookParseGuard guard(ctxt.get());
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), bytes.constData(), static_cast<int>(bytes.size()), url.constData(),
                                    nullptr, BookParseOptions() | (compact ? XML_PARSE_COMPACT : 0));
  return Checked(doc, *ctxt, trap, name, guard, &complaint);
}

xmlDocPtr ParseUtf8Text(const QByteArray& utf8) {
  TXmlErrorTrap trap;
  TParserContext ctxt = NewContext();
  const TBookParseGuard guard(ctxt.get());
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                    BookParseOptions() | XML_PARSE_IGNORE_ENC);
  return Checked(doc, *ctxt, trap, QStringLiteral("текст XML"), guard);
}

QString DeclaredEncoding(const QByteArray& utf8) {
  static const QRegularExpression declaration(
      QStringLiteral("^\\x{FEFF}?<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
  const QRegularExpressionMatch m = declaration.match(QString::fromUtf8(utf8.left(512)));
  return m.hasMatch() ? m.captured(2) : QString();
}

}  // namespace shelvix::xmlparser
