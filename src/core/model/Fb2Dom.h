#pragma once
// Small helpers over the XML document service for finding, creating and placing the
// elements of a book's description.

#include "xml/XmlDocument.h"

#include <QString>

#include <functional>

namespace shelvix {

// True for an element with this local name (any prefix).
bool IsElementNamed(const TXmlNode& node, QStringView localName);

// The first child element with this local name, or a null handle.
TXmlNode ChildElement(const TXmlNode& parent, QStringView localName);

// Appends (position -1) or inserts a new child element in the FictionBook namespace,
// under the prefix that namespace has in scope at the parent; an element of a book
// that declares no FictionBook namespace gets the namespace of an unprefixed name there.
TXmlNode AddFb2Child(const TXmlNode& parent, const QString& localName, int position = -1);

// The element a value is written to: its own element when that is still a child of
// parent, else a new element appended to parent.
TXmlNode ElementFor(const TXmlNode& parent, const TXmlNode& own, const QString& localName);

// Moves a child of parent behind anchor (to the front when anchor is null).
void MoveBehind(const TXmlNode& parent, const TXmlNode& child, const TXmlNode& anchor);

// Takes out every child element with this local name for which keep answers false.
void RemoveChildElements(const TXmlNode& parent, QStringView localName,
                         const std::function<bool(const TXmlNode&)>& keep = {});

// Removes a node from its parent; a null or detached node is left alone.
void RemoveFromParent(const TXmlNode& node);

}  // namespace shelvix
