/*
 * Wraps a libxml2 tree in three types that share one document. TXmlNode reads and edits a single
 * node. TXmlNodeList views either the children or the attributes of an owner node. TXmlDocument
 * owns the xmlDoc and stores itself in the doc's _private field, so OwnerOf can find the document
 * from any of its nodes; every edit then reports through NoteEdit and NoteEditAt whether it will
 * read back as written and which child of the root it touched, for a kept validation verdict.
 * Nodes that are created or taken out are parked in a set, and Reset frees the detached ones,
 * after loads from a descriptor, bytes, text or the repairing path.
 */
#include "xml/XmlDocument.h"

#include "base/NativeNames.h"
#include "text/Util.h"
#include "xml/XmlParser.h"
#include "xml/XmlRepair.h"
#include "xml/XmlSafety.h"
#include "xml/XmlSave.h"
#include "xml/XmlSerializer.h"
#include "xml/XmlTree.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <unistd.h>

namespace shelvix {

namespace {

// An open file descriptor, closed when it goes.
struct TOpenFd {
  // Negative when open failed; the destructor then closes nothing.
  int fd;
  ~TOpenFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

using namespace xmltree;

TXmlError::TXmlError(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}

namespace {

// Tells the document owning node when an edit would not read back as written.
void NoteEdit(xmlNodePtr node, bool readsBack) {
  // Only edits that would not read back are reported; an edit that reads back leaves the owner's
  // flag alone.
  if (readsBack) return;
  // A node whose document has no owner found by OwnerOf goes unrecorded.
  if (TXmlDocument* owner = TXmlDocument::OwnerOf(TXmlNode(node))) owner->MarkNoRoundTrip();
}

// Tells the document owning node that the node's text, attributes or children change.
void NoteEditAt(xmlNodePtr node) {
  // The owner records nothing unless it keeps a verdict; see TXmlDocument::NoteEditAt.
  if (TXmlDocument* owner = TXmlDocument::OwnerOf(TXmlNode(node))) owner->NoteEditAt(node);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TXmlNode

TXmlNodeType TXmlNode::NodeType() const {
  // A null wrapper reports Null, and libxml types not listed here (document, DTD, namespace
  // declaration and others) report Other.
  if (!node_) return TXmlNodeType::Null;
  switch (node_->type) {
    case XML_ELEMENT_NODE: return TXmlNodeType::Element;
    case XML_ATTRIBUTE_NODE: return TXmlNodeType::Attribute;
    case XML_TEXT_NODE: return TXmlNodeType::Text;
    case XML_CDATA_SECTION_NODE: return TXmlNodeType::CData;
    case XML_COMMENT_NODE: return TXmlNodeType::Comment;
    case XML_PI_NODE: return TXmlNodeType::ProcessingInstruction;
    case XML_ENTITY_REF_NODE: return TXmlNodeType::EntityReference;
    default: return TXmlNodeType::Other;
  }
}

QString TXmlNode::NodeName() const { return node_ ? QString::fromUtf8(QualifiedName(node_)) : QString(); }

QString TXmlNode::LocalName() const {
  if (!node_) return {};
  // For these types libxml keeps the name without its prefix; text, comments and CDATA fall back
  // to NodeName.
  if (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE || node_->type == XML_PI_NODE ||
      node_->type == XML_ENTITY_REF_NODE)
    return FromXml(node_->name);
  return NodeName();
}

QString TXmlNode::NamespaceURI() const {
  // Only elements and attributes carry a namespace; any other node, or one without ns, gives an
  // empty string.
  if (!node_ || (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) || !node_->ns) return {};
  return FromXml(node_->ns->href);
}

// Exactly one child (children == last) of text or CDATA; an element holding two adjacent texts, or
// a text and a comment, does not count.
bool TXmlNode::IsTextElement() const {
  return node_ && node_->type == XML_ELEMENT_NODE && node_->children && node_->children == node_->last &&
         (node_->children->type == XML_TEXT_NODE || node_->children->type == XML_CDATA_SECTION_NODE);
}

std::optional<QString> TXmlNode::NodeValue() const {
  if (!node_) return std::nullopt;
  switch (node_->type) {
    case XML_ELEMENT_NODE:
      // An empty element also has no value: with no children IsTextElement fails and the result is
      // nullopt, not an empty string.
      if (!IsTextElement()) return std::nullopt;
      return FromXml(node_->children->content);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return FromXml(node_->content);
    case XML_ATTRIBUTE_NODE: return ContentOf(node_);
    default: return std::nullopt;
  }
}

void TXmlNode::SetNodeValue(const QString& value) const {
  // A null node throws here instead of being ignored.
  if (!node_) throw TXmlError(QStringLiteral("значение не задано: пустая ссылка на узел"));
  const QByteArray utf8 = value.toUtf8();
  // Both notes are made before the content changes; NoteEditAt records the node itself, whose text
  // or children change in place.
  NoteEdit(node_, ContentReadsBack(node_->type, utf8));
  NoteEditAt(node_);
  switch (node_->type) {
    case XML_ELEMENT_NODE: {
      TXmlDocument* owner = TXmlDocument::OwnerOf(*this);
      // Children is read again on each pass because unlinking moves the next child up; each
      // removed child goes to ParkOrFree with the owner.
      while (xmlNodePtr child = node_->children) {
        xmlUnlinkNode(child);
        ParkOrFree(owner, child);
      }
      // An empty value leaves no child at all, so NodeValue afterwards gives nullopt rather than
      // an empty string.
      if (!utf8.isEmpty()) LinkBefore(node_, nullptr, xmlNewDocTextLen(node_->doc, ToXml(utf8), utf8.size()));
      break;
    }
    case XML_ATTRIBUTE_NODE: ReplaceAttributeText(node_, utf8); break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    // The content is set in place with an explicit length, so the node keeps its identity and
    // wrappers stay on it.
    case XML_PI_NODE: xmlNodeSetContentLen(node_, ToXml(utf8), utf8.size()); break;
    // Entity references, documents and other types take no value.
    default: throw TXmlError(QStringLiteral("узел %1 не может получить значение").arg(NodeName()));
  }
}

QString TXmlNode::Text() const { return node_ ? ContentOf(node_) : QString(); }

// Same as SetNodeValue: on an element it replaces every child, not only the text.
void TXmlNode::SetText(const QString& text) const { SetNodeValue(text); }

bool TXmlNode::HasChildNodes() const {
  // libxml keeps an attribute's value as child text nodes; they are hidden here, as in FirstChild
  // and TXmlNodeList.
  return node_ && node_->type != XML_ATTRIBUTE_NODE && node_->children != nullptr;
}

TXmlNodeList TXmlNode::ChildNodes() const { return TXmlNodeList(node_, TXmlNodeList::TKind::Children); }

TXmlNodeList TXmlNode::AttributeNodes() const { return TXmlNodeList(node_, TXmlNodeList::TKind::Attributes); }

bool TXmlNode::HasAttribute(const QString& qualifiedName) const {
  return FindAttribute(node_, qualifiedName) != nullptr;
}

std::optional<QString> TXmlNode::Attribute(const QString& qualifiedName) const {
  const xmlAttrPtr attr = FindAttribute(node_, qualifiedName);
  if (!attr) return std::nullopt;
  return ContentOf(reinterpret_cast<xmlNodePtr>(attr));
}

void TXmlNode::SetAttribute(const QString& qualifiedName, const QString& value) const {
  // Only elements take attributes.
  if (!node_ || node_->type != XML_ELEMENT_NODE)
    throw TXmlError(QStringLiteral("атрибут %1 можно задать только элементу").arg(qualifiedName));
  const TQName name = SplitQName(qualifiedName);
  const QByteArray utf8 = value.toUtf8();
  // Reads back only when the local name is an NCName, the name is not a bare "xmlns" (a namespace
  // declaration, not an attribute), and the value is XML text. Example: "xmlns" marks the
  // document, "a:xmlns" does not.
  NoteEdit(node_, IsNCName(name.Local) && (!name.Prefix.isEmpty() || name.Local != "xmlns") && IsXmlText(utf8));
  NoteEditAt(node_);
  xmlNsPtr ns = nullptr;
  // A prefix must be declared on this element or an ancestor; an unprefixed attribute gets no
  // namespace, since a default namespace never applies to attributes.
  if (!name.Prefix.isEmpty()) {
    ns = xmlSearchNs(node_->doc, node_, ToXml(name.Prefix));
    if (!ns)
      throw TXmlError(QStringLiteral("атрибут %1 элемента %2: префикс %3 не объявлен")
                          .arg(qualifiedName, NodeName(), QString::fromUtf8(name.Prefix)));
  }
  // An attribute with the same qualified name keeps its place and namespace and only gets new
  // text; a new one is added by xmlNewNsProp.
  if (xmlAttrPtr existing = FindAttribute(node_, qualifiedName)) {
    ReplaceAttributeText(reinterpret_cast<xmlNodePtr>(existing), utf8);
    return;
  }
  xmlNewNsProp(node_, ns, ToXml(name.Local), ToXml(utf8));
}

std::optional<QString> TXmlNode::AttributeNS(const QString& namespaceUri, const QString& localName) const {
  if (!node_ || node_->type != XML_ELEMENT_NODE) return std::nullopt;
  const QByteArray uri = namespaceUri.toUtf8();
  const QByteArray local = localName.toUtf8();
  // Matched by local name and namespace URI, not by prefix; an empty URI matches only attributes
  // without a namespace. The first match wins.
  for (xmlAttrPtr a = node_->properties; a; a = a->next) {
    if (!xmlStrEqual(a->name, ToXml(local))) continue;
    const bool sameNs = a->ns ? xmlStrEqual(a->ns->href, ToXml(uri)) : uri.isEmpty();
    if (sameNs) return ContentOf(reinterpret_cast<xmlNodePtr>(a));
  }
  return std::nullopt;
}

std::optional<QString> TXmlNode::LookupPrefix(const QString& namespaceUri) const {
  if (!node_ || !node_->doc) return std::nullopt;
  const xmlNsPtr ns = xmlSearchNsByHref(node_->doc, node_, ToXml(namespaceUri.toUtf8()));
  if (!ns) return std::nullopt;
  // An empty string means the URI is the default namespace in scope; nullopt means it is not in
  // scope at all.
  return ns->prefix ? FromXml(ns->prefix) : QString(QLatin1String(""));
}

TXmlNode TXmlNode::ParentNode() const {
  // The document node is not reported as a parent, so the root element has a null parent wrapper.
  if (!node_ || !node_->parent || node_->parent->type == XML_DOCUMENT_NODE) return {};
  return TXmlNode(node_->parent);
}

TXmlNode TXmlNode::FirstChild() const {
  // An attribute's text children stay hidden, as in HasChildNodes.
  return node_ && node_->type != XML_ATTRIBUTE_NODE ? TXmlNode(node_->children) : TXmlNode();
}

TXmlNode TXmlNode::NextSibling() const { return node_ ? TXmlNode(node_->next) : TXmlNode(); }

TXmlNode TXmlNode::PreviousSibling() const { return node_ ? TXmlNode(node_->prev) : TXmlNode(); }

TXmlNode TXmlNode::AddChild(const QString& qualifiedName, int position) const {
  if (!node_ || node_->type != XML_ELEMENT_NODE)
    throw TXmlError(QStringLiteral("элемент %1 можно добавить только в элемент").arg(qualifiedName));
  const TQName name = SplitQName(qualifiedName);
  // With a null prefix xmlSearchNs finds the default namespace in scope, so an unprefixed child
  // joins it.
  const xmlNsPtr ns = xmlSearchNs(node_->doc, node_, name.Prefix.isEmpty() ? nullptr : ToXml(name.Prefix));
  if (!ns && !name.Prefix.isEmpty())
    throw TXmlError(QStringLiteral("элемент %1 в %2: префикс %3 не объявлен")
                        .arg(qualifiedName, NodeName(), QString::fromUtf8(name.Prefix)));
  xmlNodePtr child = xmlNewDocNode(node_->doc, ns, ToXml(name.Local), nullptr);
  if (!child) throw TXmlError(QStringLiteral("не могу создать элемент %1").arg(qualifiedName));
  // Reads back only when the local name is an NCName.
  NoteEdit(node_, IsNCName(name.Local));
  NoteEditAt(node_);
  // A negative position, or one past the end, appends: Nodes gives a null wrapper then. Example:
  // with 3 children, position 5 walks off the list and Raw() is null.
  LinkBefore(node_, position < 0 ? nullptr : ChildNodes().Nodes(position).Raw(), child);
  return TXmlNode(child);
}

QString TXmlNode::Xml() const {
  if (!node_) return {};
  // A node of a document uses that document's indent and auto-indent; a node without an owner gets
  // a tab and auto-indent on.
  if (const TXmlDocument* owner = TXmlDocument::OwnerOf(*this)) return QString::fromUtf8(owner->NodeXmlUtf8(*this));
  return QString::fromUtf8(TXmlSerializer::NodeUtf8(node_, QByteArrayLiteral("\t"), true));
}

// ---------------------------------------------------------------------------------------
// TXmlNodeList

xmlNodePtr TXmlNodeList::First() const {
  // A null owner makes an empty list.
  if (!owner_) return nullptr;
  // Attributes exist only on elements; xmlAttr begins with the same fields as xmlNode, so the next
  // chain can be walked as nodes.
  if (kind_ == TKind::Attributes)
    return owner_->type == XML_ELEMENT_NODE ? reinterpret_cast<xmlNodePtr>(owner_->properties) : nullptr;
  return owner_->type == XML_ATTRIBUTE_NODE ? nullptr : owner_->children;
}

// Walks the whole chain on every call.
int TXmlNodeList::Count() const {
  int n = 0;
  for (xmlNodePtr c = First(); c; c = c->next) ++n;
  return n;
}

// A negative index and an index past the end both give a null wrapper.
TXmlNode TXmlNodeList::Nodes(int index) const {
  if (index < 0) return {};
  xmlNodePtr c = First();
  for (; c && index > 0; c = c->next) --index;
  return TXmlNode(c);
}

// Compares UTF-8 qualified names, prefix included; the first match wins.
TXmlNode TXmlNodeList::FindNode(const QString& qualifiedName) const {
  const QByteArray wanted = qualifiedName.toUtf8();
  for (xmlNodePtr c = First(); c; c = c->next)
    if (QualifiedName(c) == wanted) return TXmlNode(c);
  return {};
}

// -1 for a node not in the list, a null one included, since the walk never meets a null pointer.
int TXmlNodeList::IndexOf(const TXmlNode& node) const {
  int i = 0;
  for (xmlNodePtr c = First(); c; c = c->next, ++i)
    if (c == node.Raw()) return i;
  return -1;
}

void TXmlNodeList::Insert(int index, const TXmlNode& node) const {
  // A negative or too large index appends, through the null wrapper Nodes gives.
  InsertBefore(index < 0 ? TXmlNode() : Nodes(index), node);
}

void TXmlNodeList::InsertBefore(const TXmlNode& before, const TXmlNode& node) const {
  xmlNodePtr n = node.Raw();
  if (!owner_ || !n) throw TXmlError(QStringLiteral("вставка узла: пустая ссылка на узел"));
  // Only a children list takes nodes, and attributes, namespace declarations and documents cannot
  // become children.
  if (kind_ != TKind::Children || n->type == XML_ATTRIBUTE_NODE || n->type == XML_NAMESPACE_DECL ||
      n->type == XML_DOCUMENT_NODE)
    throw TXmlError(QStringLiteral("узел %1 нельзя вставить в %2").arg(node.NodeName(), Owner().NodeName()));
  // Nodes are never moved between documents.
  if (n->doc != owner_->doc)
    throw TXmlError(QStringLiteral("узел %1 принадлежит другому документу").arg(node.NodeName()));
  // Walks up from the owner: if the node is the owner or one of its ancestors, the insert would
  // make a cycle.
  for (xmlNodePtr a = owner_; a; a = a->parent)
    if (a == n) throw TXmlError(QStringLiteral("узел %1 нельзя вставить внутрь самого себя").arg(node.NodeName()));
  xmlNodePtr ref = before.Raw();
  if (ref && ref->parent != owner_)
    throw TXmlError(QStringLiteral("узел %1 не дочерний узел %2").arg(before.NodeName(), Owner().NodeName()));
  // Inserting a node before itself changes nothing and notes nothing.
  if (ref == n) return;
  // A move changes two places; the old parent is noted before unlinking, while it can still be
  // traced up to the root.
  if (n->parent) NoteEditAt(n->parent);
  NoteEditAt(owner_);
  xmlUnlinkNode(n);
  LinkBefore(owner_, ref, n);
  // Runs only once the node is linked, so its new ancestors are in place for the namespace fit and
  // the read-back check.
  FitNamespaces(n);
  NoteEdit(n, NamespacesReadBack(n));
}

// Returns the node's former index, or -1 when it was not in the list.
int TXmlNodeList::Remove(const TXmlNode& node) const {
  const int index = node ? IndexOf(node) : -1;
  if (index < 0) return -1;
  Take(node);
  return index;
}

bool TXmlNodeList::Take(const TXmlNode& node) const {
  xmlNodePtr n = node.Raw();
  // A node is in the list when the owner is its parent and it is of the list's kind.
  if (!owner_ || !n || n->parent != owner_ || (n->type == XML_ATTRIBUTE_NODE) != (kind_ == TKind::Attributes) ||
      (kind_ == TKind::Children && owner_->type == XML_ATTRIBUTE_NODE))
    return false;
  // Only the owner is noted: the node leaves the tree and carries no state of its own into the
  // verdict.
  NoteEditAt(owner_);
  xmlUnlinkNode(n);
  // The taken node goes to ParkOrFree with the document it belonged to.
  ParkOrFree(TXmlDocument::OwnerOf(node), n);
  return true;
}

// False when no node is at that index or has that name.
bool TXmlNodeList::Delete(int index) const { return Remove(Nodes(index)) >= 0; }

bool TXmlNodeList::Delete(const QString& qualifiedName) const { return Remove(FindNode(qualifiedName)) >= 0; }

// Removes the first node each time, so each IndexOf finds it at index 0 at once.
void TXmlNodeList::Clear() const {
  while (xmlNodePtr c = First()) Remove(TXmlNode(c));
}

// ---------------------------------------------------------------------------------------
// TXmlDocument

struct TXmlDocument::TParked {
  // Nodes created by the document or taken out of its tree, until Reset; a set, so parking a node
  // twice keeps one entry.
  std::unordered_set<xmlNodePtr> nodes;
};

TXmlDocument::TXmlDocument() : parked_(std::make_unique<TParked>()) { EnsureXmlSafety(); }

TXmlDocument::~TXmlDocument() { Reset(); }

// The moved-from object gets a fresh empty set, so its own Reset cannot free nodes this one now
// owns.
TXmlDocument::TXmlDocument(TXmlDocument&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)),
      parked_(std::exchange(other.parked_, std::make_unique<TParked>())),
      fileName_(std::move(other.fileName_)),
      indentStr_(other.indentStr_),
      preserveWhiteSpace_(other.preserveWhiteSpace_),
      nodeAutoIndent_(other.nodeAutoIndent_),
      roundTrips_(other.roundTrips_),
      verdict_(std::move(other.verdict_)) {
  // _private is pointed at the new object so OwnerOf finds it.
  if (doc_) doc_->_private = this;
}

TXmlDocument& TXmlDocument::operator=(TXmlDocument&& other) noexcept {
  if (this != &other) {
    Reset();
    doc_ = std::exchange(other.doc_, nullptr);
    // Swapped, not moved: the other object gets this one's set, already emptied by Reset, and
    // keeps a valid set.
    std::swap(parked_, other.parked_);
    fileName_ = std::move(other.fileName_);
    indentStr_ = other.indentStr_;
    preserveWhiteSpace_ = other.preserveWhiteSpace_;
    nodeAutoIndent_ = other.nodeAutoIndent_;
    roundTrips_ = other.roundTrips_;
    verdict_ = std::move(other.verdict_);
    if (doc_) doc_->_private = this;
  }
  return *this;
}

void TXmlDocument::Reset() {
  // Only the roots of taken-out subtrees are freed; parked nodes that went back into a
  // tree belong to that tree. Decide before freeing anything.
  std::vector<xmlNodePtr> roots;
  for (xmlNodePtr n : parked_->nodes)
    if (n->parent == nullptr) roots.push_back(n);
  parked_->nodes.clear();
  for (xmlNodePtr n : roots) xmlFreeNode(n);
  // xmlFreeDoc frees the tree, including parked nodes that went back into it.
  if (doc_) xmlFreeDoc(doc_);
  doc_ = nullptr;
  // The verdict belonged to the freed tree; fileName_ and the settings stay.
  verdict_.reset();
}

// The caller passes a non-null doc, which is dereferenced at once.
void TXmlDocument::Adopt(xmlDocPtr doc) {
  Reset();
  doc_ = doc;
  doc_->_private = this;
  // Cleared so RoundTrips checks the new tree the next time it is asked.
  roundTrips_.reset();
}

bool TXmlDocument::RoundTrips() const {
  // Computed once and cached until the next Adopt; a document without a root counts as reading
  // back.
  if (!roundTrips_) {
    const xmlNode* root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    roundTrips_ = !root || NamespaceNamesReadBack(root);
  }
  return *roundTrips_;
}

void TXmlDocument::Park(xmlNodePtr node) {
  if (node) parked_->nodes.insert(node);
}

void TXmlDocument::KeepVerdict(const void* schema, bool accepted) const {
  // A fresh verdict, with no edits recorded yet.
  verdict_ = TKeptVerdict{schema, accepted, false, {}};
}

void TXmlDocument::NoteEditAt(xmlNodePtr node) {
  // Nothing is recorded while no verdict is kept.
  if (!verdict_ || !doc_ || !node) return;
  const xmlNode* root = xmlDocGetRootElement(doc_);
  // Edits at the root itself or at the document node, as SetDocumentElement makes, touch the whole
  // verdict.
  if (node == root || node->type == XML_DOCUMENT_NODE) {
    verdict_->RootEdited = true;
    return;
  }
  // The child of the root the node is in; a node outside the root's tree (not yet
  // inserted, or taken out) changes nothing the verdict was given for.
  xmlNodePtr top = node;
  // Example: for a text inside <p> inside <body> under root <book>, top climbs text, p, body;
  // body's parent is the root, so body is recorded.
  while (top->parent != root) {
    top = top->parent;
    // A null parent means a detached node; reaching the document node means a node beside the
    // root, such as a top-level comment.
    if (!top || top->type == XML_DOCUMENT_NODE) return;
  }
  std::vector<xmlNodePtr>& edited = verdict_->EditedChildren;
  // Each child of the root is listed once.
  if (std::find(edited.begin(), edited.end(), top) == edited.end()) edited.push_back(top);
}

TXmlDocument* TXmlDocument::OwnerOf(const TXmlNode& node) {
  xmlNodePtr n = node.Raw();
  // Nodes without a document give null.
  return n && n->doc ? static_cast<TXmlDocument*>(n->doc->_private) : nullptr;
}

void TXmlDocument::LoadFromFile(const QString& fn, TXmlLoad use) {
  // Set before parsing, so the name stays even when opening fails; MisreadsUtf8 reads this file
  // again later.
  fileName_ = fn;
  Reset();
  // The parser reads the descriptor itself: no file device in between.
  const TOpenFd file{::open(NativePath(fn).constData(), O_RDONLY | O_CLOEXEC)};
  // errno is read right after open, before anything else can change it.
  if (file.fd < 0) throw TXmlError(QStringLiteral("не могу открыть файл %1: %2").arg(fn, SystemErrorText(errno)));
  // The third argument is true for read-only loads; the descriptor closes only when file goes out
  // of scope, after parsing.
  Adopt(xmlparser::ParseFd(file.fd, fn, use == TXmlLoad::ReadOnly));
  if (!preserveWhiteSpace_) DropBlankText();
}

void TXmlDocument::LoadFromBytes(const QByteArray& bytes, const QString& name, TXmlLoad use) {
  fileName_ = name;
  Reset();
  // The parser takes sizes as int, so larger input is refused before parsing.
  if (bytes.size() > std::numeric_limits<int>::max())
    throw TXmlError(QStringLiteral("%1 не разобран как XML: файл больше 2 ГБ").arg(name));
  // Filled by the parser and not used on this path.
  TXmlErrorInfo complaint;
  Adopt(xmlparser::ParseBytes(bytes, name, use == TXmlLoad::ReadOnly, complaint));
  if (!preserveWhiteSpace_) DropBlankText();
}

namespace {

// Reads a file block by block into take, which answers false to stop. False when the
// file cannot be opened or read, or take stopped.
bool ReadBlocks(const QString& fn, const std::function<bool(QByteArrayView)>& take) {
  // O_CLOEXEC keeps the descriptor out of child processes.
  const TOpenFd file{::open(NativePath(fn).constData(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return false;
  // A 64 KiB block on the stack, reused for each read.
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file.fd, block, sizeof block);
    // A read interrupted by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // End of file: every block was taken.
    if (n == 0) return true;
    if (!take(QByteArrayView(block, n))) return false;
  }
}

// A whole file for the repairing load; false as ReadBlocks, or when it is larger than
// the parser takes from memory (2 GB).
bool ReadForRepair(const QString& fn, QByteArray& bytes) {
  return ReadBlocks(fn, [&bytes](QByteArrayView block) {
    bytes.append(block);
    // Checked after appending, so the array can exceed the limit by up to one block before
    // ReadBlocks returns false.
    return bytes.size() <= std::numeric_limits<int>::max();
  });
}

}  // namespace

bool TXmlDocument::MisreadsUtf8() const {
  // Only single-byte declared encodings are probed.
  if (!doc_ || !TXmlRepair::IsSingleByteEncoding(Encoding())) return false;
  // Read until a byte that cannot be UTF-8: a text in its declared encoding shows one
  // with its first letters beyond ASCII.
  TUtf8Probe probe;
  // Reads the file from disk again, stopping early when the probe's Feed answers false.
  return ReadBlocks(fileName_, [&probe](QByteArrayView block) { return probe.Feed(block); }) && probe.IsUtf8Text();
}

QStringList TXmlDocument::LoadFromFileRepairing(const QString& fn, TXmlLoad use) {
  try {
    LoadFromFile(fn, use);
  } catch (const TXmlError& strict) {
    // Only a book that was read and refused is repaired: one that cannot be opened or
    // read stays refused as it was.
    QByteArray bytes;
    // A bare throw rethrows the strict error unchanged.
    if (!ReadForRepair(fn, bytes)) throw;
    TXmlRepair repair(std::move(bytes));
    QStringList done, tried;
    QList<TXmlRepair::TKind> used;
    QString reason = strict.Message();
    // Round 0 parses the bytes unchanged to get the complaint; rounds 1 to kMaxRepairRounds each
    // parse after exactly one repair.
    for (int round = 0; round <= kMaxRepairRounds; ++round) {
      TXmlErrorInfo complaint;
      if (round > 0) {
        try {
          xmlDocPtr doc = xmlparser::ParseBytes(repair.Bytes(), fn, use == TXmlLoad::ReadOnly, complaint);
          Adopt(doc);
          if (!preserveWhiteSpace_) DropBlankText();
          // Returns the descriptions of every repair applied.
          return done;
        } catch (const TXmlError& e) {
          reason = e.Message();
        }
      } else {
        // The strict parse read from the file; its complaint is had again from the bytes.
        try {
          Adopt(xmlparser::ParseBytes(repair.Bytes(), fn, use == TXmlLoad::ReadOnly, complaint));
          // Read from the disk a second time, the book parsed: what it is now counts.
          if (!preserveWhiteSpace_) DropBlankText();
          // The file changed between the two reads and now parses; no repairs are reported and the
          // encoding probe is skipped.
          return {};
        } catch (const TXmlError&) {
        }
      }
      // After the last parse no further repair is tried.
      if (round == kMaxRepairRounds) break;
      bool repaired = false;
      // Each kind is tried at most once over all rounds; the first that changes the bytes wins,
      // and a kind that changes nothing is still listed as tried.
      for (const TXmlRepair::TKind kind : TXmlRepair::ForComplaint(complaint)) {
        if (used.contains(kind)) continue;
        used << kind;
        tried << TXmlRepair::KindName(kind);
        const QString what = repair.Apply(kind, complaint.Message);
        if (what.isEmpty()) continue;
        done << what;
        repaired = true;
        break;
      }
      // No untried kind changed anything, so more rounds would parse the same bytes.
      if (!repaired) break;
    }
    // The document is left empty after a failed repair.
    Reset();
    // When no kind fit the complaint, the original strict error is rethrown unchanged.
    if (tried.isEmpty()) throw;
    throw TXmlError(reason + QStringLiteral("; испробованы исправления: ") + tried.join(QStringLiteral(", ")));
  }
  // Parsed, perhaps as other letters: UTF-8 text declared in a single-byte encoding gets
  // its declaration mended and is parsed again; the tree read first stays otherwise.
  if (!MisreadsUtf8()) return {};
  QByteArray bytes;
  // The file can no longer be read: the tree read first stays.
  if (!ReadForRepair(fn, bytes)) return {};
  TXmlRepair repair(std::move(bytes));
  const QString what = repair.Apply(TXmlRepair::TKind::Encoding);
  // The encoding repair found nothing to change: the tree read first stays.
  if (what.isEmpty()) return {};
  try {
    TXmlErrorInfo complaint;
    Adopt(xmlparser::ParseBytes(repair.Bytes(), fn, use == TXmlLoad::ReadOnly, complaint));
  } catch (const TXmlError&) {
    // Adopt was not reached, so the tree read first stays.
    return {};
  }
  if (!preserveWhiteSpace_) DropBlankText();
  return {what};
}

void TXmlDocument::LoadFromXml(const QString& text) { LoadFromXml(text.toUtf8()); }

void TXmlDocument::LoadFromXml(const QByteArray& utf8) {
  Reset();
  Adopt(xmlparser::ParseUtf8Text(utf8));
  // SetEncoding acts on doc_, so the declared encoding is set after Adopt.
  SetEncoding(xmlparser::DeclaredEncoding(utf8));
  if (!preserveWhiteSpace_) DropBlankText();
}

void TXmlDocument::DropBlankText() {
  // Nothing to do while no document is loaded.
  if (doc_) DropBlankTextBelow(reinterpret_cast<xmlNodePtr>(doc_));
}

QByteArray TXmlDocument::NodeXmlUtf8(const TXmlNode& node) const {
  // Uses the document's own indent and auto-indent.
  return TXmlSerializer::NodeUtf8(node.Raw(), indentStr_.toUtf8(), nodeAutoIndent_);
}

// The caller's indent; auto-indent stays the document's.
QByteArray TXmlDocument::NodeXmlUtf8(const TXmlNode& node, const QString& indent) const {
  return TXmlSerializer::NodeUtf8(node.Raw(), indent.toUtf8(), nodeAutoIndent_);
}

QString TXmlDocument::Xml() const {
  if (!doc_) return {};
  return QString::fromUtf8(
      TXmlSerializer::DocumentBytes(doc_, Encoding().toUtf8(), QByteArray(), indentStr_.toUtf8(), nodeAutoIndent_));
}

void TXmlDocument::SaveToFile(const QString& fn, TSaveSync sync) const {
  // Refused before the target file is opened.
  if (!doc_ || !xmlDocGetRootElement(doc_))
    throw TXmlError(QStringLiteral("не могу записать %1: документ пуст").arg(fn));
  const QByteArray encoding = Encoding().toUtf8();
  // Checked before the file is opened, so an unusable encoding fails without touching fn.
  TXmlSerializer::RequireEncoding(encoding);
  // Open, Write and Commit are called in that order.
  TReplacingFile file(fn, sync);
  file.Open();
  file.Write([&](QIODevice& device) {
    TXmlSerializer::WriteDocument(doc_, encoding, indentStr_.toUtf8(), nodeAutoIndent_, device);
  });
  file.Commit();
}

void TXmlDocument::SetActive(bool on) {
  // Off frees the tree; on creates an empty version 1.0 document only when none is loaded.
  if (!on) {
    Reset();
  } else if (!doc_) {
    Adopt(xmlNewDoc(BAD_CAST "1.0"));
  }
}

QString TXmlDocument::Encoding() const { return doc_ && doc_->encoding ? FromXml(doc_->encoding) : QString(); }

void TXmlDocument::SetEncoding(const QString& encoding) {
  SetActive(true);
  // A string the parser's dictionary owns must not be freed by itself; any other is freed here.
  if (doc_->encoding && !(doc_->dict && xmlDictOwns(doc_->dict, doc_->encoding)))
    xmlFree(const_cast<xmlChar*>(doc_->encoding));
  // An empty name clears the encoding; xmlStrdup gives the document its own copy.
  doc_->encoding = encoding.isEmpty() ? nullptr : xmlStrdup(ToXml(encoding.toUtf8()));
}

TXmlNode TXmlDocument::DocumentElement() const { return doc_ ? TXmlNode(xmlDocGetRootElement(doc_)) : TXmlNode(); }

void TXmlDocument::SetDocumentElement(const TXmlNode& element) {
  SetActive(true);
  xmlNodePtr n = element.Raw();
  // Only an element of this very document can become its root.
  if (!n || n->type != XML_ELEMENT_NODE || n->doc != doc_)
    throw TXmlError(QStringLiteral("корнем документа может быть только его собственный элемент"));
  // Recorded as a root edit, before the tree changes.
  NoteEditAt(reinterpret_cast<xmlNodePtr>(doc_));
  xmlUnlinkNode(n);
  // The old root is parked, not freed, so it lives until Reset.
  if (xmlNodePtr old = xmlDocSetRootElement(doc_, n)) Park(old);
}

TXmlNode TXmlDocument::CreateElement(const QString& qualifiedName, const QString& namespaceUri) {
  SetActive(true);
  const TQName name = SplitQName(qualifiedName);
  // Created detached and without a namespace, then parked, since no tree owns it yet.
  xmlNodePtr n = xmlNewDocNode(doc_, nullptr, ToXml(name.Local), nullptr);
  if (!n) throw TXmlError(QStringLiteral("не могу создать элемент %1").arg(qualifiedName));
  Park(n);
  const QByteArray uri = namespaceUri.toUtf8();
  // Reads back only with an NCName local name, and a prefix only when it is an NCName bound to a
  // non-empty URI. Example: CreateElement("x:a", "") marks the document.
  NoteEdit(n, IsNCName(name.Local) && (name.Prefix.isEmpty() || (IsNCName(name.Prefix) && !uri.isEmpty())) &&
                  NamespaceNameReadsBack(ToXml(uri)));
  // Declares the namespace on the element itself and puts the element in it; without a prefix it
  // is the default namespace.
  if (!namespaceUri.isEmpty() || !name.Prefix.isEmpty()) {
    xmlNsPtr ns = xmlNewNs(n, ToXml(namespaceUri.toUtf8()), name.Prefix.isEmpty() ? nullptr : ToXml(name.Prefix));
    if (!ns)
      throw TXmlError(QStringLiteral("не могу объявить пространство имён %1 для %2").arg(namespaceUri, qualifiedName));
    xmlSetNs(n, ns);
  }
  return TXmlNode(n);
}

TXmlNode TXmlDocument::CreateTextNode(const QString& text) {
  SetActive(true);
  const QByteArray utf8 = text.toUtf8();
  // Detached and parked; there is no verdict note since it is in no tree yet.
  xmlNodePtr n = xmlNewDocTextLen(doc_, ToXml(utf8), utf8.size());
  Park(n);
  NoteEdit(n, ContentReadsBack(XML_TEXT_NODE, utf8));
  return TXmlNode(n);
}

}  // namespace shelvix
