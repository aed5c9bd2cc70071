#pragma once
// Small helpers for the description model tests: book documents from XML text and
// short views of their elements.

#include "model/Fb2Dom.h"
#include "xml/XmlDocument.h"

#include <QStringList>

#include <memory>

namespace shelvix::test {

// A book as the batch run loads it: blank text between elements dropped (unless
// preserveWhiteSpace asks to keep every blank text).
inline std::unique_ptr<TXmlDocument> LoadBookXml(const QString& xml, bool preserveWhiteSpace = false) {
  auto doc = std::make_unique<TXmlDocument>();
  doc->SetPreserveWhiteSpace(preserveWhiteSpace);
  doc->SetNodeAutoIndent(false);
  doc->LoadFromXml(xml);
  return doc;
}

// A FictionBook root with the usual namespaces around the given content.
inline QString Fb2(const QString& content, const QString& xlinkPrefix = QStringLiteral("l")) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
             "xmlns:%1=\"http://www.w3.org/1999/xlink\">%2</FictionBook>")
      .arg(xlinkPrefix, content);
}

// The element reached from the root through child elements named by a path "a/b/c".
inline TXmlNode ElementAt(const TXmlDocument& doc, const QString& path) {
  TXmlNode node = doc.DocumentElement();
  for (const QString& name : path.split(u'/', Qt::SkipEmptyParts)) node = ChildElement(node, name);
  return node;
}

// The local names of an element's child elements, joined by ",".
inline QString ChildNames(const TXmlNode& node) {
  QStringList names;
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() == TXmlNodeType::Element) names << child.LocalName();
  }
  return names.join(u',');
}

}  // namespace shelvix::test
