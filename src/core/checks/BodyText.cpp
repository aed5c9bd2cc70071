// Text of a book for language detection, for the content search and for a glance at
// the book in the editor.

#include "checks/BodyText.h"

#include "base/Settings.h"

#include "text/CharClasses.h"
#include "xml/XmlDocument.h"

#include <algorithm>

namespace shelvix {

namespace {

constexpr int kSkippedLead = 4096;  // title pages and annotations at the start

bool IsTextNode(const TXmlNode& node) {
  return node.NodeType() == TXmlNodeType::Text || node.NodeType() == TXmlNodeType::CData;
}

// Appends a value as detection wants it: CR before LF dropped, runs of punctuation and
// white space written as one blank (none at the very start), digits left out. Written
// straight into the string's buffer: the value never gives more units than it has.
void AppendCleaned(QString& out, QStringView value) {
  const TCharClassTable& classes = CharClassTable();
  const qsizetype start = out.size();
  out.resize(start + value.size());
  char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
  char16_t* to = begin + start;
  const char16_t* from = value.utf16();
  const char16_t* const end = from + value.size();
  bool inGap = false;
  for (; from != end; ++from) {
    const char16_t c = *from;
    if (c == u'\r' && from + 1 != end && from[1] == u'\n') continue;
    const quint8 charClass = classes[c];
    if (charClass & (ccPunctuation | ccSpace)) {
      inGap = true;
      continue;
    }
    if (charClass & ccDigit) continue;
    if (inGap && to != begin) *to++ = u' ';
    inGap = false;
    *to++ = c;
  }
  if (inGap && to != begin && to[-1] != u' ') *to++ = u' ';
  out.truncate(to - begin);
}

// QString::trimmed without a copy.
void TrimInPlace(QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  qsizetype begin = 0;
  while (begin < end && text.at(begin).isSpace()) ++begin;
  if (begin > 0) text.remove(0, begin);
}

class TBodyTextCollector {
 public:
  explicit TBodyTextCollector(qsizetype limit) : limit_(limit) { text_.reserve(limit); }
  bool Full() const { return text_.size() >= limit_; }
  QString& Text() { return text_; }

  void Collect(const TXmlNode& node) {
    if (Full()) return;
    if (node.NodeType() == TXmlNodeType::Element && node.LocalName() == QLatin1String("code")) return;
    // A text element's value is the value of its one text child.
    if (IsTextNode(node) || node.IsTextElement()) {
      AppendCleaned(text_, node.NodeValue().value_or(QString()));
      return;
    }
    if (node.NodeType() != TXmlNodeType::Element) return;
    for (TXmlNode child = node.FirstChild(); child && !Full(); child = child.NextSibling()) {
      TrimInPlace(text_);
      text_ += QLatin1Char(' ');
      Collect(child);
    }
  }

 private:
  qsizetype limit_;
  QString text_;
};

}  // namespace

QString GetBodyText(const TXmlDocument& document, int N) {
  const TXmlNode root = document.DocumentElement();
  if (!root) return QString();
  QString all;
  TXmlNode body = root.ChildNodes().FindNode(QStringLiteral("body"));
  for (; body && all.size() < N; body = body.NextSibling()) {
    if (body.NodeType() != TXmlNodeType::Element) continue;
    if (body.LocalName() != QLatin1String("body")) break;
    TBodyTextCollector collector(N + kSkippedLead);
    collector.Collect(body);
    all += collector.Text();
  }
  return all.size() > N ? all.right(N) : all;
}

QString GetXmlText(const TXmlNode& node) {
  if (!node) return QString();
  if (IsTextNode(node)) return node.NodeValue().value_or(QString()) + QStringLiteral("\r\n");
  if (node.IsTextElement()) return node.Text() + QStringLiteral("\r\n");
  QString text;
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) text += GetXmlText(child);
  return text;
}

namespace {

bool IsElement(const TXmlNode& node, QLatin1StringView name) {
  return node.NodeType() == TXmlNodeType::Element && node.LocalName() == name;
}

// The first element child of a name.
TXmlNode ChildNamed(const TXmlNode& parent, QLatin1StringView name) {
  for (TXmlNode child = parent ? parent.FirstChild() : TXmlNode(); child; child = child.NextSibling())
    if (IsElement(child, name)) return child;
  return {};
}

// The text below a node, until out holds limit characters (a paragraph of a huge book
// may be megabytes long).
void AppendAllText(const TXmlNode& node, QString& out, qsizetype limit) {
  if (out.size() >= limit) return;
  if (IsTextNode(node)) {
    out += QStringView(node.NodeValue().value_or(QString())).left(limit - out.size());
    return;
  }
  for (TXmlNode child = node.FirstChild(); child && out.size() < limit; child = child.NextSibling()) {
    out += QLatin1Char(' ');
    AppendAllText(child, out, limit);
  }
}

// Paragraphs of a subtree in reading order, until the list holds limit characters.
class TParagraphCollector {
 public:
  explicit TParagraphCollector(int limit) : limit_(limit) {}
  bool Full() const { return size_ >= limit_; }
  QStringList& Paragraphs() { return paragraphs_; }

  void Collect(const TXmlNode& node) {
    if (!node || Full() || node.NodeType() != TXmlNodeType::Element) return;
    static const QLatin1StringView kParagraphs[] = {QLatin1StringView("p"), QLatin1StringView("v"),
                                                    QLatin1StringView("subtitle"), QLatin1StringView("text-author")};
    for (const QLatin1StringView name : kParagraphs) {
      if (node.LocalName() != name) continue;
      QString text;
      AppendAllText(node, text, 2 * qsizetype(limit_ - size_) + 64);  // room for the white space collapsed
      text = text.simplified();
      if (text.isEmpty()) return;
      if (size_ + text.size() > limit_) text = text.left(std::max(limit_ - size_, 1)) + QStringLiteral("…");
      size_ += int(text.size());
      paragraphs_ << text;
      return;
    }
    for (TXmlNode child = node.FirstChild(); child && !Full(); child = child.NextSibling()) Collect(child);
  }

 private:
  int limit_;
  int size_ = 0;
  QStringList paragraphs_;
};

}  // namespace

TBookOpening GetBookOpening(const TXmlDocument& document, int maxChars) {
  TBookOpening opening;
  const TXmlNode root = document.DocumentElement();
  if (!root) return opening;
  TParagraphCollector annotation(maxChars);
  annotation.Collect(ChildNamed(ChildNamed(ChildNamed(root, QLatin1StringView("description")),
                                           QLatin1StringView("title-info")),
                                QLatin1StringView("annotation")));
  opening.Annotation = std::move(annotation.Paragraphs());
  TParagraphCollector body(maxChars);
  body.Collect(ChildNamed(root, QLatin1StringView("body")));
  opening.Paragraphs = std::move(body.Paragraphs());
  return opening;
}

int LanguageTextSize(const TMySettings& settings) {
  return (settings.LangDetectStrSize > 0 ? settings.LangDetectStrSize : 2) * 1024;
}

}  // namespace shelvix
