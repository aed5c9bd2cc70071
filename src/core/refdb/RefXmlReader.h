#pragma once
// Event-driven reading of an XML file over libxml2's streaming reader: start of an
// element, character data, end of an element, in document order, with the memory of one
// node at a time. The file is read by the program and parsed under the program's safe
// rules (no network, no DTD loading, no entity substitution, libxml2's size limits on);
// a reference to an entity other than the five predefined ones and character references
// is refused, so no text comes from anywhere but the file itself.

#include <QString>
#include <stdexcept>

namespace shelvix {

class TSaxHandler {
 public:
  virtual ~TSaxHandler() = default;
  virtual void StartElement(const QString& name) = 0;
  virtual void Characters(const QString& text) = 0;
  virtual void EndElement(const QString& name) = 0;
};

// A file that cannot be opened or is not well-formed XML.
class TXmlReadError : public std::runtime_error {
 public:
  explicit TXmlReadError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  QString Message() const { return message_; }

 private:
  QString message_;
};

// Parses the file and hands its events to the handler; an empty element gives a start
// and an end. Throws TXmlReadError; whatever the handler throws ends the parse and
// passes through.
void ReadXmlFile(const QString& fileName, TSaxHandler& handler);

}  // namespace shelvix
