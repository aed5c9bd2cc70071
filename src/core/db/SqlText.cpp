/*
 * Scans SQL text one character at a time and treats quoted strings, q'…' literals and comments as
 * opaque pieces (SkipLength), so colons, terminators and keywords inside them are ignored.
 * ParseNamedSql turns each ":NAME" outside such pieces into "?" and collects the names.
 * SplitSqlScript cuts a script at the current terminator, follows SET TERM, and records each
 * statement's first line. The command checks match the whole text after comments are removed and
 * it is trimmed.
 */
#include "db/SqlText.h"

#include <QRegularExpression>

namespace shelvix {

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

QChar ClosingDelimiter(QChar open) {
  switch (open.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
  }
}

// Length of the quoted or commented piece that starts at i, or 0 when none starts there.
// Unterminated pieces run to the end of the text.
int SkipLength(const QString& s, int i) {
  const int n = static_cast<int>(s.size());
  const QChar c = s[i];
  // Returns the length from i through the closing string, or up to the end of the text when the
  // closing string is missing.
  auto endOf = [&](int from, const QString& closing) {
    const int at = static_cast<int>(s.indexOf(closing, from));
    return at < 0 ? n - i : at + static_cast<int>(closing.size()) - i;
  };
  if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) return endOf(i + 2, QStringLiteral("\n"));
  if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) return endOf(i + 2, QStringLiteral("*/"));
  // The character after the quote picks the closing delimiter, so q'[a]' ends at "]'". A q that
  // ends a name, as in "sq'", is not a literal.
  if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 2 < n && s[i + 1] == QLatin1Char('\'') &&
      (i == 0 || !IsNameChar(s[i - 1]))) {
    return endOf(i + 3, QString(ClosingDelimiter(s[i + 2])) + QLatin1Char('\''));
  }
  if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
    // A doubled quote inside stays inside.
    int j = i + 1;
    while (j < n) {
      if (s[j] == c) {
        // A doubled quote continues the piece: 'it''s' is one piece of length 7.
        if (j + 1 < n && s[j + 1] == c) {
          j += 2;
          continue;
        }
        return j + 1 - i;
      }
      ++j;
    }
    return n - i;
  }
  return 0;
}

bool IsCommentAt(const QString& s, int i) {
  return i + 1 < s.size() && ((s[i] == QLatin1Char('-') && s[i + 1] == QLatin1Char('-')) ||
                              (s[i] == QLatin1Char('/') && s[i + 1] == QLatin1Char('*')));
}

// The text without comments, for deciding whether a statement has any content.
QString WithoutComments(const QString& s) {
  QString out;
  for (int i = 0; i < s.size();) {
    const int skip = SkipLength(s, i);
    if (skip > 0) {
      if (!IsCommentAt(s, i)) out += s.mid(i, skip);
      else out += QLatin1Char(' ');
      i += skip;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

TNamedSql ParseNamedSql(const QString& sql) {
  TNamedSql result;
  const int n = static_cast<int>(sql.size());
  result.Sql.reserve(n);
  for (int i = 0; i < n;) {
    const int skip = SkipLength(sql, i);
    if (skip > 0) {
      result.Sql += sql.mid(i, skip);
      i += skip;
      continue;
    }
    // Only a letter or underscore after the colon starts a name, so ":1" stays as text.
    if (sql[i] == QLatin1Char(':') && i + 1 < n && IsNameStart(sql[i + 1])) {
      int j = i + 1;
      while (j < n && IsNameChar(sql[j])) ++j;
      // Each occurrence is appended, so a repeated name appears once for each "?", in order.
      result.Params << sql.mid(i + 1, j - i - 1).toUpper();
      result.Sql += QLatin1Char('?');
      i = j;
      continue;
    }
    result.Sql += sql[i++];
  }
  return result;
}

QList<TScriptStatement> SplitSqlScript(const QString& script) {
  static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  QList<TScriptStatement> result;
  QString terminator = QStringLiteral(";");
  const int n = static_cast<int>(script.size());
  int start = 0;
  int line = 1;
  int startLine = 1;
  auto flush = [&](int end) {
    const QString raw = script.mid(start, end - start);
    // The statement starts on the line of its first character that is not blank.
    int firstLine = startLine;
    for (int k = 0; k < raw.size() && raw[k].isSpace(); ++k)
      if (raw[k] == QLatin1Char('\n')) ++firstLine;
    const QString text = raw.trimmed();
    // A blank or comment-only piece is dropped, but start and startLine still move past it.
    if (WithoutComments(text).trimmed().isEmpty()) return;
    const QRegularExpressionMatch m = setTerm.match(WithoutComments(text).trimmed());
    if (m.hasMatch()) {
      // "SET TERM ^ ;" ends at the old terminator and leaves "SET TERM ^", which sets "^" for the
      // rest of the scan. The statement itself is not returned.
      terminator = m.captured(1);
      return;
    }
    result.append({text, firstLine});
  };
  for (int i = 0; i < n;) {
    const int skip = SkipLength(script, i);
    if (skip > 0) {
      // Newlines inside skipped pieces are still counted, so the line numbers of later statements
      // stay right.
      line += static_cast<int>(script.mid(i, skip).count(QLatin1Char('\n')));
      i += skip;
      continue;
    }
    // This is tried at every position outside skipped pieces, so a terminator of several
    // characters also works.
    if (script.mid(i, terminator.size()) == terminator) {
      flush(i);
      i += static_cast<int>(terminator.size());
      start = i;
      startLine = line;
      continue;
    }
    if (script[i] == QLatin1Char('\n')) ++line;
    ++i;
  }
  // Text after the last terminator still becomes a statement.
  flush(n);
  return result;
}

bool IsClientOnlyCommand(const QString& statement) {
  static const QRegularExpression re(
      QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|ECHO|BAIL|LIST|WARNINGS|COUNT|HEADING|STATS|PLAN|TIME)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  // The pattern is anchored at the start and needs a word boundary, so "SET NAMESX" does not
  // match.
  return re.match(WithoutComments(statement).trimmed()).hasMatch();
}

bool IsCommitCommand(const QString& statement) {
  // Only "COMMIT" or "COMMIT WORK" as the whole text match; "COMMIT RETAIN" does not.
  static const QRegularExpression re(QStringLiteral("^COMMIT(\\s+WORK)?$"), QRegularExpression::CaseInsensitiveOption);
  return re.match(WithoutComments(statement).trimmed()).hasMatch();
}

}  // namespace shelvix
