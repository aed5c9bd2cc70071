// shelvix-perl: serves the naming script's interpreter to the program over stdin/stdout
// (see HostProtocol.h). The script's own standard streams lead nowhere, so what it reads
// or prints never mixes with the messages.

#include "HostProtocol.h"
#include "PerlEmbed.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

namespace {

using namespace shelvix::perlhost;

bool ReadAll(int fd, void* buffer, size_t size) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, size_t size) {
  const auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadRequest(int fd, char& command, std::string& payload) {
  unsigned char head[5];
  if (!ReadAll(fd, head, sizeof head)) return false;
  command = static_cast<char>(head[0]);
  const std::uint32_t size = head[1] | head[2] << 8 | head[3] << 16 | static_cast<std::uint32_t>(head[4]) << 24;
  if (size > kMaxMessage) return false;
  payload.resize(size);
  return ReadAll(fd, payload.data(), size);
}

bool WriteReply(int fd, std::string text) {
  if (text.size() > kMaxMessage) text.resize(kMaxMessage);
  const auto size = static_cast<std::uint32_t>(text.size());
  const unsigned char head[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                 static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
  return WriteAll(fd, head, sizeof head) && WriteAll(fd, text.data(), text.size());
}

// Moves the message channels off the standard streams, which then lead to /dev/null.
bool DetachStandardStreams(int& in, int& out) {
  in = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_RDWR);
  if (in < 0 || out < 0 || null < 0) return false;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (dup2(null, fd) < 0) return false;
  if (null > STDERR_FILENO) close(null);
  return true;
}

}  // namespace

int main(int argc, char** argv, char** env) {
  // Terminal signals are the program's business; a stopped program closes the pipe.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  int in = -1, out = -1;
  if (!DetachStandardStreams(in, out)) return 2;
  if (!PerlStart(argc, argv, env)) return 3;
  const pid_t self = getpid();
  char command = 0;
  std::string payload;
  while (ReadRequest(in, command, payload)) {
    std::string reply;
    if (command == kEvaluate) reply = PerlEvaluate(payload);
    else if (command == kVariable) reply = PerlVariable(payload);
    else break;
    // A process the script forked all the same returns here too: it ends at once.
    if (getpid() != self) _exit(0);
    if (!WriteReply(out, reply)) break;
  }
  PerlStop();
  return 0;
}
