/*
 * Writes the run report as JSON Lines through a raw file descriptor opened for appending. Each
 * record becomes one compact line, written in a loop until the whole line is out. The first
 * failure's text is kept for Failure. Finish appends the summary, closes the file, and returns
 * true only when no write or close failed. Before a successful Open, every append returns false
 * and records no failure.
 */
#include "run/RunReport.h"

#include "base/NativeNames.h"
#include "text/Util.h"

#include <fcntl.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>

namespace shelvix {

QString ReportFateName(TBookFate fate) {
  switch (fate) {
    case TBookFate::Accepted: return QStringLiteral("accepted");
    case TBookFate::Invalid: return QStringLiteral("invalid");
    case TBookFate::Suspicious: return QStringLiteral("suspicious");
    case TBookFate::OtherLanguage: return QStringLiteral("other-language");
    case TBookFate::Trash: return QStringLiteral("trash");
    // Skipped falls through to the return after the switch, which also catches any value the cases
    // miss.
    case TBookFate::Skipped: break;
  }
  return QStringLiteral("skipped");
}

TRunReport::~TRunReport() {
  if (fd_ >= 0) ::close(fd_);
}

bool TRunReport::Open(const QString& path, QString* error) {
  path_ = path;
  // O_TRUNC empties an existing report, and O_APPEND places every write at the end. The mode 0644
  // is still narrowed by the process umask.
  fd_ = ::open(NativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ >= 0) return true;
  if (error) *error = QStringLiteral("Не могу создать отчёт ") + path + QStringLiteral(": ") + SystemErrorText(errno);
  return false;
}

bool TRunReport::AppendLine(const QJsonObject& object) {
  if (fd_ < 0) return false;
  // One write per record: what a kill leaves is whole lines.
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
  qsizetype done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.constData() + done, size_t(line.size() - done));
    // A write interrupted by a signal is retried. A write of zero bytes is reported as ENOSPC,
    // since errno says nothing then.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only the first failure is kept, so later ones do not hide its cause.
      if (failure_.isEmpty())
        failure_ = QStringLiteral("Не могу записать отчёт ") + path_ + QStringLiteral(": ") +
                   SystemErrorText(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += n;
  }
  return true;
}

bool TRunReport::Add(const TReportedBook& book) {
  // Empty optional strings become JSON null rather than "".
  const auto orNull = [](const QString& s) { return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); };
  QJsonArray warnings;
  for (const auto& [code, text] : book.Warnings)
    warnings.append(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("text"), text}});
  QJsonObject record{
      {QStringLiteral("input"), book.Input},
      {QStringLiteral("entry"), orNull(book.Entry)},
      {QStringLiteral("fate"), book.Fate},
      {QStringLiteral("output"), orNull(book.Output)},
      {QStringLiteral("name"), orNull(book.Name)},
      {QStringLiteral("lines"), QJsonArray::fromStringList(book.Lines)},
      {QStringLiteral("warnings"), warnings},
      {QStringLiteral("valid"), book.Valid ? QJsonValue(*book.Valid) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("language"), orNull(book.Language)},
      {QStringLiteral("ms"), book.Milliseconds},
  };
  return AppendLine(record);
}

bool TRunReport::Finish(const QJsonObject& summary) {
  const bool ok = AppendLine(QJsonObject{{QStringLiteral("summary"), summary}});
  // A failing close is recorded too, since a write error may only show up at close.
  if (fd_ >= 0 && ::close(fd_) != 0 && failure_.isEmpty())
    failure_ = QStringLiteral("Не могу записать отчёт ") + path_ + QStringLiteral(": ") + SystemErrorText(errno);
  fd_ = -1;
  // If an earlier Add failed, this returns false even when the summary line was written.
  return ok && failure_.isEmpty();
}

}  // namespace shelvix
