#include "bookindex/BookFingerprint.h"

#include "model/BookIdentifiers.h"
#include "model/FB2FileData.h"
#include "xml/XmlDocument.h"

#include <QCryptographicHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <libxml/tree.h>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shelvix {

namespace {

QString Sha1Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// What a byte may start: 0 no white space, 1 ASCII white space, 2 perhaps a white space
// character of several bytes (no-break space, the Unicode spaces).
constexpr std::array<quint8, 256> kSpaceStart = [] {
  std::array<quint8, 256> table{};
  for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[size_t(c)] = 1;
  for (int c : {0xC2, 0xE1, 0xE2, 0xE3}) table[size_t(c)] = 2;
  return table;
}();

// The byte length of the white space character at p (ASCII white space, no-break space
// and the Unicode spaces, as QChar::isSpace takes them), 0 for any other character.
int SpaceLength(const unsigned char* p, const unsigned char* end) {
  const quint8 kind = kSpaceStart[*p];
  if (kind != 2) return kind;
  const unsigned char c = *p;
  const auto left = end - p;
  if (c == 0xC2) return left >= 2 && (p[1] == 0xA0 || p[1] == 0x85) ? 2 : 0;
  if (left < 3) return 0;
  if (c == 0xE1) return p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;  // U+1680
  if (c == 0xE3) return p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;  // U+3000
  if (p[1] == 0x80) return (p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF ? 3 : 0;
  return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;  // U+205F
}

// Whether the character at p is no white space.
bool IsWordByte(const unsigned char* p, const unsigned char* end) {
  return kSpaceStart[*p] == 0 || (kSpaceStart[*p] == 2 && !SpaceLength(p, end));
}

// Skips plain text: words apart by single blanks. Returns the first byte from p on that
// may start white space, other than a blank followed by a byte that cannot (end when
// there is none); sixteen bytes at a time where the processor allows, since most text
// is plain.
const unsigned char* SkipPlainText(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i blank = _mm_set1_epi8(' ');
  // Bytes that may start white space: v <= hi and v >= lo, unsigned, for the ranges.
  const auto within = [&zero](__m128i v, char lo, char hi) {
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(hi)), zero),
                         _mm_cmpeq_epi8(_mm_subs_epu8(_mm_set1_epi8(lo), v), zero));
  };
  const auto marks = [&](__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), within(v, '\t', '\r')),
                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xC2))), within(v, char(0xE1), char(0xE3))));
  };
  for (; end - p > 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i plainBlanks = _mm_andnot_si128(marks(next), _mm_cmpeq_epi8(v, blank));
    const __m128i stops = _mm_andnot_si128(plainBlanks, marks(v));
    if (const int bits = _mm_movemask_epi8(stops)) return p + __builtin_ctz(unsigned(bits));
  }
#endif
  for (; p < end; ++p) {
    if (kSpaceStart[*p] == 0) continue;
    if (*p == ' ' && end - p >= 2 && kSpaceStart[p[1]] == 0) continue;
    break;
  }
  return p;
}

// Feeds UTF-8 text into the digest with every run of white space as one blank, none at
// the start; a blank between two texts is written only when a word follows. Text whose
// words are already apart by single blanks goes to the hash as it stands.
class TTextDigest {
 public:
  void Add(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
      if (const int space = SpaceLength(p, end)) {
        gap_ = true;
        p += space;
        continue;
      }
      if (gap_ && any_) Emit(" ", 1);
      gap_ = false;
      any_ = true;
      // Words and the single blanks between them, up to other white space or the end.
      const unsigned char* run = p;
      for (;;) {
        p = SkipPlainText(p, end);
        if (p == end) break;
        if (IsWordByte(p, end)) {  // a letter whose first byte may also start a space
          ++p;
          continue;
        }
        if (end - p >= 2 && *p == ' ' && IsWordByte(p + 1, end)) {
          ++p;
          continue;
        }
        break;
      }
      Emit(reinterpret_cast<const char*>(run), size_t(p - run));
    }
  }
  // Text nodes of separate elements are separate words ("<p>a</p><p>b</p>" reads "a b").
  void Break() { gap_ = true; }
  QString Result() {
    Flush();
    return any_ ? QString::fromLatin1(hash_.result().toHex()) : QString();
  }

 private:
  static constexpr size_t kFlushBytes = 1 << 16;
  // Pieces this long are hashed where they are; shorter ones are gathered first.
  static constexpr size_t kDirectBytes = 256;
  void Emit(const char* text, size_t length) {
    if (length >= kDirectBytes) {
      Flush();
      hash_.addData(QByteArrayView(text, qsizetype(length)));
      return;
    }
    buffer_.append(text, length);
    if (buffer_.size() >= kFlushBytes) Flush();
  }
  void Flush() {
    hash_.addData(QByteArrayView(buffer_.data(), qsizetype(buffer_.size())));
    buffer_.clear();
  }
  QCryptographicHash hash_{QCryptographicHash::Sha1};
  std::string buffer_;
  bool gap_ = false;
  bool any_ = false;
};

bool IsInlineElement(const xmlNode* element) {
  static constexpr const char* kInline[] = {"strong", "emphasis", "style", "a",   "strikethrough",
                                            "sub",    "sup",      "code",  "image"};
  const char* name = reinterpret_cast<const char*>(element->name);
  return std::any_of(std::begin(kInline), std::end(kInline), [name](const char* n) { return std::strcmp(n, name) == 0; });
}

void CollectText(const xmlNode* node, TTextDigest& digest) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    switch (child->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (child->content) {
          const auto* text = reinterpret_cast<const unsigned char*>(child->content);
          digest.Add(text, text + std::strlen(reinterpret_cast<const char*>(text)));
        }
        break;
      case XML_ELEMENT_NODE: {
        // A paragraph, title or verse line ends a word; emphasis, links and the other
        // markup within a paragraph do not.
        const bool block = !IsInlineElement(child);
        if (block) digest.Break();
        CollectText(child, digest);
        if (block) digest.Break();
        break;
      }
      default:
        break;
    }
  }
}

QString KeyPart(const QString& text) {
  QString out;
  bool gap = false;
  for (QChar c : text.toLower()) {
    if (c == QChar(u'ё')) c = QChar(u'е');
    if (c.isLetterOrNumber()) {
      if (gap && !out.isEmpty()) out += QLatin1Char(' ');
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return out;
}

}  // namespace

QString BodyTextDigest(const TXmlDocument& document) {
  TTextDigest digest;
  const TXmlNode root = document.DocumentElement();
  if (!root) return {};
  // Straight over the parser's tree: a large book's text is hashed without being copied
  // into strings node by node.
  for (const xmlNode* child = root.Raw()->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(child->name), "body") == 0) {
      digest.Break();
      CollectText(child, digest);
    }
  return digest.Result();
}

QString BookKey(const QString& lastName, const QString& firstName, const QString& title, const QString& series,
                const QString& number) {
  const QString t = KeyPart(title);
  if (t.isEmpty()) return {};
  return KeyPart(lastName) + QLatin1Char('|') + KeyPart(firstName) + QLatin1Char('|') + t + QLatin1Char('|') +
         KeyPart(series) + QLatin1Char('|') + KeyPart(number);
}

TBookFingerprint FingerprintOf(const TXmlDocument& document, const TFB2FileData& d, const QString& textDigest) {
  TBookFingerprint f;
  f.Id = GetFB2Id(document).trimmed();
  f.TextDigest = textDigest.isEmpty() ? BodyTextDigest(document) : textDigest;
  QString last, first, series, number;
  if (!d.BookAuthors.empty()) {
    last = d.BookAuthors.front()->LName.NewValue();
    first = d.BookAuthors.front()->FName.NewValue();
    if (last.trimmed().isEmpty()) last = d.BookAuthors.front()->Nickname.NewValue();
  }
  if (!d.BookSeries.empty()) {
    series = d.BookSeries.front()->SeriesName.NewValue();
    number = d.BookSeries.front()->SeriesNum.NewValue();
  }
  f.Key = BookKey(last, first, d.BookTitle.NewValue(), series, number);
  f.KeyDigest = f.Key.isEmpty() ? QString() : Sha1Hex(f.Key.toUtf8());
  f.Version = d.DocVersion.NewValue().trimmed();
  return f;
}

TBookFingerprint FingerprintOf(TXmlDocument& document) {
  TFB2FileData description;
  description.LoadData(&document);
  return FingerprintOf(document, description);
}

int CompareDocVersions(const QString& a, const QString& b) {
  // The schema makes the version a decimal number ("1.1", "2.0").
  const double x = a.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  const double y = b.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace shelvix
