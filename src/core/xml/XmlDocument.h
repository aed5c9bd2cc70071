#pragma once
// The XML document service over libxml2: one document class that owns its libxml2 tree,
// and light handles for nodes and node lists that point into it.
//
// Handles do not own anything. They stay valid until the document is loaded again,
// cleared or destroyed; nodes taken out of the tree (remove, delete, clear, set text)
// are kept by the document until then, so a handle to a removed node never dangles.
//
// Parsing is safe: no network, no external files, no entity substitution, no DTD
// loading, libxml2's limits on depth and sizes stay on. Errors never reach stderr.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace shelvix {

// The FictionBook 2.0 namespace URI.
inline constexpr const char* kFb2NamespaceUri = "http://www.gribuser.ru/xml/fictionbook/2.0";
inline constexpr const char* kXlinkNamespaceUri = "http://www.w3.org/1999/xlink";

// Failure of a document operation; what() is UTF-8 text saying what failed and where.
class TXmlError : public std::runtime_error {
 public:
  explicit TXmlError(const QString& message);
  QString Message() const { return QString::fromUtf8(what()); }
};

// A file that could not be written (the disk full, no access, an input/output error):
// no other way of laying the document out can mend it, so no fallback tries. Message()
// names the file; Reason() is the why alone, for a caller that names the file itself.
class TXmlWriteError : public TXmlError {
 public:
  explicit TXmlWriteError(const QString& message, const QString& reason = QString())
      : TXmlError(message), reason_(reason.isEmpty() ? message : reason) {}
  QString Reason() const { return reason_; }

 private:
  QString reason_;
};

class TXmlDocument;
class TXmlNodeList;

// Whether a save waits until the file's data are on the disk before the file replaces
// its target (Durable), or only renames it into place (NoSync: for copies whose input
// is kept, where a crash loses nothing that cannot be made again).
enum class TSaveSync { Durable, NoSync };

// How a loaded tree is used: changed and saved (Editable), or only read and dropped
// (ReadOnly: short texts are kept inside their nodes instead of allocated one by one,
// which a tree that is changed must not have).
enum class TXmlLoad { Editable, ReadOnly };

enum class TXmlNodeType {
  Null,
  Element,
  Attribute,
  Text,
  CData,
  Comment,
  ProcessingInstruction,
  EntityReference,
  Other
};

// A non-owning handle to a node (element, attribute, text, ...). A default handle is null.
// Like a pointer, a const handle still changes the node it points to.
class TXmlNode {
 public:
  TXmlNode() = default;
  explicit TXmlNode(_xmlNode* node) : node_(node) {}

  bool IsNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const TXmlNode& other) const = default;

  TXmlNodeType NodeType() const;
  // Qualified name: "prefix:local" or "local"; "#text", "#cdata-section", "#comment" for
  // character nodes; empty for a null handle.
  QString NodeName() const;
  QString LocalName() const;
  // Namespace URI of an element or attribute; empty when it has none.
  QString NamespaceURI() const;

  // An element whose only child is a text (or CDATA) node.
  bool IsTextElement() const;
  // Text of a text element, text/CDATA/comment node or attribute; null for anything else
  // (an element with element children, an empty element, a null handle).
  std::optional<QString> NodeValue() const;
  // Element: its children are replaced by one text node (none for an empty text).
  // Text, CDATA, comment, attribute: the content is replaced.
  void SetNodeValue(const QString& value) const;
  // The text content of the node and everything below it.
  QString Text() const;
  // Same as SetNodeValue.
  void SetText(const QString& text) const;

  bool HasChildNodes() const;
  TXmlNodeList ChildNodes() const;
  // Attributes of an element (namespace declarations are not attributes here).
  TXmlNodeList AttributeNodes() const;

  // Attributes by qualified name; a prefix is resolved through the declarations in scope
  // at this element ("l:href", "xlink:href", "xml:lang"); an unprefixed name means an
  // attribute without namespace.
  bool HasAttribute(const QString& qualifiedName) const;
  std::optional<QString> Attribute(const QString& qualifiedName) const;
  // Creates or replaces the attribute. Throws TXmlError when the prefix is not declared.
  void SetAttribute(const QString& qualifiedName, const QString& value) const;
  // Attribute by namespace URI (empty: no namespace) and local name, whatever its prefix.
  std::optional<QString> AttributeNS(const QString& namespaceUri, const QString& localName) const;
  // The prefix declared for a namespace URI in scope at this node ("" for a default
  // namespace); null when the URI is not declared.
  std::optional<QString> LookupPrefix(const QString& namespaceUri) const;

  TXmlNode ParentNode() const;
  TXmlNode FirstChild() const;
  TXmlNode NextSibling() const;
  TXmlNode PreviousSibling() const;

  // Adds an element child before the child at position (-1 or past the end: appended).
  // The element takes the namespace its prefix (or the default namespace) has in scope
  // here; throws TXmlError for a prefix that is not declared.
  TXmlNode AddChild(const QString& qualifiedName, int position = -1) const;

  // XML text of the node and its subtree, UTF-8 characters as they are (no character
  // references), laid out as the document saves it (see TXmlDocument::SetNodeAutoIndent).
  QString Xml() const;

  _xmlNode* Raw() const { return node_; }

 private:
  _xmlNode* node_ = nullptr;
};

// A non-owning view of the children or the attributes of one node.
class TXmlNodeList {
 public:
  enum class TKind { Children, Attributes };

  TXmlNodeList() = default;
  TXmlNodeList(_xmlNode* owner, TKind kind) : owner_(owner), kind_(kind) {}

  TXmlNode Owner() const { return TXmlNode(owner_); }
  int Count() const;
  // Null handle for an index out of range.
  TXmlNode Nodes(int index) const;
  TXmlNode operator[](int index) const { return Nodes(index); }
  // The first node with exactly this qualified name; null when there is none.
  TXmlNode FindNode(const QString& qualifiedName) const;
  // -1 when the node is not in the list.
  int IndexOf(const TXmlNode& node) const;

  // Children only. Puts node before the node at index (-1 or past the end: appends);
  // a node already in the list, or elsewhere in the same document, moves. Throws
  // TXmlError for a node of another document, an attribute or an ancestor of the owner.
  void Insert(int index, const TXmlNode& node) const;
  void Add(const TXmlNode& node) const { Insert(-1, node); }
  // Like Insert, before the child ref (null: appends), without counting the children.
  void InsertBefore(const TXmlNode& ref, const TXmlNode& node) const;
  // Takes the node out of the list; its handle stays usable (see above). Returns the
  // index it had, -1 when it was not in the list.
  int Remove(const TXmlNode& node) const;
  // Like Remove, without counting: whether the node was in the list.
  bool Take(const TXmlNode& node) const;
  // Takes out the node at index / the first node with this qualified name; returns
  // whether there was one.
  bool Delete(int index) const;
  bool Delete(const QString& qualifiedName) const;
  void Clear() const;

 private:
  _xmlNode* First() const;
  _xmlNode* owner_ = nullptr;
  TKind kind_ = TKind::Children;
};

// A schema's verdict on a document's tree, kept with the document, and where the tree
// was edited since: the root element itself (its attributes or the list of its
// children), or the subtrees below some of the root's children.
struct TKeptVerdict {
  const void* Schema = nullptr;  // the schema that gave it
  bool Accepted = false;
  bool RootEdited = false;
  std::vector<_xmlNode*> EditedChildren;
  bool Edited() const { return RootEdited || !EditedChildren.empty(); }
};

// One XML document. Moves, no copies.
class TXmlDocument {
 public:
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(TXmlDocument&&) noexcept;
  TXmlDocument& operator=(TXmlDocument&&) noexcept;
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // When off, text nodes holding only white space are dropped on load, except inside
  // elements with mixed content (p, v, subtitle, strong, ... and any element that also
  // holds real text), where blanks between inline elements carry meaning. On by default.
  bool PreserveWhiteSpace() const { return preserveWhiteSpace_; }
  void SetPreserveWhiteSpace(bool on) { preserveWhiteSpace_ = on; }
  // When on (the default), element-only content is written one node per line with one
  // IndentStr per nesting level; mixed content is always written exactly as it is.
  bool NodeAutoIndent() const { return nodeAutoIndent_; }
  void SetNodeAutoIndent(bool on) { nodeAutoIndent_ = on; }
  QString IndentStr() const { return indentStr_; }
  void SetIndentStr(const QString& indent) { indentStr_ = indent; }

  // Loads a file and makes the document active. On failure the document is inactive and
  // TXmlError says what failed, with line and column ("... Строка 12, позиция 5").
  // FileName() is fn afterwards in both cases.
  void LoadFromFile(const QString& fn, TXmlLoad use = TXmlLoad::Editable);
  // Like LoadFromFile, and when the strict parse fails the usual markup faults that the
  // parser's complaint points to are repaired in memory (TXmlRepair), one after another
  // with a parse after each, at most kMaxRepairRounds times. Returns what was repaired,
  // one entry per repair (empty for a book that parsed as it was). A book still broken
  // throws TXmlError with the parser's last reason and, when any was tried, the repairs.
  // A book that parsed but MisreadsUtf8() is loaded again with its declaration mended.
  QStringList LoadFromFileRepairing(const QString& fn, TXmlLoad use = TXmlLoad::Editable);
  static constexpr int kMaxRepairRounds = 8;
  // Loads a whole file's bytes held in memory (a book read out of an archive) as
  // LoadFromFile loads the file: the declared encoding counts, nothing is repaired.
  // name names the book in messages and becomes FileName(). Throws TXmlError.
  void LoadFromBytes(const QByteArray& bytes, const QString& name, TXmlLoad use = TXmlLoad::Editable);
  // Whether the loaded book declares a single-byte encoding (windows-1251, koi8-r, …)
  // while its file holds UTF-8 text: the parser reads such a book without a complaint,
  // as other letters. Reads the file again, stopping at the first byte that cannot be
  // UTF-8, so a book truly in its declared encoding costs a glance.
  bool MisreadsUtf8() const;
  // Loads XML text (the declaration's encoding is kept as Encoding() but the text is
  // read as the characters it holds). Throws TXmlError like LoadFromFile.
  void LoadFromXml(const QString& text);
  void LoadFromXml(const QByteArray& utf8);
  // Saves to a file through a temporary file in the same folder; the declaration names
  // Encoding() and the file is written in it (UTF-8 when it is empty). Throws TXmlError.
  void SaveToFile(const QString& fn, TSaveSync sync = TSaveSync::Durable) const;
  // The whole document as it would be saved, as text (declaration included).
  QString Xml() const;

  // True while the document's XML text parses back into this very tree: after every
  // load, and after edits with ordinary names and text. An edit that brings in what
  // would read back differently (characters XML does not allow, a name that is not an
  // XML name, a comment holding "--", an empty text node, an element without namespace
  // where a default namespace is in scope, ...) makes it false until the next load;
  // validation and the formatted save then go the long way through the text.
  // The namespace names of a loaded tree are looked at when first asked (a search that
  // only reads the book never pays for the walk).
  bool RoundTrips() const;
  void MarkNoRoundTrip() { roundTrips_ = false; }

  bool Active() const { return doc_ != nullptr; }
  // Off: the tree is released. On: an empty document is created when there is none.
  void SetActive(bool on);
  QString FileName() const { return fileName_; }
  void SetFileName(const QString& fn) { fileName_ = fn; }

  // The declared encoding, as spelled in the declaration; empty when none is declared.
  QString Encoding() const;
  // Sets the encoding named by the declaration on save (empty: no encoding named).
  void SetEncoding(const QString& encoding);

  TXmlNode DocumentElement() const;
  // Makes element the root (replacing an existing root); the document becomes active.
  void SetDocumentElement(const TXmlNode& element);
  // A new element that is not yet in the tree; it declares namespaceUri for its prefix
  // (a declaration that is already in scope where it gets inserted is dropped then).
  TXmlNode CreateElement(const QString& qualifiedName, const QString& namespaceUri);
  // A new text node that is not yet in the tree.
  TXmlNode CreateTextNode(const QString& text);

  _xmlDoc* Raw() const { return doc_; }

  // Serialises a node (UTF-8) the way Xml() does; used by validation and the saves.
  QByteArray NodeXmlUtf8(const TXmlNode& node) const;
  QByteArray NodeXmlUtf8(const TXmlNode& node, const QString& indent) const;

  // The document owning a node (null for a null handle or a foreign tree).
  static TXmlDocument* OwnerOf(const TXmlNode& node);

  // A schema's verdict on the tree as it is now, kept with the document until it is
  // loaded again or cleared; every edit after it is recorded with it (see TKeptVerdict).
  // A cache of the schema's, so it may be kept with a document only read.
  void KeepVerdict(const void* schema, bool accepted) const;
  const std::optional<TKeptVerdict>& Verdict() const { return verdict_; }
  // Records against the kept verdict that node's text, attributes or children changed.
  void NoteEditAt(_xmlNode* node);
  // Keeps a node taken out of the tree until the document is reloaded or destroyed.
  void Park(_xmlNode* node);

 private:
  void Reset();
  void Adopt(_xmlDoc* doc);
  void DropBlankText();

  _xmlDoc* doc_ = nullptr;
  struct TParked;
  std::unique_ptr<TParked> parked_;
  QString fileName_;
  QString indentStr_ = QStringLiteral("\t");
  bool preserveWhiteSpace_ = true;
  bool nodeAutoIndent_ = true;
  mutable std::optional<bool> roundTrips_ = true;  // empty: not yet looked at since the load
  mutable std::optional<TKeptVerdict> verdict_;
};

}  // namespace shelvix
