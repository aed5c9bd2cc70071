// Text of a book for language detection and for the content search.

#include "app/BookAnalizer.h"
#include "text/CharClasses.h"

namespace shelvix {

namespace {

constexpr int kSkippedLead = 4096;  // title pages and annotations at the start

bool IsTextNode(const TXmlNode& node) {
  return node.NodeType() == TXmlNodeType::Text || node.NodeType() == TXmlNodeType::CData;
}

// A value as detection wants it: CR before LF dropped, runs of punctuation and white
// space written as one blank (none at the very start), digits left out.
void AppendCleaned(QString& out, const QString& value) {
  bool inGap = false;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char('\r') && i + 1 < value.size() && value[i + 1] == QLatin1Char('\n')) continue;
    if (IsPunctuationChar(c) || IsSpaceChar(c)) {
      inGap = true;
      continue;
    }
    if (IsDigitChar(c)) continue;
    if (inGap && !out.isEmpty()) out += QLatin1Char(' ');
    inGap = false;
    out += c;
  }
  if (inGap && !out.isEmpty() && !out.endsWith(QLatin1Char(' '))) out += QLatin1Char(' ');
}

class TBodyTextCollector {
 public:
  explicit TBodyTextCollector(qsizetype limit) : limit_(limit) {}
  bool Full() const { return text_.size() >= limit_; }
  QString& Text() { return text_; }

  void Collect(const TXmlNode& node) {
    if (Full()) return;
    if (node.NodeType() == TXmlNodeType::Element && node.LocalName() == QLatin1String("code")) return;
    if (IsTextNode(node) || node.IsTextElement()) {
      AppendCleaned(text_, IsTextNode(node) ? node.NodeValue().value_or(QString()) : node.Text());
      return;
    }
    if (node.NodeType() != TXmlNodeType::Element) return;
    for (TXmlNode child = node.FirstChild(); child && !Full(); child = child.NextSibling()) {
      text_ = text_.trimmed();
      text_ += QLatin1Char(' ');
      Collect(child);
    }
  }

 private:
  qsizetype limit_;
  QString text_;
};

}  // namespace

QString TBookAnalizer::GetBodyText(int N) const {
  const TXmlNode root = FXML.DocumentElement();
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

QString TBookAnalizer::GetXmlText(const TXmlNode& node) {
  if (!node) return QString();
  if (IsTextNode(node)) return node.NodeValue().value_or(QString()) + QStringLiteral("\r\n");
  if (node.IsTextElement()) return node.Text() + QStringLiteral("\r\n");
  QString text;
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) text += GetXmlText(child);
  return text;
}

}  // namespace shelvix
