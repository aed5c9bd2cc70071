/*
 * Loads a person element's seven name parts into tags, writes them back in schema order, and
 * builds printable names and lookup indexes from them. The kParts table of member pointers drives
 * loading, the Modified check and SaveToXML, so its order is the order parts are written in.
 * SaveToXML first deletes the part elements that will not be written, then reuses or creates one
 * element per written part and moves it into place. The name getters choose between loaded and new
 * values through Value, and Join keeps exactly one blank between parts.
 */
#include "model/FB2AuthorName.h"

#include "base/Settings.h"
#include "model/Fb2Dom.h"
#include "text/Util.h"

#include <algorithm>

namespace shelvix {

namespace {

// Appends a blank and the part, then trims the whole text. The part is trimmed too, so
// blanks around a part never double the blank between two parts.
void Join(QString& text, const QString& part) { text = (text + u' ' + part.trimmed()).trimmed(); }

// Home-page and email are not listed, so SaveToXML keeps an unowned home page or e-mail while it
// drops an unowned first-name, middle-name, last-name, nickname or id.
bool IsPartName(QStringView name) {
  return name == u"first-name" || name == u"middle-name" || name == u"last-name" || name == u"nickname" ||
         name == u"id";
}

// The last child element with this local name other than except, or a null handle.
TXmlNode LastOtherChildNamed(const TXmlNode& parent, QStringView localName, const TXmlNode& except) {
  // Stays null when no other child has the name; every match overwrites it, so the result is the
  // last one in document order.
  TXmlNode last;
  for (TXmlNode child = parent.FirstChild(); child; child = child.NextSibling()) {
    if (child != except && IsElementNamed(child, localName)) last = child;
  }
  return last;
}

}  // namespace

// The constructor tries each entry for every child element, and SaveToXML places the written parts
// in this order.
const std::array<TFB2AuthorName::TPart, 7> TFB2AuthorName::kParts = {{
    {&TFB2AuthorName::FName, u"first-name"},
    {&TFB2AuthorName::MName, u"middle-name"},
    {&TFB2AuthorName::LName, u"last-name"},
    {&TFB2AuthorName::Nickname, u"nickname"},
    {&TFB2AuthorName::Homepage, u"home-page"},
    {&TFB2AuthorName::Email, u"email"},
    {&TFB2AuthorName::Id, u"id"},
}};

TFB2AuthorName::TFB2AuthorName(const TXmlNode& aNode) : TFB2TagData(aNode, QStringLiteral("author")) {
  // Without a node every part keeps its default, empty state.
  if (!aNode) return;
  for (TXmlNode child = aNode.FirstChild(); child; child = child.NextSibling()) {
    // Text, comment and other non-element children carry no part.
    if (child.NodeType() != TXmlNodeType::Element) continue;
    const QString name = child.LocalName();
    for (const TPart& part : kParts) {
      if (name == part.Element) (this->*part.Tag).Load(child);
    }
  }
}

// Only the seven parts are asked; the flag the person inherits from TFB2TagData is not consulted
// here.
bool TFB2AuthorName::Modified() const {
  return std::any_of(kParts.begin(), kParts.end(), [this](const TPart& part) { return (this->*part.Tag).Modified(); });
}

void TFB2AuthorName::SaveToXML() {
  const TXmlNode element = Node();
  if (!element) return;
  // Example: with an empty nickname and only LName set to "Ivanov", the empty first-name is
  // written as well.
  const bool forced = Nickname.NewValue().isEmpty();
  auto written = [&](const TFB2TagData& part) {
    return !part.NewValue().isEmpty() || (forced && (&part == &FName || &part == &LName));
  };

  // Drop the part elements that are not reused; further home pages and e-mails stay.
  TXmlNodeList children = element.ChildNodes();
  // Walking backwards keeps the indexes of the children still to visit valid after a deletion.
  for (int i = children.Count() - 1; i >= 0; --i) {
    const TXmlNode child = children.Nodes(i);
    if (child.NodeType() != TXmlNodeType::Element) continue;
    const auto owner = std::find_if(kParts.begin(), kParts.end(),
                                    [&](const TPart& part) { return (this->*part.Tag).Node() == child; });
    const bool reused = owner != kParts.end() && written(this->*owner->Tag);
    // A child owned by a written part is kept and reused, so its attributes survive; an unowned
    // child with a part name is dropped.
    const bool isPart = owner != kParts.end() || IsPartName(child.LocalName());
    if (isPart && !reused) children.Delete(i);
  }

  // First name to nickname at the front. A kept further home page or e-mail goes in
  // front of the written one, which must stay the last of its kind to be read back;
  // without one, the home page follows the nickname and e-mail and id go to the end.
  TXmlNode anchor;
  for (const TPart& part : kParts) {
    TFB2TagData& tag = this->*part.Tag;
    const QString name = QString::fromUtf16(part.Element);
    if (!written(tag)) {
      // Its element, if it had one, was deleted above, so the tag must not keep pointing at the
      // detached node.
      tag.SetNode(TXmlNode());
      continue;
    }
    const TXmlNode partElement = ElementFor(element, tag.Node(), name);
    // partElement is excluded so the written element itself is never taken for a kept one.
    const TXmlNode lastKept =
        (&tag == &Homepage || &tag == &Email) ? LastOtherChildNamed(element, name, partElement) : TXmlNode();
    if (lastKept) MoveBehind(element, partElement, lastKept);
    else if (&tag == &Email || &tag == &Id) element.ChildNodes().Add(partElement);
    else MoveBehind(element, partElement, anchor);
    // Email and id never become the anchor, so only the name parts, nickname and home page chain
    // behind each other.
    if (&tag != &Email && &tag != &Id) anchor = partElement;
    // The flag is read before WriteTo and set back after it, so the part reports the same state
    // after saving as before.
    const bool modified = tag.Modified();
    tag.WriteTo(partElement);
    tag.SetModified(modified);
  }
  // Only the person's own inherited flag is cleared; the parts' flags were restored above.
  TFB2TagData::SetModified(false);
}

QString TFB2AuthorName::Value(const TFB2TagData& part, bool isold) const {
  return isold ? part.OldValue() : part.NewValue();
}

// Example: LName "Tolstoy", FName "Lev", MName "N." give "Tolstoy Lev" when isfull is false and
// "Tolstoy Lev N." when it is set.
QString TFB2AuthorName::GetNameStr(bool isold, bool isfull) const {
  QString text = Value(LName, isold).trimmed();
  Join(text, Value(FName, isold));
  if (isfull || text.isEmpty()) Join(text, Value(MName, isold));
  if (text.isEmpty()) Join(text, Value(Nickname, isold));
  return text;
}

QString TFB2AuthorName::GetNameStrWithNick(bool isold) const {
  QString text = Value(LName, isold).trimmed();
  Join(text, Value(FName, isold));
  Join(text, Value(MName, isold));
  const QString nick = Value(Nickname, isold).trimmed();
  if (nick.isEmpty()) return text;
  // Example: nickname "Leo" with "Tolstoy Lev N." gives "Leo(Tolstoy Lev N.)", with no blank
  // before the parenthesis.
  return text.isEmpty() ? nick : nick + u'(' + text + u')';
}

QString TFB2AuthorName::GetNameStrFull(bool isold) const {
  QString text = GetNameStrWithNick(isold);
  if (text.isEmpty()) {
    Join(text, Value(Email, isold));
    Join(text, Value(Homepage, isold));
  }
  return text;
}

QString TFB2AuthorName::GetNameStrWithInitial(bool isold) const {
  QString text = Value(LName, isold).trimmed();
  // Empty first or middle names add nothing; each initial is joined with one blank, or starts the
  // text when there is no last name.
  for (const TFB2TagData* part : {&FName, &MName}) {
    const QString value = Value(*part, isold).trimmed();
    if (value.isEmpty()) continue;
    const QString initial = MakeInitial(value);
    text = text.isEmpty() ? initial : text + u' ' + initial;
  }
  if (text.isEmpty()) text = Value(Nickname, isold).trimmed();
  return text;
}

QString TFB2AuthorName::GetAuthorNameIndex() const {
  // Name parts go in untrimmed here while the contacts and the id are trimmed; the upper-casing
  // makes names that differ only in case give the same index.
  const bool ignoreContacts = MySettings.DoIgnoreAuthEMailHPage;
  const QString homePage = ignoreContacts ? QString() : Homepage.NewValue().trimmed();
  const QString email = ignoreContacts ? QString() : Email.NewValue().trimmed();
  const QString id = MySettings.AuthorIdMode != 0 ? QString() : Id.NewValue().trimmed();
  return GetNameIndex(LName.NewValue(), FName.NewValue(), MName.NewValue(), Nickname.NewValue(), homePage, email, id)
      .toUpper();
}

// Unlike GetAuthorNameIndex, no setting drops a part and every value is trimmed.
QString TFB2AuthorName::GetFullNameIndex() const {
  const auto part = [](const TFB2TagData& tag) { return tag.NewValue().trimmed(); };
  return GetNameIndex(part(LName), part(FName), part(MName), part(Nickname), part(Homepage), part(Email), part(Id));
}

TAuthorName TFB2AuthorName::ToAuthorName() const {
  TAuthorName au;
  au.FName = FName.NewValue();
  au.MName = MName.NewValue();
  au.LName = LName.NewValue();
  au.Nickname = Nickname.NewValue();
  au.Homepage = Homepage.NewValue();
  au.Email = Email.NewValue();
  au.Id = Id.NewValue();
  return au;
}

}  // namespace shelvix
