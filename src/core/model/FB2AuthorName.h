#pragma once
// A person of a book's description: an "author" of the title or document information,
// or a "translator", with its seven name parts.

#include "model/AuthorName.h"
#include "model/FB2TagData.h"

#include <array>

namespace shelvix {

class TFB2AuthorName : public TFB2TagData {
 public:
  // With a node, loads every known child into its part (a repeated one: the last wins).
  explicit TFB2AuthorName(const TXmlNode& aNode = {});

  // Any of the seven parts is modified.
  bool Modified() const;

  // Rewrites the person element: the parts with a value, in the FictionBook order
  // first-name, middle-name, last-name, nickname, home-page, email, id; without a
  // nickname, first-name and last-name are always written, possibly empty. The
  // elements the parts were loaded from are reused, so their attributes stay; other
  // children (comments, further home pages and e-mails, foreign elements) are kept.
  // The parts keep their modified flags.
  void SaveToXML();

  // Printable names from the new values, or from the loaded ones when isold is set.
  // "Last First" (with the middle name when isfull or when nothing else is there),
  // the nickname when the person has no name.
  QString GetNameStr(bool isold, bool isfull) const;
  // "Nick(Last First Middle)", "Nick" without a name, "Last First Middle" without a nick.
  QString GetNameStrWithNick(bool isold) const;
  // GetNameStrWithNick, or e-mail and home page when that is empty.
  QString GetNameStrFull(bool isold) const;
  // "Last F. M.", the initials alone without a last name, else the nickname.
  QString GetNameStrWithInitial(bool isold) const;

  // The upper-cased name index of the new values under which the person is looked
  // up in the reference data. Home page and e-mail count only when the settings do
  // not ignore them, the id only in author id mode 0.
  QString GetAuthorNameIndex() const;

  // The name index of all seven new values, trimmed, as written (not upper-cased).
  QString GetFullNameIndex() const;
  // The new values as a name record.
  TAuthorName ToAuthorName() const;

  TFB2TagData FName;
  TFB2TagData MName;
  TFB2TagData LName;
  TFB2TagData Nickname;
  TFB2TagData Homepage;
  TFB2TagData Email;
  TFB2TagData Id;
  TAuthorName authname;   // the name proposed by the checks or chosen in the editor
  bool withlang = false;  // found in the reference data under the book's language

 private:
  struct TPart {
    TFB2TagData TFB2AuthorName::*Tag;
    const char16_t* Element;
  };
  // The parts in the order of the FictionBook schema.
  static const std::array<TPart, 7> kParts;

  QString Value(const TFB2TagData& part, bool isold) const;
};

}  // namespace shelvix
