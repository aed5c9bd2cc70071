/*
 * Matches the elements of a description by local name, so prefixed and unprefixed FictionBook
 * elements are treated alike. AddFb2Child creates elements under the prefix in scope. ElementFor,
 * MoveBehind and RemoveChildElements let the save code reuse, reorder and drop children without
 * rebuilding the description.
 */
#include "model/Fb2Dom.h"

namespace shelvix {

bool IsElementNamed(const TXmlNode& node, QStringView localName) {
  return node.NodeType() == TXmlNodeType::Element && node.LocalName() == localName;
}

TXmlNode ChildElement(const TXmlNode& parent, QStringView localName) {
  for (TXmlNode child = parent.FirstChild(); child; child = child.NextSibling()) {
    if (IsElementNamed(child, localName)) return child;
  }
  return {};
}

TXmlNode AddFb2Child(const TXmlNode& parent, const QString& localName, int position) {
  const std::optional<QString> prefix = parent.LookupPrefix(QString::fromLatin1(kFb2NamespaceUri));
  // An absent or empty prefix gives the bare local name, which lands in whatever default namespace
  // is in scope.
  const QString name = prefix && !prefix->isEmpty() ? *prefix + u':' + localName : localName;
  TXmlNode target = parent;
  return target.AddChild(name, position);
}

TXmlNode ElementFor(const TXmlNode& parent, const TXmlNode& own, const QString& localName) {
  // Reuse needs all three conditions: a non-null node, still a child of this parent, with the
  // expected local name.
  if (own && own.ParentNode() == parent && IsElementNamed(own, localName)) return own;
  return AddFb2Child(parent, localName);
}

void MoveBehind(const TXmlNode& parent, const TXmlNode& child, const TXmlNode& anchor) {
  // Sibling links only: counting positions made placing n authors cost n² steps.
  const TXmlNode place = anchor ? anchor.NextSibling() : parent.FirstChild();
  if (place == child) return;  // already there
  // For example, with children a, b, c and anchor a, the place is b, and moving c gives a, c, b.
  parent.ChildNodes().InsertBefore(place, child);
}

void RemoveChildElements(const TXmlNode& parent, QStringView localName,
                         const std::function<bool(const TXmlNode&)>& keep) {
  const TXmlNodeList children = parent.ChildNodes();
  for (TXmlNode child = parent.FirstChild(); child;) {
    // The next sibling is fetched first, so the walk continues from the old position whatever Take
    // does to the child's links.
    const TXmlNode next = child.NextSibling();
    // Without a keep function, every child element with the name is taken out.
    if (IsElementNamed(child, localName) && !(keep && keep(child))) children.Take(child);
    child = next;
  }
}

void RemoveFromParent(const TXmlNode& node) {
  if (!node) return;
  const TXmlNode parent = node.ParentNode();
  if (parent) parent.ChildNodes().Remove(node);
}

}  // namespace shelvix
