#include "xml/XmlRepair.h"

#include "xml/XmlDocument.h"
#include "xml/XmlSafety.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include <libxml/xmlerror.h>

namespace shelvix {
namespace {

bool IsAsciiLetter(uchar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uchar c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(uchar c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Name characters as far as the bytes tell: every byte of a non-ASCII character counts.
bool IsNameStart(uchar c) { return IsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x80; }
bool IsNameChar(uchar c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

// " (3 раза)" after a count of places, nothing for one.
QString Times(int n) {
  if (n == 1) return QString();
  const int last = n % 10, lastTwo = n % 100;
  const bool few = last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14);
  return QStringLiteral(" (%1 %2)").arg(n).arg(few ? QStringLiteral("раза") : QStringLiteral("раз"));
}

using TData = std::function<void(QByteArray& out, QByteArrayView data, bool inAttribute)>;
using TStray = std::function<bool(QByteArray& out)>;
using TStartName = std::function<void(QByteArray& out, QByteArrayView restOfTag)>;
using TTextTag = std::function<bool(QByteArrayView fromLessThan)>;

// Copies a document's bytes part by part: character data (text between tags, attribute
// values between their quotes) goes through data; a "<" that starts no markup through
// stray (false: copied as it is); so does a start tag that textTag says is text; after
// the name of each start tag startName may add to it. Comments, CDATA sections,
// processing instructions, the document type and the names and blanks of tags are
// copied as they are.
QByteArray Walk(const QByteArray& in, const TData& data, const TStray& stray = {}, const TStartName& startName = {},
                const TTextTag& textTag = {}) {
  QByteArray out;
  out.reserve(in.size() + 256);
  const qsizetype n = in.size();
  const char* p = in.constData();
  qsizetype i = 0;
  const auto copyThrough = [&](QByteArrayView end) {
    const qsizetype k = in.indexOf(end, i);
    const qsizetype stop = k < 0 ? n : k + end.size();
    out.append(p + i, stop - i);
    i = stop;
  };
  const auto at = [&](qsizetype k) -> uchar { return k < n ? uchar(p[k]) : 0; };
  while (i < n) {
    qsizetype k = in.indexOf('<', i);
    if (k < 0) k = n;
    if (k > i) data(out, QByteArrayView(p + i, k - i), false);
    i = k;
    if (i >= n) break;
    const QByteArrayView rest(p + i, n - i);
    if (rest.startsWith("<!--")) {
      copyThrough("-->");
    } else if (rest.startsWith("<![CDATA[")) {
      copyThrough("]]>");
    } else if (rest.startsWith("<!") && IsAsciiLetter(at(i + 2))) {
      // The document type: its internal subset in brackets, quoted literals inside.
      int depth = 0;
      char quote = 0;
      qsizetype j = i + 2;
      for (; j < n; ++j) {
        const char c = p[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') quote = c;
        else if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if (c == '>' && depth <= 0) break;
      }
      j = std::min(j + 1, n);
      out.append(p + i, j - i);
      i = j;
    } else if (rest.startsWith("<?") && IsNameStart(at(i + 2))) {
      copyThrough("?>");
    } else if ((IsNameStart(at(i + 1)) && !(textTag && textTag(rest))) ||
               (at(i + 1) == '/' && IsNameStart(at(i + 2)))) {
      const bool endTag = at(i + 1) == '/';
      qsizetype j = i + (endTag ? 2 : 1);
      while (j < n && IsNameChar(uchar(p[j]))) ++j;
      out.append(p + i, j - i);
      i = j;
      if (!endTag && startName) {
        const qsizetype close = in.indexOf('>', i);
        startName(out, QByteArrayView(p + i, (close < 0 ? n : close) - i));
      }
      while (i < n) {
        const char c = p[i];
        if (c == '>') {
          out.append(c);
          ++i;
          break;
        }
        if (c == '<') break;  // a tag left open: the next part starts here
        if (c == '"' || c == '\'') {
          qsizetype q = in.indexOf(c, i + 1);
          if (q < 0) q = n;
          out.append(c);
          data(out, QByteArrayView(p + i + 1, q - i - 1), true);
          if (q < n) out.append(c);
          i = std::min(q + 1, n);
          continue;
        }
        out.append(c);
        ++i;
      }
    } else {
      if (!stray || !stray(out)) out.append('<');
      ++i;
    }
  }
  return out;
}

// Whether the "<" that starts rest, followed by a name, is a "<" typed in the text: the
// markup of books is ASCII outside quoted values, so a name holding other characters
// ("<Иван>"), or a tag that cannot end as a tag and holds such characters outside
// quotes ("a<b то c"), is text. An ASCII tag, even a broken one ("<br clear=all>"), is
// left for the parser to refuse: it may be markup.
bool IsTextTag(QByteArrayView rest) {
  const qsizetype n = rest.size();
  const auto at = [&](qsizetype k) -> uchar { return k < n ? uchar(rest[k]) : 0; };
  qsizetype j = 1;
  bool foreign = false;
  while (j < n && IsNameChar(at(j))) foreign |= at(j++) >= 0x80;
  if (foreign) return true;
  const auto blanks = [&] {
    while (at(j) == ' ' || at(j) == '\t' || at(j) == '\n' || at(j) == '\r') ++j;
  };
  // Attributes name="value" until ">" or "/>": a well-formed tag is markup.
  for (;;) {
    blanks();
    if (at(j) == '>' || (at(j) == '/' && at(j + 1) == '>')) return false;
    if (!IsNameStart(at(j))) break;
    while (j < n && IsNameChar(at(j))) ++j;
    blanks();
    if (at(j) != '=') break;
    ++j;
    blanks();
    const uchar quote = at(j);
    if (quote != '"' && quote != '\'') break;
    const qsizetype close = rest.sliced(j + 1).indexOf(char(quote));
    if (close < 0) break;
    j += close + 2;
  }
  // Broken: text when its unquoted rest up to the tag's end holds a non-ASCII byte.
  char quote = 0;
  for (qsizetype k = 1; k < n; ++k) {
    const char c = rest[k];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>' || c == '<') {
      break;
    } else if (uchar(c) >= 0x80) {
      return true;
    }
  }
  return false;
}

// The length of the reference that starts with the "&" at pos ("&amp;", "&#160;",
// "&#xA0;"); 0 when none starts there.
qsizetype ReferenceLength(QByteArrayView v, qsizetype pos) {
  const qsizetype n = v.size();
  qsizetype j = pos + 1;
  const auto at = [&](qsizetype k) -> uchar { return k < n ? uchar(v[k]) : 0; };
  if (at(j) == '#') {
    ++j;
    const bool hex = at(j) == 'x';
    if (hex) ++j;
    const qsizetype digits = j;
    while (hex ? IsHexDigit(at(j)) : IsDigit(at(j))) ++j;
    return j > digits && at(j) == ';' ? j + 1 - pos : 0;
  }
  if (!IsNameStart(at(j))) return 0;
  while (IsNameChar(at(j))) ++j;
  return at(j) == ';' ? j + 1 - pos : 0;
}

struct TEntity {
  const char* Name;
  char32_t Code;
};

// The character entities of HTML 4 but the four XML predefines too.
constexpr TEntity kHtmlEntities[] = {
    {"AElig", 198},   {"Aacute", 193},  {"Acirc", 194},   {"Agrave", 192},   {"Alpha", 913},    {"Aring", 197},
    {"Atilde", 195},  {"Auml", 196},    {"Beta", 914},    {"Ccedil", 199},   {"Chi", 935},      {"Dagger", 8225},
    {"Delta", 916},   {"ETH", 208},     {"Eacute", 201},  {"Ecirc", 202},    {"Egrave", 200},   {"Epsilon", 917},
    {"Eta", 919},     {"Euml", 203},    {"Gamma", 915},   {"Iacute", 205},   {"Icirc", 206},    {"Igrave", 204},
    {"Iota", 921},    {"Iuml", 207},    {"Kappa", 922},   {"Lambda", 923},   {"Mu", 924},       {"Ntilde", 209},
    {"Nu", 925},      {"OElig", 338},   {"Oacute", 211},  {"Ocirc", 212},    {"Ograve", 210},   {"Omega", 937},
    {"Omicron", 927}, {"Oslash", 216},  {"Otilde", 213},  {"Ouml", 214},     {"Phi", 934},      {"Pi", 928},
    {"Prime", 8243},  {"Psi", 936},     {"Rho", 929},     {"Scaron", 352},   {"Sigma", 931},    {"THORN", 222},
    {"Tau", 932},     {"Theta", 920},   {"Uacute", 218},  {"Ucirc", 219},    {"Ugrave", 217},   {"Upsilon", 933},
    {"Uuml", 220},    {"Xi", 926},      {"Yacute", 221},  {"Yuml", 376},     {"Zeta", 918},     {"aacute", 225},
    {"acirc", 226},   {"acute", 180},   {"aelig", 230},   {"agrave", 224},   {"alefsym", 8501}, {"alpha", 945},
    {"and", 8743},    {"ang", 8736},    {"aring", 229},   {"asymp", 8776},   {"atilde", 227},   {"auml", 228},
    {"bdquo", 8222},  {"beta", 946},    {"brvbar", 166},  {"bull", 8226},    {"cap", 8745},     {"ccedil", 231},
    {"cedil", 184},   {"cent", 162},    {"chi", 967},     {"circ", 710},     {"clubs", 9827},   {"cong", 8773},
    {"copy", 169},    {"crarr", 8629},  {"cup", 8746},    {"curren", 164},   {"dArr", 8659},    {"dagger", 8224},
    {"darr", 8595},   {"deg", 176},     {"delta", 948},   {"diams", 9830},   {"divide", 247},   {"eacute", 233},
    {"ecirc", 234},   {"egrave", 232},  {"empty", 8709},  {"emsp", 8195},    {"ensp", 8194},    {"epsilon", 949},
    {"equiv", 8801},  {"eta", 951},     {"eth", 240},     {"euml", 235},     {"euro", 8364},    {"exist", 8707},
    {"fnof", 402},    {"forall", 8704}, {"frac12", 189},  {"frac14", 188},   {"frac34", 190},   {"frasl", 8260},
    {"gamma", 947},   {"ge", 8805},     {"hArr", 8660},   {"harr", 8596},    {"hearts", 9829},  {"hellip", 8230},
    {"iacute", 237},  {"icirc", 238},   {"iexcl", 161},   {"igrave", 236},   {"image", 8465},   {"infin", 8734},
    {"int", 8747},    {"iota", 953},    {"iquest", 191},  {"isin", 8712},    {"iuml", 239},     {"kappa", 954},
    {"lArr", 8656},   {"lambda", 955},  {"lang", 9001},   {"laquo", 171},    {"larr", 8592},    {"lceil", 8968},
    {"ldquo", 8220},  {"le", 8804},     {"lfloor", 8970}, {"lowast", 8727},  {"loz", 9674},     {"lrm", 8206},
    {"lsaquo", 8249}, {"lsquo", 8216},  {"macr", 175},    {"mdash", 8212},   {"micro", 181},    {"middot", 183},
    {"minus", 8722},  {"mu", 956},      {"nabla", 8711},  {"nbsp", 160},     {"ndash", 8211},   {"ne", 8800},
    {"ni", 8715},     {"not", 172},     {"notin", 8713},  {"nsub", 8836},    {"ntilde", 241},   {"nu", 957},
    {"oacute", 243},  {"ocirc", 244},   {"oelig", 339},   {"ograve", 242},   {"oline", 8254},   {"omega", 969},
    {"omicron", 959}, {"oplus", 8853},  {"or", 8744},     {"ordf", 170},     {"ordm", 186},     {"oslash", 248},
    {"otilde", 245},  {"otimes", 8855}, {"ouml", 246},    {"para", 182},     {"part", 8706},    {"permil", 8240},
    {"perp", 8869},   {"phi", 966},     {"pi", 960},      {"piv", 982},      {"plusmn", 177},   {"pound", 163},
    {"prime", 8242},  {"prod", 8719},   {"prop", 8733},   {"psi", 968},      {"rArr", 8658},    {"radic", 8730},
    {"rang", 9002},   {"raquo", 187},   {"rarr", 8594},   {"rceil", 8969},   {"rdquo", 8221},   {"real", 8476},
    {"reg", 174},     {"rfloor", 8971}, {"rho", 961},     {"rlm", 8207},     {"rsaquo", 8250},  {"rsquo", 8217},
    {"sbquo", 8218},  {"scaron", 353},  {"sdot", 8901},   {"sect", 167},     {"shy", 173},      {"sigma", 963},
    {"sigmaf", 962},  {"sim", 8764},    {"spades", 9824}, {"sub", 8834},     {"sube", 8838},    {"sum", 8721},
    {"sup", 8835},    {"sup1", 185},    {"sup2", 178},    {"sup3", 179},     {"supe", 8839},    {"szlig", 223},
    {"tau", 964},     {"there4", 8756}, {"theta", 952},   {"thetasym", 977}, {"thinsp", 8201},  {"thorn", 254},
    {"tilde", 732},   {"times", 215},   {"trade", 8482},  {"uArr", 8657},    {"uacute", 250},   {"uarr", 8593},
    {"ucirc", 251},   {"ugrave", 249},  {"uml", 168},     {"upsih", 978},    {"upsilon", 965},  {"uuml", 252},
    {"weierp", 8472}, {"xi", 958},      {"yacute", 253},  {"yen", 165},      {"yuml", 255},     {"zeta", 950},
    {"zwj", 8205},    {"zwnj", 8204}};

const QString kXlink = QString::fromLatin1(kXlinkNamespaceUri);

// The namespaces of prefixes that books use without declaring them.
QString UsualNamespace(const QString& prefix) {
  if (prefix == QLatin1String("l") || prefix == QLatin1String("xlink")) return kXlink;
  return QString();
}

bool HasUtf16Mark(const QByteArray& b) { return b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF"); }
// UTF-16 without a mark starts with "<" as two bytes, one of them NUL (as the parser
// itself recognises it); other characters first are no case for guessing.
bool IsUnmarkedUtf16(const QByteArray& b, bool& littleEndian) {
  // Four bytes "<" NUL NUL NUL or NUL NUL NUL "<" are UTF-32, not taken.
  if (b.size() < 4 || (b[0] == '\0' && b[1] == '\0') || (b[1] == '\0' && b[2] == '\0')) return false;
  littleEndian = b[0] == '<' && b[1] == '\0' && b[3] == '\0';
  return littleEndian || (b[0] == '\0' && b[1] == '<' && b[2] == '\0');
}
bool IsUtf16(const QByteArray& b) {
  bool le = false;
  return HasUtf16Mark(b) || IsUnmarkedUtf16(b, le);
}

// Counts well-formed UTF-8 sequences of two bytes or more, and bytes that cannot be
// UTF-8; with stopAtStray it stops at the first of those. A sequence cut by the end
// counts as strays unless cutAtEnd says the bytes go on. Returns where it stopped.
qsizetype CountUtf8(QByteArrayView b, qsizetype& sequences, qsizetype& strays, bool stopAtStray = false,
                    bool cutAtEnd = false) {
  sequences = strays = 0;
  const qsizetype n = b.size();
  qsizetype i = 0;
  while (i < n) {
    const uchar c = uchar(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const int len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) ok = (uchar(b[i + k]) & 0xC0) == 0x80;
    if (!ok && cutAtEnd && len > 0 && i + len > n) {
      bool lead = true;  // the bytes there are the start of a sequence
      for (qsizetype k = i + 1; k < n; ++k) lead = lead && (uchar(b[k]) & 0xC0) == 0x80;
      if (lead) return i;
    }
    if (ok) {
      ++sequences;
      i += len;
    } else {
      ++strays;
      if (stopAtStray) return i;
      ++i;
    }
  }
  return i;
}

// The XML declaration at the start of a text, and the encoding attribute in it.
const QRegularExpression& DeclarationPattern() {
  static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml\\s[^>]*?\\?>"));
  return declaration;
}
const QRegularExpression& EncodingPattern() {
  static const QRegularExpression encodingAttr(QStringLiteral("\\bencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
  return encodingAttr;
}

QString Normalized(QString encoding) { return encoding.toLower().remove(u'-').remove(u'_'); }

}  // namespace

bool TUtf8Probe::Feed(QByteArrayView part) {
  if (broken_) return false;
  QByteArray data = tail_ + part.toByteArray();
  QByteArrayView rest(data);
  if (first_ && rest.size() < 3 && QByteArrayView("\xEF\xBB\xBF").startsWith(rest)) {
    tail_ = data;  // perhaps the start of a byte-order mark
    return true;
  }
  if (first_ && rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
  first_ = false;
  qsizetype sequences = 0, strays = 0;
  const qsizetype end = CountUtf8(rest, sequences, strays, true, true);
  broken_ = strays > 0;
  beyondAscii_ = beyondAscii_ || sequences > 0;
  tail_ = rest.sliced(end).toByteArray();
  return !broken_;
}

bool TUtf8Probe::IsUtf8Text() const { return !broken_ && tail_.isEmpty() && !first_ && beyondAscii_; }

bool TXmlRepair::IsSingleByteEncoding(const QString& name) {
  // Named exactly: "cp936" or "windows-31j" are Chinese and Japanese, not single-byte.
  static const QRegularExpression singleByte(QStringLiteral(
      "^(windows125\\d|cp125\\d|cp8\\d\\d|cp4\\d\\d|ibm8\\d\\d|koi8[a-z]*|iso8859\\d+|latin\\d+|l\\d|usascii|ascii|"
      "maccyrillic|xmaccyrillic|macintosh)$"));
  return singleByte.match(Normalized(name)).hasMatch();
}

char32_t TXmlRepair::HtmlEntity(const QByteArray& name) {
  const auto* end = std::end(kHtmlEntities);
  const auto* it = std::lower_bound(std::begin(kHtmlEntities), end, name,
                                    [](const TEntity& e, const QByteArray& n) { return QByteArrayView(e.Name) < n; });
  return it != end && QByteArrayView(it->Name) == name ? it->Code : 0;
}

QList<TXmlRepair::TKind> TXmlRepair::ForComplaint(const TXmlErrorInfo& complaint) {
  const QString& m = complaint.Message;
  // "Input is not proper UTF-8, indicate encoding !", "Document labelled UTF-16 but has
  // UTF-8 content", "Unsupported encoding …", "input conversion failed due to input
  // error" (a byte the declared encoding lacks): libxml2 gives these several codes.
  if (m.contains(QLatin1String("encoding"), Qt::CaseInsensitive) || m.contains(QLatin1String("UTF-8 content")) ||
      m.contains(QLatin1String("conversion failed")))
    return {TKind::Encoding};
  switch (complaint.Code) {
    case XML_NS_ERR_UNDEFINED_NAMESPACE: return {TKind::Prefix};
    // A NUL may be half of a UTF-16 character: the encoding is looked at first.
    case XML_ERR_INVALID_CHAR: return {TKind::Encoding, TKind::ControlChars};
    // "Start tag expected": UTF-16 bytes read in the single-byte encoding declared.
    case XML_ERR_DOCUMENT_EMPTY: return {TKind::Encoding};
    case XML_ERR_INVALID_ENCODING:
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING: return {TKind::Encoding};
    case XML_ERR_ENTITYREF_SEMICOL_MISSING: return {TKind::Ampersand};
    case XML_ERR_NAME_REQUIRED:
      if (m.contains(QLatin1String("EntityRef"))) return {TKind::Ampersand};
      if (m.contains(QLatin1String("StartTag"))) return {TKind::LessThan};
      return {TKind::Ampersand, TKind::LessThan};
    case XML_ERR_LT_IN_ATTRIBUTE:
    case XML_ERR_PI_NOT_STARTED:
    // A "<" typed before a word reads as a tag: unmatched, unfinished or with
    // "attributes" that are words.
    case XML_ERR_TAG_NAME_MISMATCH:
    case XML_ERR_GT_REQUIRED:
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_ATTRIBUTE_NOT_STARTED: return {TKind::LessThan};
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY: return {TKind::HtmlEntity};
    case 0:
      // The program's own refusal of a reference to an entity the document type lacks.
      if (m.contains(QStringLiteral("необъявленную сущность"))) return {TKind::HtmlEntity};
      return {};
    default: return {};
  }
}

QString TXmlRepair::KindName(TKind kind) {
  switch (kind) {
    case TKind::Encoding: return QStringLiteral("кодировка по тексту");
    case TKind::ControlChars: return QStringLiteral("удаление управляющих символов");
    case TKind::Prefix: return QStringLiteral("объявление префикса");
    case TKind::Ampersand: return QStringLiteral("замена & на &amp;");
    case TKind::LessThan: return QStringLiteral("замена < на &lt;");
    case TKind::HtmlEntity: return QStringLiteral("замена сущностей HTML");
  }
  return QString();
}

QString TXmlRepair::Apply(TKind kind, const QString& complaint) {
  switch (kind) {
    case TKind::Encoding: return RepairEncoding();
    case TKind::ControlChars: return RemoveControlChars();
    case TKind::Prefix: return DeclarePrefixes(complaint);
    case TKind::Ampersand: return ReplaceRawChars(true, false);
    case TKind::LessThan: return ReplaceRawChars(false, true);
    case TKind::HtmlEntity: return ReplaceHtmlEntities();
  }
  return QString();
}

QString TXmlRepair::RepairEncoding() {
  if (IsUtf16(bytes_)) return RepairUtf16();
  const QRegularExpression& declaration = DeclarationPattern();
  const QRegularExpression& encodingAttr = EncodingPattern();
  const bool bom = bytes_.startsWith("\xEF\xBB\xBF");
  const qsizetype start = bom ? 3 : 0;
  // The declaration is ASCII: read as Latin-1 its offsets are byte offsets.
  const QString head = QString::fromLatin1(bytes_.mid(start, 512));
  const QRegularExpressionMatch decl = declaration.match(head);
  QRegularExpressionMatch enc;
  if (decl.hasMatch()) enc = encodingAttr.match(decl.captured(0));
  const QString declared = enc.hasMatch() ? enc.captured(2) : QString();

  qsizetype sequences = 0, strays = 0;
  CountUtf8(bytes_.sliced(start), sequences, strays);  // the mark itself says nothing
  QString actual;
  if (strays == 0) actual = QStringLiteral("UTF-8");
  // Bytes that are mostly no UTF-8 are a single-byte Cyrillic text, as books of the
  // Russian shelves are; a UTF-8 text with a few broken bytes is no case for guessing.
  else if (sequences * 10 < strays) actual = QStringLiteral("windows-1251");
  else return QString();
  const bool utf8 = actual == QLatin1String("UTF-8");
  // A byte-order mark of UTF-8 before bytes that are not UTF-8 goes.
  const bool dropBom = bom && !utf8;
  const bool sameName = declared.isEmpty() ? utf8 : Normalized(declared) == Normalized(actual);
  if (sameName && !dropBom) return QString();
  if (sameName) {
    bytes_.remove(0, 3);
    return QStringLiteral("удалена метка порядка байтов UTF-8 перед текстом в %1").arg(actual);
  }

  QByteArray fixed;
  if (bom && !dropBom) fixed = "\xEF\xBB\xBF";
  if (enc.hasMatch()) {
    const qsizetype at = start + decl.capturedStart(0) + enc.capturedStart(2);
    fixed += bytes_.mid(start, at - start) + actual.toLatin1() + bytes_.mid(at + enc.capturedLength(2));
  } else if (decl.hasMatch()) {
    // The encoding goes after the version and before a standalone declaration.
    static const QRegularExpression standalone(QStringLiteral("\\s+standalone\\b"));
    const QRegularExpressionMatch sa = standalone.match(decl.captured(0));
    const qsizetype at =
        start + (sa.hasMatch() ? decl.capturedStart(0) + sa.capturedStart(0) : decl.capturedEnd(0) - 2);  // before "?>"
    QByteArray before = bytes_.mid(start, at - start);
    while (before.endsWith(' ')) before.chop(1);
    fixed += before + " encoding=\"" + actual.toLatin1() + "\"" + bytes_.mid(at);
  } else {
    fixed += "<?xml version=\"1.0\" encoding=\"" + actual.toLatin1() + "\"?>\n" + bytes_.mid(start);
  }
  bytes_ = std::move(fixed);
  return declared.isEmpty() ? QStringLiteral("объявлена кодировка %1").arg(actual)
                            : QStringLiteral("объявлена кодировка %1 вместо %2").arg(actual, declared);
}

QString TXmlRepair::RepairUtf16() {
  bool littleEndian = bytes_.startsWith("\xFF\xFE");
  const bool marked = HasUtf16Mark(bytes_);
  if (!marked) IsUnmarkedUtf16(bytes_, littleEndian);
  const QByteArray body = marked ? bytes_.sliced(2) : bytes_;
  if (body.size() % 2 != 0) return QString();  // cut short: no case for guessing
  const auto form = littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
  QStringDecoder decode(form, QStringConverter::Flag::Stateless);
  QString text = decode(body);
  if (decode.hasError()) return QString();
  QStringList said;
  // The parser reads the declaration's encoding once past the mark: it has to name UTF-16.
  if (const QRegularExpressionMatch decl = DeclarationPattern().match(text.left(512)); decl.hasMatch()) {
    const QString declaration = decl.captured(0);
    if (const QRegularExpressionMatch enc = EncodingPattern().match(declaration);
        enc.hasMatch() && !Normalized(enc.captured(2)).startsWith(QLatin1String("utf16"))) {
      text.replace(decl.capturedStart(0) + enc.capturedStart(2), enc.capturedLength(2), QStringLiteral("UTF-16"));
      said << QStringLiteral("объявлена кодировка UTF-16 вместо %1").arg(enc.captured(2));
    }
  }
  if (!marked) said << QStringLiteral("добавлена метка порядка байтов UTF-16");
  if (said.isEmpty()) return QString();
  QByteArray fixed = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
  fixed += QStringEncoder(form, QStringConverter::Flag::Stateless).encode(text);
  bytes_ = std::move(fixed);
  return said.join(QStringLiteral(", "));
}

QString TXmlRepair::RemoveControlChars() {
  if (IsUtf16(bytes_)) return QString();
  const auto forbidden = [](char c) {
    const uchar u = uchar(c);
    return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
  };
  const qsizetype before = bytes_.size();
  bytes_.removeIf(forbidden);
  int removed = int(before - bytes_.size());
  // Character references to them ("&#1;", "&#x1F;") are as forbidden.
  if (bytes_.contains("&#")) {
    int references = 0;
    QByteArray fixed = Walk(bytes_, [&](QByteArray& out, QByteArrayView data, bool) {
      for (qsizetype k = 0; k < data.size(); ++k) {
        const qsizetype len = data[k] == '&' ? ReferenceLength(data, k) : 0;
        if (len > 3 && data[k + 1] == '#') {
          const bool hex = data[k + 2] == 'x';
          const QByteArrayView digits = data.sliced(k + (hex ? 3 : 2), len - (hex ? 4 : 3));
          bool ok = false;
          const uint code = QByteArray(digits.data(), digits.size()).toUInt(&ok, hex ? 16 : 10);
          if (ok && code < 0x20 && forbidden(char(code))) {
            ++references;
            k += len - 1;
            continue;
          }
        }
        out += data[k];
      }
    });
    if (references > 0) {
      bytes_ = std::move(fixed);
      removed += references;
    }
  }
  if (removed == 0) return QString();
  return QStringLiteral("удалены управляющие символы") + Times(removed);
}

QString TXmlRepair::DeclarePrefixes(const QString& complaint) {
  static const QRegularExpression named(QStringLiteral("prefix (\\S+) for"));
  QStringList prefixes;
  if (const QRegularExpressionMatch m = named.match(complaint);
      m.hasMatch() && !UsualNamespace(m.captured(1)).isEmpty())
    prefixes << m.captured(1);
  // Other usual prefixes used and declared nowhere go with it.
  const QString text = QString::fromLatin1(bytes_);
  for (const QString& p : {QStringLiteral("l"), QStringLiteral("xlink")}) {
    if (prefixes.contains(p)) continue;
    const QRegularExpression used(QStringLiteral("[\\s<]") + p + QStringLiteral(":[A-Za-z_]"));
    const QRegularExpression declared(QStringLiteral("xmlns:") + p + QStringLiteral("\\s*="));
    if (used.match(text).hasMatch() && !declared.match(text).hasMatch()) prefixes << p;
  }
  if (prefixes.isEmpty()) return QString();
  QStringList done;
  bool root = true;
  QByteArray fixed = Walk(
      bytes_, [](QByteArray& out, QByteArrayView data, bool) { out.append(data); }, {},
      [&](QByteArray& out, QByteArrayView restOfTag) {
        if (!root) return;
        root = false;
        for (const QString& p : prefixes) {
          const QByteArray attr = "xmlns:" + p.toLatin1();
          if (restOfTag.contains(attr + '=') || restOfTag.contains(attr + ' ')) continue;
          out += ' ' + attr + "=\"" + UsualNamespace(p).toLatin1() + '"';
          done << p;
        }
      });
  if (done.isEmpty()) return QString();
  bytes_ = std::move(fixed);
  return (done.size() == 1 ? QStringLiteral("объявлен префикс ") : QStringLiteral("объявлены префиксы ")) +
         done.join(QStringLiteral(", "));
}

QString TXmlRepair::ReplaceRawChars(bool amp, bool lt) {
  int amps = 0, lts = 0;
  const TTextTag textTag = [lt](QByteArrayView rest) { return lt && IsTextTag(rest); };
  QByteArray fixed = Walk(
      bytes_,
      [&](QByteArray& out, QByteArrayView data, bool inAttribute) {
        for (qsizetype k = 0; k < data.size(); ++k) {
          const char c = data[k];
          if (c == '&' && amp && ReferenceLength(data, k) == 0) {
            out += "&amp;";
            ++amps;
          } else if (c == '<' && lt && inAttribute) {
            out += "&lt;";
            ++lts;
          } else {
            out += c;
          }
        }
      },
      [&](QByteArray& out) {
        if (!lt) return false;
        out += "&lt;";
        ++lts;
        return true;
      },
      {}, textTag);
  if (amps == 0 && lts == 0) return QString();
  bytes_ = std::move(fixed);
  return amp ? QStringLiteral("& заменён на &amp;") + Times(amps) : QStringLiteral("< заменён на &lt;") + Times(lts);
}

QString TXmlRepair::ReplaceHtmlEntities() {
  // Entities the document declares itself are its own.
  static const QRegularExpression declaredEntity(QStringLiteral("<!ENTITY\\s+([A-Za-z_:][A-Za-z0-9_:.-]*)"));
  QSet<QByteArray> declared;
  for (auto it = declaredEntity.globalMatch(QString::fromLatin1(bytes_)); it.hasNext();)
    declared.insert(it.next().captured(1).toLatin1());
  int count = 0;
  QStringList names;
  QByteArray fixed = Walk(bytes_, [&](QByteArray& out, QByteArrayView data, bool) {
    for (qsizetype k = 0; k < data.size(); ++k) {
      const qsizetype len = data[k] == '&' ? ReferenceLength(data, k) : 0;
      if (len > 2 && data[k + 1] != '#') {
        const QByteArray name = data.sliced(k + 1, len - 2).toByteArray();
        if (const char32_t code = HtmlEntity(name); code && !declared.contains(name)) {
          out += "&#" + QByteArray::number(uint(code)) + ';';
          const QString shown = QLatin1Char('&') + QString::fromLatin1(name) + QLatin1Char(';');
          if (!names.contains(shown)) names << shown;
          ++count;
          k += len - 1;
          continue;
        }
      }
      out += data[k];
    }
  });
  if (count == 0) return QString();
  bytes_ = std::move(fixed);
  return QStringLiteral("сущности HTML %1 заменены символами").arg(names.join(u' ')) + Times(count);
}

}  // namespace shelvix
