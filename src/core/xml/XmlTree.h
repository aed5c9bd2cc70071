#pragma once
// Tree helpers shared by the XML service classes (internal to src/core/model).

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

namespace shelvix {
class TXmlDocument;
}

namespace shelvix::xmltree {

inline const xmlChar* ToXml(const QByteArray& utf8) { return reinterpret_cast<const xmlChar*>(utf8.constData()); }
inline QString FromXml(const xmlChar* text) {
  return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

struct TQName {
  QByteArray Prefix;  // empty: none
  QByteArray Local;
};
TQName SplitQName(const QString& qualifiedName);

// "prefix:local" or "local" of an element or attribute; "#text", "#cdata-section",
// "#comment", "#document" for those nodes; the target of a processing instruction.
QByteArray QualifiedName(const xmlNode* node);
// Text content of a node and its subtree (attribute: its value).
QString ContentOf(const xmlNode* node);

// The attribute with this qualified name; the prefix is resolved at the element.
xmlAttrPtr FindAttribute(xmlNodePtr element, const QString& qualifiedName);
// Replaces an attribute's value by literal text.
void ReplaceAttributeText(xmlNodePtr attribute, const QByteArray& utf8);

// Links an unlinked node into parent before ref (ref null: appends). Unlike libxml2's
// own insertion functions it never merges text nodes, so handles stay valid.
void LinkBefore(xmlNodePtr parent, xmlNodePtr ref, xmlNodePtr node);
// After a node was put in a new place: drops its own namespace declarations that the
// new place already has in scope, and declares any namespace it uses that is not.
void FitNamespaces(xmlNodePtr node);
// Hands a taken-out node to its document (freed at reload), or frees it.
void ParkOrFree(TXmlDocument* owner, xmlNodePtr node);

// Characters XML allows in text and attribute values: no control characters but TAB,
// LF and CR, no U+FFFE, U+FFFF or surrogates.
bool IsXmlText(const QByteArray& utf8);
// A name XML accepts as element or attribute name, without colon.
bool IsNCName(const QByteArray& name);
// Whether content given to a node of this type is written as it reads back: text that
// XML allows and, for a text node, not empty (an empty one is not read back), for CDATA
// no "]]>", for a comment no "--" and no "-" at the end. Never for a processing
// instruction, whose leading blanks are not read back.
bool ContentReadsBack(xmlElementType type, const QByteArray& utf8);
// A namespace name that the program's escaping of start tags writes as it reads back:
// text XML allows and no "&" (the parser keeps "&amp;" in a namespace name as "&#38;").
bool NamespaceNameReadsBack(const xmlChar* uri);
// Every namespace declared in the subtree has such a name.
bool NamespaceNamesReadBack(const xmlNode* node);
// No element of the subtree lacks a namespace where a default namespace is in scope
// (written out, it would read back in that namespace).
bool NamespacesReadBack(const xmlNode* node);

// Elements whose content is text with inline markup; blanks inside them carry meaning
// and their content is never re-indented.
bool IsMixedContentElement(const xmlNode* element);
// An element written one child per line: it has children, none of which is character
// data, and it is not a mixed-content element.
bool IsBlockContainer(const xmlNode* element);
// Drops text nodes holding only blanks (space, TAB, CR, LF) below node, except where
// they are part of mixed content.
void DropBlankTextBelow(xmlNodePtr node);

}  // namespace shelvix::xmltree
