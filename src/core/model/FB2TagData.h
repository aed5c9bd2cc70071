#pragma once
// One value of a book's description: the value found in the file, the current value,
// the element (or the element and the name of its attribute) it belongs to, a modified
// flag, the result code of the last check and the warning lines the checks attach.

#include "xml/XmlDocument.h"

#include <QList>
#include <QString>

namespace shelvix {

// Tags of warning lines (also the codes of the editor warnings made from them).
enum TWarningLineTag : int {
  wltImageWithoutBinary = 5,     // an image reference without a matching binary
  wltUnusedBinary = 6,           // a binary element that nothing refers to
  wltPictureNameReferenced = 7,  // picture name kept: a reference to it exists
  wltPictureNameTaken = 8,       // picture name kept: the new name is already taken
};

struct TWarningLine {
  QString Text;
  int Tag = 0;
};

class TFB2TagData {
 public:
  TFB2TagData() = default;
  // Stores node and attribute name; a text element gives both values its text. An
  // attribute is not read here (Load reads it).
  explicit TFB2TagData(const TXmlNode& aNode, const QString& aAttrName = {});
  virtual ~TFB2TagData() = default;
  TFB2TagData(const TFB2TagData&) = delete;
  TFB2TagData& operator=(const TFB2TagData&) = delete;

  // Stores node and attribute name, clears the modified flag and the check code and
  // reads the value: the attribute's (both values empty when it is absent), or the
  // text of a text element. An element with child elements leaves the values as
  // they were; so does a null node.
  void Load(const TXmlNode& aNode, const QString& aAttrName = {});
  // Empties both values, the check code, the modified flag, the node and the warnings.
  virtual void Clear();

  // Writes the new value to the node and clears the modified flag. An attribute is
  // removed when the trimmed value is empty and set otherwise (a blank value never
  // creates one); an element gets the value as its text, also an empty one. Without
  // a node nothing is written and the value stays modified; the answer is false then.
  bool SetValueToXML();
  // For optional attributes (a genre's match, a date's value, a link's reference):
  // an empty value removes the attribute, any other value is written. Clears the
  // modified flag; false without a node.
  bool SetOptionalAttributeToXML();
  // Attaches the tag to node and writes the value there, except when node already is
  // the tag's element and the value did not change: then the element's content is
  // left as it is (an element holding more than text keeps it).
  void WriteTo(const TXmlNode& node);

  // The warning lines joined with CR LF, without a trailing line break.
  QString GetWarningStr() const;
  void AddWarning(const QString& text, int tag = 0) { Warnings.append({text, tag}); }

  bool IsAttribute() const { return !FAttrName.isEmpty(); }
  const QString& AttrName() const { return FAttrName; }
  void SetAttrName(const QString& value) { FAttrName = value; }
  const TXmlNode& Node() const { return FNode; }
  void SetNode(const TXmlNode& value) { FNode = value; }
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  const QString& NewValue() const { return FNewValue; }
  // Also marks the tag modified, even when the value is the same.
  void SetNewValue(const QString& value);
  const QString& OldValue() const { return FOldValue; }
  void SetOldValue(const QString& value) { FOldValue = value; }
  int CheckErrorCode() const { return FCheckErrorCode; }
  void SetCheckErrorCode(int value) { FCheckErrorCode = value; }

  QList<TWarningLine> Warnings;

 private:
  void TakeValue(const QString& value);

  TXmlNode FNode;
  bool FModified = false;
  QString FNewValue;
  int FCheckErrorCode = 0;
  QString FOldValue;
  QString FAttrName;
};

}  // namespace shelvix
