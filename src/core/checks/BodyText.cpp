// Text of a book for language detection and for the content search.

#include "checks/BodyText.h"

#include "base/Settings.h"

#include "text/CharClasses.h"
#include "xml/XmlDocument.h"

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

int LanguageTextSize(const TMySettings& settings) {
  return (settings.LangDetectStrSize > 0 ? settings.LangDetectStrSize : 2) * 1024;
}

}  // namespace shelvix
