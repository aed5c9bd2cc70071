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
  const QString name = prefix && !prefix->isEmpty() ? *prefix + u':' + localName : localName;
  TXmlNode target = parent;
  return target.AddChild(name, position);
}

TXmlNode ElementFor(const TXmlNode& parent, const TXmlNode& own, const QString& localName) {
  if (own && own.ParentNode() == parent && IsElementNamed(own, localName)) return own;
  return AddFb2Child(parent, localName);
}

void MoveBehind(const TXmlNode& parent, const TXmlNode& child, const TXmlNode& anchor) {
  TXmlNodeList children = parent.ChildNodes();
  const int at = anchor ? children.IndexOf(anchor) + 1 : 0;
  if (children.IndexOf(child) == at) return;  // already there
  children.Remove(child);
  children.Insert(anchor ? children.IndexOf(anchor) + 1 : 0, child);
}

void RemoveChildElements(const TXmlNode& parent, QStringView localName,
                         const std::function<bool(const TXmlNode&)>& keep) {
  TXmlNodeList children = parent.ChildNodes();
  for (int i = children.Count() - 1; i >= 0; --i) {
    const TXmlNode child = children.Nodes(i);
    if (IsElementNamed(child, localName) && !(keep && keep(child))) children.Delete(i);
  }
}

void RemoveFromParent(const TXmlNode& node) {
  if (!node) return;
  const TXmlNode parent = node.ParentNode();
  if (parent) parent.ChildNodes().Remove(node);
}

}  // namespace shelvix
