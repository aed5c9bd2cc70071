// shelvix-perl: serves the naming script's interpreter to the program over stdin/stdout
// (see HostProtocol.h). The script's own standard streams lead nowhere, so what it reads
// or prints never mixes with the messages. The process closes itself in (HostBox.h)
// before the interpreter is made, so no script code ever runs outside the box.
//
//   shelvix-perl [--memory-limit=BYTES] [--cpu-limit=SECONDS] [--cpu-budget=SECONDS]

#include "HostBox.h"
#include "HostProtocol.h"
#include "PerlEmbed.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Failed allocations are noted. Perl ends its process when the address space limit
// refuses it memory; the host's exit code then tells the program why.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {
volatile std::sig_atomic_t allocationFailed = 0;
}

extern "C" void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  if (!block && size) allocationFailed = 1;
  return block;
}

extern "C" void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  if (!block && count && size) allocationFailed = 1;
  return block;
}

extern "C" void* realloc(void* block, size_t size) {
  void* moved = __libc_realloc(block, size);
  if (!moved && size) allocationFailed = 1;
  return moved;
}

namespace {

using namespace shelvix::perlhost;

void ExitOnFailedAllocation() {
  if (allocationFailed) _exit(kExitOutOfMemory);
}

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

// The fixed-size head of a request, read straight into its array: the fortified read
// knows the array's size and checks each call against it.
template <std::size_t N>
bool ReadHead(int fd, unsigned char (&head)[N]) {
  std::size_t got = 0;
  while (got < N) {
    const ssize_t n = read(fd, head + got, N - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadRequest(int fd, char& command, std::string& payload) {
  unsigned char head[5];
  if (!ReadHead(fd, head)) return false;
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

// The limits of the command line; a malformed one leaves the default.
TBoxLimits LimitsOf(int argc, char** argv) {
  TBoxLimits limits;
  for (int i = 1; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (!eq) continue;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(eq + 1, &end, 10);
    if (end == eq + 1 || *end != '\0' || value == 0) continue;
    const std::string key(argv[i], static_cast<std::size_t>(eq - argv[i]));
    if (key == "--memory-limit") limits.memoryBytes = value;
    else if (key == "--cpu-limit") limits.cpuSeconds = static_cast<unsigned long>(value);
    else if (key == "--cpu-budget") limits.cpuBudgetSeconds = static_cast<unsigned long>(value);
  }
  return limits;
}

}  // namespace

int main(int argc, char** argv, char** env) {
  // Terminal signals are the program's business; a stopped program closes the pipe.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // A group of its own, so the program can end it with everything in it (the program
  // starts it so already; then this fails and changes nothing).
  setsid();
  int in = -1, out = -1;
  if (!DetachStandardStreams(in, out)) return 2;
  const std::string boxError = EnterBox(LimitsOf(argc, argv));
  if (!boxError.empty()) {
    WriteReply(out, boxError);
    return 4;
  }
  std::atexit(ExitOnFailedAllocation);
  if (!PerlStart(argc, argv, env)) {
    WriteReply(out, "Не удалось создать интерпретатор Perl");
    return 3;
  }
  if (!WriteReply(out, std::string())) return 2;
  const pid_t self = getpid();
  char command = 0;
  std::string payload;
  while (ReadRequest(in, command, payload)) {
    std::string reply;
    if (command == kEvaluate) reply = PerlEvaluate(payload);
    else if (command == kVariable) reply = PerlVariable(payload);
    else break;
    // The box refuses fork; should a copy of the process ever get here, it ends at once.
    if (getpid() != self) _exit(0);
    if (!WriteReply(out, reply)) break;
  }
  PerlStop();
  return 0;
}
