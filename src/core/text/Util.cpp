#include "text/Util.h"

#include "text/CharClasses.h"
#include "text/TextWords.h"

#include <algorithm>

namespace shelvix {

namespace {

void ReplaceWhileFound(QString& text, const QString& from, const QString& to)
{
    while (text.contains(from))
        text.replace(from, to);
}

// The text with its last "(...)" replaced by one space, when the last "(" comes
// before the last ")".
QString WithoutLastBracketedPart(const QString& text)
{
    const qsizetype open = text.lastIndexOf(u'(');
    const qsizetype close = text.lastIndexOf(u')');
    if (open < 0 || close < open)
        return text;
    return text.left(open) + u' ' + text.mid(close + 1);
}

bool IsDigitOrDelimiter(QChar c)
{
    return IsDigitChar(c) || IsDelimiterChar(c);
}

int RomanDigitValue(QChar c)
{
    switch (c.toUpper().unicode()) {
    case u'I': return 1;
    case u'V': return 5;
    case u'X': return 10;
    case u'L': return 50;
    case u'C': return 100;
    case u'D': return 500;
    case u'M': return 1000;
    default: return 0;
    }
}

}  // namespace

QString FileDateToText(const QDateTime& stamp)
{
    return stamp.toLocalTime().date().toString(u"yyyy-MM-dd");
}

QString LogIndent(int level)
{
    return QString(2 * std::max(level, 0), u' ');
}

QString MakeValidFileName(const QString& text, bool keepPathDelimiters)
{
    QString result = text;
    for (QChar c : QStringView(u"?:;*|></"))
        result.replace(c, u'_');
    const QString backslash = QStringLiteral("\\");
    ReplaceWhileFound(result, QStringLiteral(".\\"), backslash);
    ReplaceWhileFound(result, QStringLiteral(" \\"), backslash);
    ReplaceWhileFound(result, QStringLiteral("\\\\"), backslash);
    if (!keepPathDelimiters)
        result.replace(u'\\', u'_');
    result.replace(u'"', u'\'');
    return result;
}

QString ShortenName(const QString& text, int maxLength)
{
    if (maxLength >= text.size())
        return text;
    QString result = WithoutLastBracketedPart(text);
    if (result.size() > maxLength)
        result.truncate(std::max(maxLength, 0));
    result = TrimLeftSpaces(TrimRightSpaces(result));
    ReplaceWhileFound(result, QStringLiteral("  "), QStringLiteral(" "));
    return result;
}

QString SqlQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString MakeInitial(const QString& firstName)
{
    if (firstName.isEmpty())
        return QString();
    if (firstName.left(2).toUpper() == QStringLiteral("ДЖ"))
        return QStringLiteral("Дж.");
    return firstName.left(1) + u'.';
}

int AlphabetMask(const QString& text)
{
    constexpr int all = abDelimiterOrDigit | abCyrillic | abOther;
    int mask = 0;
    for (QChar c : text) {
        if (IsDigitOrDelimiter(c))
            mask |= abDelimiterOrDigit;
        else if (IsCyrillicChar(c))
            mask |= abCyrillic;
        else
            mask |= abOther;
        if (mask == all)
            break;
    }
    return mask;
}

bool HasMixedAlphabetWord(const QString& text)
{
    bool hasCyrillic = false;
    bool hasOther = false;
    for (QChar c : text) {
        if (IsDelimiterChar(c)) {
            if (hasCyrillic && hasOther)
                return true;
            hasCyrillic = false;
            hasOther = false;
        } else if (IsCyrillicChar(c)) {
            hasCyrillic = true;
        } else if (!IsDigitChar(c)) {
            hasOther = true;
        }
    }
    return hasCyrillic && hasOther;
}

QString MarkCyrillicRuns(const QString& text)
{
    QString result;
    result.reserve(text.size() + 8);
    bool inside = false;
    const auto enter = [&] { if (!inside) result += u'>'; inside = true; };
    const auto leave = [&] { if (inside) result += u'<'; inside = false; };

    qsizetype pos = 0;
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (IsCyrillicChar(c)) {
            enter();
            result += c;
            ++pos;
        } else if (IsDigitOrDelimiter(c)) {
            qsizetype end = pos;
            while (end < text.size() && IsDigitOrDelimiter(text[end]))
                ++end;
            // Digits and delimiters between two Cyrillic letters, or at the end, stay inside.
            if (end < text.size() && !IsCyrillicChar(text[end]))
                leave();
            result += QStringView(text).sliced(pos, end - pos);
            pos = end;
        } else {
            leave();
            result += c;
            ++pos;
        }
    }
    leave();
    return result;
}

bool RomanToInt(const QString& text, int& value)
{
    value = 0;
    int previous = 0;
    for (auto it = text.crbegin(); it != text.crend(); ++it) {
        const int digit = RomanDigitValue(*it);
        if (digit == 0)
            return false;
        value += digit >= previous ? digit : -digit;
        previous = digit;
    }
    return true;
}

}  // namespace shelvix
