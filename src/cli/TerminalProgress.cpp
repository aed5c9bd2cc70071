/*
 * Formats the progress line and redraws it in place on standard error, using a carriage return and
 * an erase-to-end-of-line escape. Show throttles redraws. PrintLine erases the line, writes a log
 * line and draws the line again.
 */
#include "TerminalProgress.h"

#include <unistd.h>

namespace shelvix::cli {

namespace {

QString Duration(qint64 seconds) {
  const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
               : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace

TTerminalProgress::TTerminalProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

QString TTerminalProgress::Text(int done, int total, qint64 elapsedMs) {
  if (total <= 0) return QStringLiteral("%1 книг").arg(done);
  const int percent = int(qint64(done) * 100 / total);
  QString text = QStringLiteral("%1 из %2 книг, %3 %").arg(done).arg(total).arg(percent);
  if (done > 0 && done < total)
    text += QStringLiteral(", осталось ~") + Duration((elapsedMs * (total - done) / done + 999) / 1000);
  return text;
}

void TTerminalProgress::Show(int done, int total) {
  if (!enabled_ || (done == 0 && total == 0)) return;  // nothing counted yet
  if (!started_.isValid()) started_.start();
  // Skips a redraw within 100 ms of the last one, unless done is no longer below total.
  if (shown_ && lastUpdated_.isValid() && lastUpdated_.elapsed() < 100 && done < total) return;
  text_ = Text(done, total, started_.elapsed());
  lastUpdated_.start();
  Draw();
}

void TTerminalProgress::Draw() {
  std::fprintf(stderr, "\r%s\033[K", text_.toUtf8().constData());
  std::fflush(stderr);
  shown_ = true;
}

void TTerminalProgress::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

void TTerminalProgress::PrintLine(std::FILE* stream, const QString& line) {
  Clear();
  std::fputs(line.toUtf8().constData(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  if (shown_) Draw();
}

void TTerminalProgress::Finish() {
  if (!shown_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace shelvix::cli
