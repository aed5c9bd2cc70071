#include "search/ContentSearch.h"

#include "xml/XmlDocument.h"

#include <libxml/tree.h>

#include <cstring>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace shelvix {

struct TCompiledPattern {
  pcre2_code* Code = nullptr;
  ~TCompiledPattern() { pcre2_code_free(Code); }
};

struct TContentSearch::TMatchResources {
  pcre2_match_context* Context = nullptr;
  // One match block, big enough for any of the patterns (only the whole match is used).
  pcre2_match_data* Data = nullptr;
  ~TMatchResources() {
    pcre2_match_data_free(Data);
    pcre2_match_context_free(Context);
  }
};

namespace {

QString PcreErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return QStringLiteral("ошибка %1").arg(code);
  return QString::fromUtf8(reinterpret_cast<const char*>(buffer), length);
}

// Compiles in UTF mode with Unicode properties; on failure the message and the position
// (in characters of the pattern). An element's text is a list of lines (AppendXmlText), so
// "^" and "$" match at the start and end of every line, and a line ends at CR LF, CR or
// LF alike: "$" matches before the CR LF behind a piece.
pcre2_code* Compile(const QString& pattern, QString* error) {
  const QByteArray utf8 = pattern.toUtf8();
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), utf8.size(),
                                       PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE, &code, &offset, context);
  pcre2_compile_context_free(context);
  if (!compiled && error) {
    const qsizetype at = QString::fromUtf8(utf8.constData(), qMin<qsizetype>(qsizetype(offset), utf8.size())).size();
    *error = PcreErrorText(code) + QStringLiteral(" (позиция ") + QString::number(at + 1) + QLatin1Char(')');
  }
  return compiled;
}

// The name of an element or attribute with its prefix, as the document writes it.
bool HasQualifiedName(const xmlChar* name, const xmlNs* ns, const QByteArray& wanted) {
  const char* local = reinterpret_cast<const char*>(name);
  if (ns && ns->prefix) {
    const char* prefix = reinterpret_cast<const char*>(ns->prefix);
    const qsizetype plen = qstrlen(prefix);
    return wanted.size() > plen && wanted[plen] == ':' && wanted.startsWith(QByteArrayView(prefix, plen)) &&
           QByteArrayView(wanted).sliced(plen + 1) == QByteArrayView(local);
  }
  return QByteArrayView(wanted) == QByteArrayView(local);
}

// Whether a text piece holds something besides white space (the XML blanks and the
// Unicode ones): the indentation between child elements is no part of a text.
bool HasVisibleText(const xmlChar* content) {
  if (!content) return false;
  for (const xmlChar* p = content; *p;) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (!QChar::isSpace(char32_t(c))) return true;
      ++p;
      continue;
    }
    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
      if ((p[k] & 0xC0) != 0x80) return true;  // not UTF-8: not white space either
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (len == 1 || !QChar::isSpace(cp)) return true;
    p += len;
  }
  return false;
}

// The text of a subtree: its text pieces in document order, each one a line followed by
// CR LF; pieces of white space alone are left out.
void AppendXmlText(const xmlNode* node, QByteArray& out) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (!HasVisibleText(child->content)) continue;
      out.append(reinterpret_cast<const char*>(child->content));
      out.append("\r\n", 2);
    } else if (child->type == XML_ELEMENT_NODE) {
      AppendXmlText(child, out);
    }
  }
}

QByteArray AttributeValue(const xmlAttr* attr) {
  QByteArray value;
  for (const xmlNode* piece = attr->children; piece; piece = piece->next)
    if (piece->content) value.append(reinterpret_cast<const char*>(piece->content));
  return value;
}

// Lower-cases a UTF-8 text by the Unicode rules, character by character (the simple case
// mapping). A lower-case form of the same length is written in place, which holds for
// nearly every letter; from the first one that differs in length the text is rebuilt.
void LowerCase(QByteArray& text) {
  char* p = text.data();
  const qsizetype n = text.size();
  QByteArray out;
  bool copying = false;
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c < 0x80) {
      const char lower = (c >= 'A' && c <= 'Z') ? char(c + 0x20) : char(c);
      if (copying) out.append(lower);
      else p[i] = lower;
      ++i;
      continue;
    }
    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool valid = len > 1 && i + len <= n;
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; valid && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(p[i + k]);
      valid = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    const char32_t lower = valid ? QChar::toLower(cp) : cp;
    if (!valid || lower == cp) {
      const qsizetype take = valid ? len : 1;
      if (copying) out.append(p + i, take);
      i += take;
      continue;
    }
    char buf[4];
    int blen;
    if (lower < 0x80) {
      buf[0] = char(lower);
      blen = 1;
    } else if (lower < 0x800) {
      buf[0] = char(0xC0 | (lower >> 6));
      buf[1] = char(0x80 | (lower & 0x3F));
      blen = 2;
    } else if (lower < 0x10000) {
      buf[0] = char(0xE0 | (lower >> 12));
      buf[1] = char(0x80 | ((lower >> 6) & 0x3F));
      buf[2] = char(0x80 | (lower & 0x3F));
      blen = 3;
    } else {
      buf[0] = char(0xF0 | (lower >> 18));
      buf[1] = char(0x80 | ((lower >> 12) & 0x3F));
      buf[2] = char(0x80 | ((lower >> 6) & 0x3F));
      buf[3] = char(0x80 | (lower & 0x3F));
      blen = 4;
    }
    if (!copying && blen == len) {
      std::memcpy(p + i, buf, len);
    } else {
      if (!copying) {
        out.reserve(n + 16);
        out.append(p, i);
        copying = true;
      }
      out.append(buf, blen);
    }
    i += len;
  }
  if (copying) text = std::move(out);
}

}  // namespace

TContentSearch::TContentSearch(const QStringList& expressions, bool lowerCase, bool orMode)
    : LowerCase_(lowerCase), OrMode_(orMode), Res_(std::make_unique<TMatchResources>()) {
  Res_->Context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(Res_->Context, kMatchLimit);
  pcre2_set_depth_limit(Res_->Context, kDepthLimit);
  Res_->Data = pcre2_match_data_create(1, nullptr);

  for (const QString& expression : expressions) {
    const qsizetype eq = expression.indexOf(QLatin1Char('='));
    if (eq < 0) {
      Skipped_ << expression;
      continue;
    }
    TSearchCondition c;
    c.Expression = expression;
    QString tag = expression.left(eq);
    c.Pattern = expression.mid(eq + 1);
    if (tag.startsWith(QLatin1Char('!'))) {
      c.Negated = true;
      tag.remove(0, 1);
    }
    if (!tag.isEmpty())
      for (const QString& part : tag.split(QLatin1Char('\\'))) c.TagPath << part.toUtf8();
    if (!c.Pattern.isEmpty()) {
      QString error;
      pcre2_code* code = Compile(c.Pattern, &error);
      if (!code) {
        Errors_ << QStringLiteral("Ошибка в регулярном выражении ") + expression + QStringLiteral(" : ") + error;
        continue;
      }
      c.Code = std::make_shared<TCompiledPattern>();
      c.Code->Code = code;
    }
    Conditions_.push_back(std::move(c));
  }
}

TContentSearch::~TContentSearch() = default;

bool TContentSearch::IsStoredCondition(const QString& tag, const QString& pattern) {
  const QString t = tag.trimmed();
  const bool blankPattern = pattern.trimmed().isEmpty();
  if (t.isEmpty() && blankPattern) return false;
  if (t == QLatin1String("!") && blankPattern) return false;
  return true;
}

QString TContentSearch::CheckPattern(const QString& pattern) {
  if (pattern.isEmpty()) return QString();
  QString error;
  pcre2_code* code = Compile(pattern, &error);
  pcre2_code_free(code);
  return code ? QString() : error;
}

// The answer of the matcher: a match, none (also for a text that is not valid UTF-8), or
// the engine gave up. Giving up is every other error: the match, depth and heap limits,
// a recursion that comes back to the same place ("(?R)?a"), no memory.
TContentSearch::TMatch TContentSearch::Verdict(int rc) {
  if (rc >= 0) return TMatch::Yes;
  if (rc == PCRE2_ERROR_NOMATCH || (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21)) return TMatch::No;
  return TMatch::Limit;
}

TContentSearch::TMatch TContentSearch::MatchText(QByteArray text, const TSearchCondition& c) const {
  if (!c.Code) return TMatch::Yes;
  if (LowerCase_) LowerCase(text);
  return Verdict(pcre2_match(c.Code->Code, reinterpret_cast<PCRE2_SPTR>(text.constData()), text.size(), 0, 0,
                             Res_->Data, Res_->Context));
}

// MatchInNode: path[depth] is the name looked for among the children (and, at the last
// level, the attributes) of node.
TContentSearch::TMatch TContentSearch::MatchInNode(_xmlNode* node, const QList<QByteArray>& path, qsizetype depth,
                                                   const TSearchCondition& c) const {
  const QByteArray& name = path[depth];
  if (depth + 1 < path.size()) {
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE || !HasQualifiedName(child->name, child->ns, name)) continue;
      // A pattern that reached its limit gives up on the whole book.
      const TMatch m = MatchInNode(child, path, depth + 1, c);
      if (m != TMatch::No) return m;
    }
    return TMatch::No;
  }
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !HasQualifiedName(child->name, child->ns, name)) continue;
    if (!c.Code) return TMatch::Yes;
    QByteArray text;
    AppendXmlText(child, text);
    const TMatch m = MatchText(std::move(text), c);
    if (m != TMatch::No) return m;
  }
  for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
    if (!HasQualifiedName(attr->name, attr->ns, name)) continue;
    if (!c.Code) return TMatch::Yes;
    const TMatch m = MatchText(AttributeValue(attr), c);
    if (m != TMatch::No) return m;
  }
  return TMatch::No;
}

TSearchOutcome TContentSearch::FindInCurrentXml(const TXmlDocument& doc, QString* limitPattern) const {
  const TXmlNode rootHandle = doc.DocumentElement();
  xmlNode* root = rootHandle.Raw();
  if (!root) return TSearchOutcome::NotFound;
  QByteArray wholeText;
  bool wholeTextMade = false;
  bool result = false;
  for (const TSearchCondition& c : Conditions_) {
    TMatch m;
    if (c.TagPath.isEmpty()) {
      if (!wholeTextMade) {
        AppendXmlText(root, wholeText);
        if (LowerCase_) LowerCase(wholeText);
        wholeTextMade = true;
      }
      // Lower-cased once above; the matcher must not do it again.
      if (!c.Code) {
        m = TMatch::Yes;
      } else {
        m = Verdict(pcre2_match(c.Code->Code, reinterpret_cast<PCRE2_SPTR>(wholeText.constData()), wholeText.size(), 0,
                                0, Res_->Data, Res_->Context));
      }
    } else {
      m = MatchInNode(root, c.TagPath, 0, c);
    }
    // A pattern that gave up leaves the book's answer unknown: it is not found, and the
    // caller says why.
    if (m == TMatch::Limit) {
      if (limitPattern) *limitPattern = c.Pattern;
      return TSearchOutcome::LimitReached;
    }
    bool match = m == TMatch::Yes;
    if (c.Negated) match = !match;
    if (OrMode_ && match) return TSearchOutcome::Found;
    if (!OrMode_ && !match) return TSearchOutcome::NotFound;
    result = match;
  }
  return result ? TSearchOutcome::Found : TSearchOutcome::NotFound;
}

}  // namespace shelvix
