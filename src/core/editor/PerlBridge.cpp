/*
 * Drives the interpreter host with a length-prefixed request and reply over its standard input and
 * output. PerlRun starts the host in its own session, and the host is set to die with its parent.
 * Exchange writes one request, then reads a 4-byte little-endian length and that many bytes, all
 * within one deadline. It kills the host on a timeout, on exit, or on a malformed reply.
 * PerlEvalCode keeps the reply, or the failure text, as the last error, while PerlEvalVar answers
 * the reply text. PerlStop closes the host's input and waits, falling back to Kill.
 */
#include "editor/PerlBridge.h"

#include <sys/prctl.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

namespace shelvix {

namespace {

// A reply announcing more than 64 MiB is treated as malformed.
constexpr quint32 kMaxReply = 64u << 20;

// The layout is the command byte, the payload size as four bytes with the lowest first, then the
// payload. Example: 'V' with a 3-byte payload makes 8 bytes, with size bytes 3, 0, 0, 0.
QByteArray Request(char command, const QByteArray& payload) {
  const auto size = static_cast<quint32>(payload.size());
  QByteArray message;
  message.reserve(payload.size() + 5);
  message.append(command);
  for (int shift = 0; shift < 32; shift += 8) message.append(static_cast<char>((size >> shift) & 0xFF));
  message.append(payload);
  return message;
}

}  // namespace

TPerlBridge::TPerlBridge(QString hostProgram) : hostProgram_(std::move(hostProgram)) {}

TPerlBridge::~TPerlBridge() { PerlStop(); }

bool TPerlBridge::PerlLibLoad() const {
  const QFileInfo info(hostProgram_);
  return info.isFile() && info.isExecutable();
}

bool TPerlBridge::Running() const { return host_ && host_->state() == QProcess::Running; }

bool TPerlBridge::PerlRun() {
  // Any running host is stopped first, so a bridge has at most one host.
  PerlStop();
  lastError_.clear();
  if (!PerlLibLoad()) return false;
  host_ = std::make_unique<QProcess>();
  host_->setProcessChannelMode(QProcess::SeparateChannels);
  // Standard error is discarded, so only standard output carries replies.
  host_->setStandardErrorFile(QProcess::nullDevice());
  // Its own session: the terminal's Ctrl+C is for the program; and it ends with it.
  host_->setChildProcessModifier([] {
    // This runs in the child after fork and before the host program is executed.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  host_->start(hostProgram_, {});
  if (host_->waitForStarted(timeLimitMs_)) return true;
  host_.reset();
  return false;
}

void TPerlBridge::Kill() {
  if (!host_) return;
  host_->kill();
  host_->waitForFinished(1000);
  host_.reset();
}

void TPerlBridge::PerlStop() {
  if (!host_) return;
  host_->closeWriteChannel();  // the host ends when its input ends
  // The host gets one second to end in order before it is killed.
  if (!host_->waitForFinished(1000)) Kill();
  host_.reset();
}

bool TPerlBridge::Exchange(char command, const QByteArray& payload, QByteArray& reply) {
  failure_.clear();
  if (!Running()) {
    failure_ = QStringLiteral("интерпретатор Perl не запущен");
    return false;
  }
  // One deadline covers both writing the request and reading the whole reply.
  const QDeadlineTimer deadline(timeLimitMs_);
  host_->write(Request(command, payload));
  while (host_->bytesToWrite() > 0 && Running())
    if (!host_->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;

  QByteArray buffer;
  qint64 expected = -1;
  // Reads until the size is known and the buffer holds size + 4 bytes; any longer buffer is
  // rejected below.
  while (expected < 0 || buffer.size() < expected + 4) {
    if (host_->bytesAvailable() == 0 && !host_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      // An expired deadline is reported with the limit in seconds (10000 ms gives 10); any other
      // wait failure is reported as the host having ended.
      failure_ = deadline.hasExpired()
                     ? QStringLiteral("скрипт выполнялся дольше %1 с и был остановлен").arg(timeLimitMs_ / 1000.0)
                     : QStringLiteral("интерпретатор Perl завершился во время работы скрипта");
      Kill();
      return false;
    }
    buffer += host_->readAll();
    if (expected < 0 && buffer.size() >= 4) {
      const auto* p = reinterpret_cast<const uchar*>(buffer.constData());
      const quint32 size = p[0] | p[1] << 8 | p[2] << 16 | static_cast<quint32>(p[3]) << 24;
      if (size > kMaxReply) {
        failure_ = QStringLiteral("интерпретатор Perl прислал неверный ответ");
        Kill();
        return false;
      }
      expected = size;
    }
  }
  // Bytes beyond the announced reply put the stream out of step, so the host is killed.
  if (buffer.size() != expected + 4) {
    failure_ = QStringLiteral("интерпретатор Perl прислал неверный ответ");
    Kill();
    return false;
  }
  reply = buffer.mid(4);
  return true;
}

void TPerlBridge::PerlEvalCode(const QString& code) {
  QByteArray reply;
  if (Exchange('E', code.toUtf8(), reply)) lastError_ = QString::fromUtf8(reply);
  else lastError_ = failure_;
}

QString TPerlBridge::PerlEvalVar(const QString& name) {
  QByteArray reply;
  // A failed exchange answers an empty string, the same as an unset variable; the reason stays
  // only in failure_.
  if (!Exchange('V', name.toUtf8(), reply)) return {};
  return QString::fromUtf8(reply);
}

}  // namespace shelvix
