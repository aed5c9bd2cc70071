#include "xml/SchemaBase64.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace shelvix {

namespace {

constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

using TXsdDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool Is(const xmlNode* node, const char* local, const char* ns) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), local) == 0;
}
bool IsXsd(const xmlNode* node, const char* local) { return Is(node, local, kXsdNs); }

QByteArray Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return QByteArray();
  QByteArray result(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return result;
}

// A QName attribute value as namespace and local name, its prefix resolved where it stands.
struct TXsdQName {
  QByteArray ns, local;
  bool resolved = false;
};
TXsdQName ResolveQName(const xmlNode* at, const QByteArray& qname) {
  const qsizetype colon = qname.indexOf(':');
  const QByteArray prefix = colon < 0 ? QByteArray() : qname.left(colon);
  TXsdQName result{QByteArray(), qname.mid(colon + 1)};
  const xmlNs* ns = xmlSearchNs(at->doc, const_cast<xmlNode*>(at),
                                prefix.isEmpty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.constData()));
  if (ns && ns->href) result.ns = QByteArray(reinterpret_cast<const char*>(ns->href));
  result.resolved = ns != nullptr || prefix.isEmpty();
  return result;
}

// The element children of a schema node, annotations left out.
template <typename F>
void ForEachDeclaration(const xmlNode* node, const F& f) {
  for (const xmlNode* c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && !IsXsd(c, "annotation")) f(c);
}

class TSchemaFile {
 public:
  TSchemaFile(const xmlNode* schema) : schema_(schema), target_(Attribute(schema, "targetNamespace")) {
    ForEachDeclaration(schema, [&](const xmlNode* c) {
      if (IsXsd(c, "complexType")) types_[Attribute(c, "name")] = c;
    });
  }

  std::vector<TBase64Child> Children() const {
    std::vector<TBase64Child> found;
    ForEachDeclaration(schema_, [&](const xmlNode* root) {
      if (!IsXsd(root, "element")) return;
      const QByteArray rootName = Attribute(root, "name");
      const xmlNode* type = TypeOf(root);
      if (rootName.isEmpty() || !type) return;
      // Every declaration of a child name must be base64 text; a wildcard, a group or a
      // reference could bring in other declarations, so such a root is left alone.
      std::map<QByteArray, bool> children;
      bool plain = true;
      WalkContent(type, children, plain);
      if (!plain) return;
      for (const auto& [name, base64] : children)
        if (base64) found.push_back({rootName, name});
    });
    return found;
  }

 private:
  // The complex type of an element: its own, or the named one of this file it refers to.
  const xmlNode* TypeOf(const xmlNode* element) const {
    const xmlNode* own = nullptr;
    ForEachDeclaration(element, [&](const xmlNode* c) {
      if (IsXsd(c, "complexType")) own = c;
    });
    if (own) return own;
    const QByteArray typeName = Attribute(element, "type");
    if (typeName.isEmpty()) return nullptr;
    const TXsdQName q = ResolveQName(element, typeName);
    if (!q.resolved || q.ns != target_) return nullptr;
    const auto it = types_.find(q.local);
    return it == types_.end() ? nullptr : it->second;
  }

  void WalkContent(const xmlNode* node, std::map<QByteArray, bool>& children, bool& plain) const {
    ForEachDeclaration(node, [&](const xmlNode* c) {
      if (IsXsd(c, "sequence") || IsXsd(c, "choice") || IsXsd(c, "all")) {
        WalkContent(c, children, plain);
      } else if (IsXsd(c, "element")) {
        const QByteArray name = Attribute(c, "name");
        if (name.isEmpty()) {
          plain = false;  // a reference to a global element
          return;
        }
        const bool base64 = IsBase64Type(TypeOf(c));
        const auto it = children.find(name);
        children[name] = base64 && (it == children.end() || it->second);
      } else if (IsXsd(c, "any") || IsXsd(c, "group") || IsXsd(c, "complexContent") || IsXsd(c, "simpleContent")) {
        plain = false;
      }
    });
  }

  // simpleContent extending the built-in base64Binary with attributes only; no type
  // of the file derives from it, so an instance cannot choose another with xsi:type.
  bool IsBase64Type(const xmlNode* type) const {
    if (!type) return false;
    const QByteArray name = Attribute(type, "name");
    if (!name.isEmpty() && DerivedFrom(name)) return false;
    const xmlNode* simple = nullptr;
    int parts = 0;
    ForEachDeclaration(type, [&](const xmlNode* c) {
      ++parts;
      if (IsXsd(c, "simpleContent")) simple = c;
    });
    if (!simple || parts != 1) return false;
    const xmlNode* extension = nullptr;
    parts = 0;
    ForEachDeclaration(simple, [&](const xmlNode* c) {
      ++parts;
      if (IsXsd(c, "extension")) extension = c;
    });
    if (!extension || parts != 1) return false;
    const TXsdQName base = ResolveQName(extension, Attribute(extension, "base"));
    if (!base.resolved || base.ns != kXsdNs || base.local != "base64Binary") return false;
    bool onlyAttributes = true;
    ForEachDeclaration(extension, [&](const xmlNode* c) { onlyAttributes = onlyAttributes && IsXsd(c, "attribute"); });
    return onlyAttributes;
  }

  bool DerivedFrom(const QByteArray& typeName) const {
    for (const auto& [name, type] : types_) {
      for (const xmlNode* content = type->children; content; content = content->next) {
        if (!IsXsd(content, "simpleContent") && !IsXsd(content, "complexContent")) continue;
        for (const xmlNode* d = content->children; d; d = d->next) {
          if (!IsXsd(d, "extension") && !IsXsd(d, "restriction")) continue;
          const TXsdQName base = ResolveQName(d, Attribute(d, "base"));
          if (base.ns == target_ && base.local == typeName) return true;
        }
      }
    }
    return false;
  }

  const xmlNode* schema_;
  QByteArray target_;
  std::map<QByteArray, const xmlNode*> types_;
};

// What a character is to the base64 check: a digit's value (0 to 63), the padding, a
// character that is ignored, or the end of a text.
constexpr std::uint8_t kPad = 64, kIgnored = 65, kEnd = 66;
constexpr std::array<std::uint8_t, 256> kBase64Class = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kIgnored);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = std::uint8_t(c - 'A');
  for (int c = 'a'; c <= 'z'; ++c) table[c] = std::uint8_t(c - 'a' + 26);
  for (int c = '0'; c <= '9'; ++c) table[c] = std::uint8_t(c - '0' + 52);
  table['+'] = 62;
  table['/'] = 63;
  table['='] = kPad;
  table[0] = kEnd;
  return table;
}();

// Whether the 16 bytes at p are all base64 digits, tested side by side (GCC's vector
// types; the compiler picks the machine's instructions).
bool SixteenDigits(const unsigned char* p) {
  using TBytes = unsigned char __attribute__((vector_size(16)));
  TBytes v;
  std::memcpy(&v, p, sizeof v);
  const auto digit = (v - 'A' < 26) | (v - 'a' < 26) | (v - '0' < 10) | (v == '+') | (v == '/');
  std::uint64_t low = 0, high = 0;
  std::memcpy(&low, &digit, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(&digit) + 8, 8);
  return (low & high) == ~std::uint64_t(0);
}

// The validator's base64 check, fed text by text.
class TBase64Check {
 public:
  // A text of n bytes followed by a zero byte.
  void Feed(const unsigned char* p, size_t n) {
    const unsigned char* const end = p + n;
    while (valid_) {
      // The digits run up to the next other character: counted in one go, sixteen at a
      // time where the text allows.
      const unsigned char* start = p;
      for (;;) {
        while (end - p >= 16 && SixteenDigits(p)) p += 16;
        if (kBase64Class[*p] >= kPad) break;
        ++p;
      }
      if (p != start) {
        if (pad_ > 0) {
          valid_ = false;  // a digit after the padding
          return;
        }
        digits_ += p - start;
        last_ = kBase64Class[p[-1]];
      }
      const std::uint8_t c = kBase64Class[*p];
      if (c == kEnd) return;
      if (c == kPad) ++pad_;
      ++p;
    }
  }
  bool Valid() const {
    if (!valid_) return false;
    switch (pad_) {
      case 0: return digits_ % 4 == 0;
      case 1: return digits_ % 4 == 3 && (last_ & ~0x3c) == 0;
      case 2: return digits_ % 4 == 2 && (last_ & ~0x30) == 0;
      default: return false;
    }
  }

 private:
  bool valid_ = true;
  long long digits_ = 0;
  int pad_ = 0;
  int last_ = 0;
};

bool HasInstanceAttribute(const xmlNode* element) {
  for (const xmlAttr* a = element->properties; a; a = a->next)
    if (a->ns && a->ns->href && std::strcmp(reinterpret_cast<const char*>(a->ns->href), kXsiNs) == 0) return true;
  return false;
}

// Text and character data only; then whether it passes the check.
bool TextPassesCheck(const xmlNode* element) {
  TBase64Check check;
  for (const xmlNode* c = element->children; c; c = c->next) {
    if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) return false;
    if (c->content) check.Feed(c->content, std::strlen(reinterpret_cast<const char*>(c->content)));
  }
  return check.Valid();
}

}  // namespace

std::vector<TBase64Child> FindBase64Children(const QString& xsdFile) {
  // Read here and parsed from memory: nothing outside the file is loaded.
  QFile file(xsdFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = file.readAll();
  TXsdDoc doc(xmlReadMemory(text.constData(), int(text.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
              &xmlFreeDoc);
  const xmlNode* schema = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!IsXsd(schema, "schema")) return {};
  return TSchemaFile(schema).Children();
}

TBase64TextAside::TBase64TextAside(xmlDoc* doc, const std::vector<TBase64Child>& children,
                                   const QByteArray& namespaceUri) {
  const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (!root || children.empty()) return;
  const QByteArray ns = namespaceUri;
  for (const TBase64Child& child : children) {
    if (!Is(root, child.Root.constData(), ns.constData())) continue;
    for (xmlNode* c = root->children; c; c = c->next) {
      if (!Is(c, child.Child.constData(), ns.constData()) || !c->children || HasInstanceAttribute(c) ||
          !TextPassesCheck(c))
        continue;
      aside_.push_back({c, c->children, c->last});
      c->children = nullptr;
      c->last = nullptr;
    }
  }
}

TBase64TextAside::~TBase64TextAside() {
  for (const TAside& a : aside_) {
    a.element->children = a.first;
    a.element->last = a.last;
  }
}

}  // namespace shelvix
