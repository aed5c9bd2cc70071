/*
 * Helpers over libxml2 trees: qualified names, attribute lookup and replacement, linking nodes,
 * tidying namespace declarations, checking whether text and namespace names survive being written
 * and read back, and sorting elements into mixed-content and block containers. The functions keep
 * no state of their own and walk subtrees with explicit stacks instead of recursion.
 * IsBlockContainer decides which elements the serializer lays out one child per line under
 * auto-indent. DropBlankTextBelow removes exactly the blank text that would otherwise stop an
 * element of elements from qualifying.
 */
#include "xml/XmlTree.h"

#include "xml/XmlDocument.h"

#include <array>
#include <cstring>
#include <vector>

namespace shelvix::xmltree {

TQName SplitQName(const QString& qualifiedName) {
  const QByteArray utf8 = qualifiedName.toUtf8();
  // No colon (-1) or a leading colon (0) means no prefix, so ":a" stays whole as the local name,
  // while "x:a" splits into "x" and "a".
  const qsizetype colon = utf8.indexOf(':');
  if (colon <= 0) return {QByteArray(), utf8};
  return {utf8.left(colon), utf8.mid(colon + 1)};
}

QByteArray QualifiedName(const xmlNode* node) {
  if (!node) return {};
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      const QByteArray local(reinterpret_cast<const char*>(node->name));
      // An element in a default namespace has a namespace without prefix and so yields its bare
      // local name.
      if (node->ns && node->ns->prefix)
        return QByteArray(reinterpret_cast<const char*>(node->ns->prefix)) + ':' + local;
      return local;
    }
    case XML_TEXT_NODE: return QByteArrayLiteral("#text");
    case XML_CDATA_SECTION_NODE: return QByteArrayLiteral("#cdata-section");
    case XML_COMMENT_NODE: return QByteArrayLiteral("#comment");
    case XML_DOCUMENT_NODE: return QByteArrayLiteral("#document");
    // Other node types fall back to their own name, empty when it is null.
    default: return node->name ? QByteArray(reinterpret_cast<const char*>(node->name)) : QByteArray();
  }
}

QString ContentOf(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  // A node without content yields an empty, not a null, QString.
  const QString result = text ? FromXml(text) : QString(QLatin1String(""));
  xmlFree(text);
  return result;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const QString& qualifiedName) {
  if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
  const TQName name = SplitQName(qualifiedName);
  const xmlChar* href = nullptr;
  // The prefix is resolved among the element's in-scope declarations; an unbound prefix matches
  // nothing, and an unprefixed name matches only an attribute in no namespace.
  if (!name.Prefix.isEmpty()) {
    const xmlNsPtr ns = xmlSearchNs(element->doc, element, ToXml(name.Prefix));
    if (!ns) return nullptr;
    href = ns->href;
  }
  for (xmlAttrPtr a = element->properties; a; a = a->next) {
    if (!xmlStrEqual(a->name, ToXml(name.Local))) continue;
    // Attributes match by namespace URI, not prefix, so "a:x" finds an attribute written "b:x"
    // when a and b name the same URI.
    if (href ? (a->ns && xmlStrEqual(a->ns->href, href)) : a->ns == nullptr) return a;
  }
  return nullptr;
}

void ReplaceAttributeText(xmlNodePtr attribute, const QByteArray& utf8) {
  // The old value nodes are freed first; if the new text node cannot be made, the attribute is
  // left with no value.
  xmlFreeNodeList(attribute->children);
  attribute->children = attribute->last = nullptr;
  xmlNodePtr text = xmlNewDocTextLen(attribute->doc, ToXml(utf8), utf8.size());
  if (!text) return;
  text->parent = attribute;
  attribute->children = attribute->last = text;
}

void LinkBefore(xmlNodePtr parent, xmlNodePtr ref, xmlNodePtr node) {
  if (!node) return;
  // A ref that is not a child of parent turns the call into an append. Node must already be
  // unlinked, since its old neighbours are not updated.
  if (ref && ref->parent != parent) ref = nullptr;
  node->parent = parent;
  if (!ref) {
    node->prev = parent->last;
    node->next = nullptr;
    if (parent->last) parent->last->next = node;
    else parent->children = node;
    parent->last = node;
  } else {
    node->next = ref;
    node->prev = ref->prev;
    if (ref->prev) ref->prev->next = node;
    else parent->children = node;
    ref->prev = node;
  }
}

namespace {

// Repoints every element and attribute in the subtree from one declaration to another, so the old
// one can be freed without dangling references.
void Retarget(xmlNodePtr top, xmlNsPtr from, xmlNsPtr to) {
  std::vector<xmlNodePtr> stack{top};
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    if (n->type != XML_ELEMENT_NODE) continue;
    if (n->ns == from) n->ns = to;
    for (xmlAttrPtr a = n->properties; a; a = a->next)
      if (a->ns == from) a->ns = to;
    for (xmlNodePtr c = n->children; c; c = c->next) stack.push_back(c);
  }
}

}  // namespace

void FitNamespaces(xmlNodePtr node) {
  if (!node || node->type != XML_ELEMENT_NODE) return;
  xmlNodePtr parent = node->parent;
  if (parent && parent->type == XML_ELEMENT_NODE) {
    xmlNsPtr* link = &node->nsDef;
    // Walks the list through a pointer to each link, so a declaration can be cut out in place. One
    // the parent already has in scope with the same prefix and URI is dropped after its users are
    // retargeted.
    while (xmlNsPtr ns = *link) {
      const xmlNsPtr inScope = xmlSearchNs(node->doc, parent, ns->prefix);
      if (inScope && xmlStrEqual(inScope->href, ns->href)) {
        Retarget(node, ns, inScope);
        *link = ns->next;
        ns->next = nullptr;
        xmlFreeNs(ns);
      } else {
        link = &ns->next;
      }
    }
  }
  // libxml2 then declares, on this element, any namespace the subtree uses that is not in scope.
  xmlReconciliateNs(node->doc, node);
}

void ParkOrFree(TXmlDocument* owner, xmlNodePtr node) {
  // A document that is given keeps the node; with none it is freed at once.
  if (owner) owner->Park(node);
  else xmlFreeNode(node);
}

bool IsXmlText(const QByteArray& utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.constData());
  const auto* end = p + utf8.size();
  for (; p < end; ++p) {
    // Control characters other than tab, LF and CR are not XML characters.
    if (*p < 0x20) {
      if (*p != '\t' && *p != '\n' && *p != '\r') return false;
    } else if (*p == 0xED && p + 1 < end && p[1] >= 0xA0) {
      return false;  // a surrogate
    } else if (*p == 0xEF && p + 2 < end && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) {
      return false;  // U+FFFE, U+FFFF
    }
  }
  return true;
}

bool IsNCName(const QByteArray& name) { return !name.isEmpty() && xmlValidateNCName(ToXml(name), 0) == 0; }

bool ContentReadsBack(xmlElementType type, const QByteArray& utf8) {
  if (!IsXmlText(utf8)) return false;
  switch (type) {
    // An empty text node leaves no node when read back.
    case XML_TEXT_NODE: return !utf8.isEmpty();
    case XML_CDATA_SECTION_NODE: return !utf8.contains("]]>");
    // A comment may not contain "--" and may not end in "-", because its closing "-->" would then
    // be ambiguous.
    case XML_COMMENT_NODE: return !utf8.contains("--") && !utf8.endsWith('-');
    case XML_PI_NODE: return false;
    default: return true;
  }
}

bool NamespaceNameReadsBack(const xmlChar* uri) {
  // No copy is made; a null URI is treated as empty.
  const QByteArray name = QByteArray::fromRawData(reinterpret_cast<const char*>(uri), uri ? xmlStrlen(uri) : 0);
  return !name.contains('&') && IsXmlText(name);
}

bool NamespaceNamesReadBack(const xmlNode* node) {
  std::vector<const xmlNode*> stack{node};
  while (!stack.empty()) {
    const xmlNode* n = stack.back();
    stack.pop_back();
    // Only elements carry declarations, so only element children are pushed.
    if (n->type != XML_ELEMENT_NODE) continue;
    for (const xmlNs* ns = n->nsDef; ns; ns = ns->next)
      if (!NamespaceNameReadsBack(ns->href)) return false;
    for (const xmlNode* c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
  }
  return true;
}

bool NamespacesReadBack(const xmlNode* node) {
  std::vector<const xmlNode*> stack{node};
  while (!stack.empty()) {
    const xmlNode* n = stack.back();
    stack.pop_back();
    if (n->type != XML_ELEMENT_NODE) continue;
    // An element in no namespace below a non-empty default declaration, such as xmlns="u", would
    // be read back in u.
    if (!n->ns) {
      const xmlNs* inScope = xmlSearchNs(n->doc, const_cast<xmlNode*>(n), nullptr);
      if (inScope && inScope->href && *inScope->href) return false;
    }
    for (const xmlNode* c = n->children; c; c = c->next) stack.push_back(c);
  }
  return true;
}

bool IsMixedContentElement(const xmlNode* element) {
  static constexpr std::array<const char*, 14> kMixed = {
      "p",      "v",        "subtitle", "text-author",   "td",  "th",  "a",
      "strong", "emphasis", "style",    "strikethrough", "sub", "sup", "code"};
  if (!element || element->type != XML_ELEMENT_NODE) return false;
  const char* name = reinterpret_cast<const char*>(element->name);
  // Matched by local name only, whatever the namespace.
  for (const char* m : kMixed)
    if (std::strcmp(name, m) == 0) return true;
  return false;
}

namespace {

bool IsCharacterData(const xmlNode* n) {
  return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_ENTITY_REF_NODE;
}

bool HoldsRealText(const xmlNode* element) {
  for (const xmlNode* c = element->children; c; c = c->next)
    if (IsCharacterData(c) && !(c->type == XML_TEXT_NODE && xmlIsBlankNode(c))) return true;
  return false;
}

}  // namespace

bool IsBlockContainer(const xmlNode* element) {
  if (!element || element->type != XML_ELEMENT_NODE || !element->children || IsMixedContentElement(element))
    return false;
  // Any character data, blank text included, rules the element out, so blank text must be dropped
  // before a layout can indent it.
  for (const xmlNode* c = element->children; c; c = c->next)
    if (IsCharacterData(c)) return false;
  return true;
}

void DropBlankTextBelow(xmlNodePtr node) {
  std::vector<xmlNodePtr> stack{node};
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    // Blanks inside mixed content or next to real text are content and stay.
    const bool keepBlanks = n->type == XML_ELEMENT_NODE && (IsMixedContentElement(n) || HoldsRealText(n));
    for (xmlNodePtr c = n->children; c;) {
      // The next sibling is taken before c can be freed.
      xmlNodePtr next = c->next;
      if (c->type == XML_ELEMENT_NODE) {
        stack.push_back(c);
      } else if (!keepBlanks && c->type == XML_TEXT_NODE && xmlIsBlankNode(c)) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
      }
      c = next;
    }
  }
}

}  // namespace shelvix::xmltree
