#include "HostBox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <vector>

namespace shelvix::perlhost {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;  // no filter for this processor: scripts do not run
#endif
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the filter reads the low half of arguments first");

// System calls newer than the C library's headers; their numbers are the same on every
// processor since 424.
#ifndef __NR_fchmodat2
#define __NR_fchmodat2 452
#endif
#ifndef __NR_lsm_set_self_attr
#define __NR_lsm_set_self_attr 460
#endif
#ifndef __NR_setxattrat
#define __NR_setxattrat 463
#endif
#ifndef __NR_removexattrat
#define __NR_removexattrat 466
#endif
#ifndef __NR_file_setattr
#define __NR_file_setattr 469
#endif
// Calls from here on are unknown to this filter: they get ENOSYS, as on an older kernel,
// so no later call can open a way around it. The x32 calls of x86_64 lie above it too.
constexpr std::uint32_t kFirstUnknownCall = 470;

// Landlock (linux/landlock.h of older systems lacks the later rights).
constexpr unsigned kLandlockVersionFlag = 1u << 0;
constexpr std::uint64_t kFsWrite = (1ull << 1);                 // WRITE_FILE
constexpr std::uint64_t kFsChange = (1ull << 4) |               // REMOVE_DIR
                                    (1ull << 5) |               // REMOVE_FILE
                                    (1ull << 6) |               // MAKE_CHAR
                                    (1ull << 7) |               // MAKE_DIR
                                    (1ull << 8) |               // MAKE_REG
                                    (1ull << 9) |               // MAKE_SOCK
                                    (1ull << 10) |              // MAKE_FIFO
                                    (1ull << 11) |              // MAKE_BLOCK
                                    (1ull << 12);               // MAKE_SYM
constexpr std::uint64_t kFsRefer = 1ull << 13;                  // version 2
constexpr std::uint64_t kFsTruncate = 1ull << 14;               // version 3
constexpr std::uint64_t kNetTcp = (1ull << 0) | (1ull << 1);    // BIND_TCP, CONNECT_TCP: version 4
constexpr std::uint64_t kScopeAll = (1ull << 0) | (1ull << 1);  // abstract sockets, signals: version 6

struct TLandlockRuleset {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

constexpr std::uint32_t kOpenWriteFlags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;

// A seccomp program made of independent blocks. Each block tests the call number kept in
// the accumulator and either returns or jumps past itself with the number still there.
class TFilter {
 public:
  TFilter() {
    Load(offsetof(seccomp_data, arch));
    Jump(BPF_JEQ | BPF_K, kAuditArch, 1, 0);
    Return(SECCOMP_RET_KILL_PROCESS);
    Load(offsetof(seccomp_data, nr));
    Jump(BPF_JGE | BPF_K, kFirstUnknownCall, 0, 1);
    Return(Errno(ENOSYS));
  }

  void Refuse(long nr, int error) {
    Jump(BPF_JEQ | BPF_K, Nr(nr), 0, 1);
    Return(Errno(error));
  }
  void Refuse(std::initializer_list<long> calls, int error) {
    for (long nr : calls) Refuse(nr, error);
  }

  // Refused when the low half of argument arg has any of the bits.
  void RefuseWithBits(long nr, int arg, std::uint32_t bits, int error) {
    Jump(BPF_JEQ | BPF_K, Nr(nr), 0, 4);
    Load(ArgLow(arg));
    Jump(BPF_JSET | BPF_K, bits, 0, 1);
    Return(Errno(error));
    Return(SECCOMP_RET_ALLOW);
  }

  // Refused unless the low half of argument arg has one of the bits.
  void RefuseWithoutBits(long nr, int arg, std::uint32_t bits, int error) {
    Jump(BPF_JEQ | BPF_K, Nr(nr), 0, 4);
    Load(ArgLow(arg));
    Jump(BPF_JSET | BPF_K, bits, 1, 0);
    Return(Errno(error));
    Return(SECCOMP_RET_ALLOW);
  }

  // Refused unless the low half of argument arg is one of the values.
  void RefuseUnlessOneOf(long nr, int arg, std::initializer_list<std::uint32_t> values, int error) {
    const auto n = static_cast<std::uint8_t>(values.size());
    Jump(BPF_JEQ | BPF_K, Nr(nr), 0, static_cast<std::uint8_t>(n + 3));
    Load(ArgLow(arg));
    std::uint8_t i = 0;
    for (std::uint32_t v : values) Jump(BPF_JEQ | BPF_K, v, static_cast<std::uint8_t>(n - i++), 0);
    Return(Errno(error));
    Return(SECCOMP_RET_ALLOW);
  }

  // Refused when the low half of argument arg is one of the values.
  void RefuseOneOf(long nr, int arg, std::initializer_list<std::uint32_t> values, int error) {
    const auto n = static_cast<std::uint8_t>(values.size());
    Jump(BPF_JEQ | BPF_K, Nr(nr), 0, static_cast<std::uint8_t>(n + 3));
    Load(ArgLow(arg));
    std::uint8_t i = 0;
    for (std::uint32_t v : values) Jump(BPF_JEQ | BPF_K, v, static_cast<std::uint8_t>(n - i++), 0);
    Return(SECCOMP_RET_ALLOW);
    Return(Errno(error));
  }

  // Refused when the whole 64-bit argument arg is not zero (a pointer given).
  void RefuseWithPointer(long nr, int arg, int error) {
    Jump(BPF_JEQ | BPF_K, Nr(nr), 0, 6);
    Load(ArgLow(arg));
    Jump(BPF_JEQ | BPF_K, 0, 0, 3);
    Load(ArgLow(arg) + 4);
    Jump(BPF_JEQ | BPF_K, 0, 0, 1);
    Return(SECCOMP_RET_ALLOW);
    Return(Errno(error));
  }

  // Refused when argument first equals value and argument second is not a null pointer.
  void RefuseWhenSetting(long nr, int first, std::uint32_t value, int second, int error) {
    Jump(BPF_JEQ | BPF_K, Nr(nr), 0, 8);
    Load(ArgLow(first));
    Jump(BPF_JEQ | BPF_K, value, 0, 5);
    Load(ArgLow(second));
    Jump(BPF_JEQ | BPF_K, 0, 0, 2);
    Load(ArgLow(second) + 4);
    Jump(BPF_JEQ | BPF_K, 0, 1, 0);
    Return(Errno(error));
    Return(SECCOMP_RET_ALLOW);
  }

  std::vector<sock_filter> Finish() {
    Return(SECCOMP_RET_ALLOW);
    return code_;
  }

 private:
  static std::uint32_t Nr(long nr) { return static_cast<std::uint32_t>(nr); }
  static std::uint32_t Errno(int error) {
    return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
  }
  static std::uint32_t ArgLow(int arg) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * arg);
  }
  void Load(std::uint32_t offset) { code_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  void Jump(std::uint16_t op, std::uint32_t k, std::uint8_t jt, std::uint8_t jf) {
    code_.push_back(BPF_JUMP(BPF_JMP | op, k, jt, jf));
  }
  void Return(std::uint32_t value) { code_.push_back(BPF_STMT(BPF_RET | BPF_K, value)); }

  std::vector<sock_filter> code_;
};

std::vector<sock_filter> BoxFilter(pid_t self) {
  TFilter f;
  // Processes and programs. clone3 hides its flags in memory the filter cannot read:
  // ENOSYS sends the C library back to clone, whose flags it can.
  f.Refuse({__NR_execve, __NR_execveat}, EPERM);
  f.RefuseWithoutBits(__NR_clone, 0, CLONE_THREAD, EPERM);
  f.Refuse(__NR_clone3, ENOSYS);

  // Files: read, never changed. openat2 keeps its flags in memory too; the C library
  // does without it.
  f.RefuseWithBits(__NR_openat, 2, kOpenWriteFlags, EACCES);
  f.Refuse(__NR_openat2, ENOSYS);
  f.Refuse({__NR_unlinkat,
            __NR_renameat2,
            __NR_mkdirat,
            __NR_linkat,
            __NR_symlinkat,
            __NR_fchmod,
            __NR_fchmodat,
            __NR_fchmodat2,
            __NR_fchown,
            __NR_fchownat,
            __NR_truncate,
            __NR_ftruncate,
            __NR_fallocate,
            __NR_mknodat,
            __NR_utimensat,
            __NR_setxattr,
            __NR_lsetxattr,
            __NR_fsetxattr,
            __NR_setxattrat,
            __NR_removexattr,
            __NR_lremovexattr,
            __NR_fremovexattr,
            __NR_removexattrat,
            __NR_file_setattr,
            __NR_open_by_handle_at,
            __NR_name_to_handle_at,
            __NR_io_uring_setup,
            __NR_io_uring_enter,
            __NR_io_uring_register},
           EACCES);
#ifdef __NR_renameat
  f.Refuse(__NR_renameat, EACCES);
#endif
#if defined(__x86_64__)
  // The old calls that newer processors have only in the forms above.
  f.Refuse({__NR_fork, __NR_vfork}, EPERM);
  f.RefuseWithBits(__NR_open, 1, kOpenWriteFlags, EACCES);
  f.Refuse({__NR_creat, __NR_unlink, __NR_rename, __NR_mkdir, __NR_rmdir, __NR_link, __NR_symlink, __NR_chmod,
            __NR_chown, __NR_lchown, __NR_mknod, __NR_utime, __NR_utimes, __NR_futimesat},
           EACCES);
#endif

  // Other processes: no signals but to itself, no tracing, no reading or writing their memory.
  const auto me = static_cast<std::uint32_t>(self);
  f.RefuseUnlessOneOf(__NR_kill, 0, {me, 0u, static_cast<std::uint32_t>(-self)}, EPERM);
  for (long nr : {long{__NR_tkill}, long{__NR_tgkill}, long{__NR_rt_sigqueueinfo}, long{__NR_rt_tgsigqueueinfo}})
    f.RefuseUnlessOneOf(nr, 0, {me}, EPERM);
  f.Refuse({__NR_ptrace, __NR_process_vm_readv, __NR_process_vm_writev, __NR_pidfd_open, __NR_pidfd_getfd,
            __NR_pidfd_send_signal, __NR_kcmp},
           EPERM);

  // Its own limits stay: no raising them, no catching the processor time signal, no
  // surviving the program, no letting others trace it.
  f.Refuse(__NR_setrlimit, EPERM);
  f.RefuseWithPointer(__NR_prlimit64, 2, EPERM);
  f.RefuseWhenSetting(__NR_rt_sigaction, 0, SIGXCPU, 1, EPERM);
  f.RefuseOneOf(__NR_prctl, 0, {PR_SET_PDEATHSIG, PR_SET_DUMPABLE, PR_SET_PTRACER, PR_SET_MM}, EPERM);

  // No network, no D-Bus or other sockets; no keystrokes pushed into a terminal.
  f.Refuse(__NR_socket, EACCES);
  f.RefuseOneOf(__NR_ioctl, 1, {TIOCSTI, TIOCLINUX}, EPERM);

  // The system itself: mounts, namespaces, modules, clocks, keys, kernel programs.
  f.Refuse({__NR_mount,         __NR_umount2,       __NR_pivot_root,      __NR_chroot,           __NR_fsopen,
            __NR_fsconfig,      __NR_fsmount,       __NR_fspick,          __NR_move_mount,       __NR_open_tree,
            __NR_mount_setattr, __NR_unshare,       __NR_setns,           __NR_init_module,      __NR_finit_module,
            __NR_delete_module, __NR_kexec_load,    __NR_kexec_file_load, __NR_reboot,           __NR_swapon,
            __NR_swapoff,       __NR_acct,          __NR_quotactl,        __NR_sethostname,      __NR_setdomainname,
            __NR_settimeofday,  __NR_clock_settime, __NR_clock_adjtime,   __NR_adjtimex,         __NR_syslog,
            __NR_vhangup,       __NR_bpf,           __NR_perf_event_open, __NR_userfaultfd,      __NR_keyctl,
            __NR_add_key,       __NR_request_key,   __NR_fanotify_init,   __NR_lsm_set_self_attr},
           EPERM);
  return f.Finish();
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string SetLimit(int resource, rlim_t soft, rlim_t hard, const char* what) {
  const rlimit limit{soft, hard};
  if (setrlimit(resource, &limit) != 0) return SystemError(what);
  return {};
}

// Seconds of processor time the process has used so far, rounded up.
rlim_t CpuSecondsUsed() {
  timespec used{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0;
  return static_cast<rlim_t>(used.tv_sec) + 1;
}

std::string DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, data) != 0) return SystemError("capset");
  return {};
}

// Landlock refuses every change of the file system, and, where the kernel knows them,
// TCP, abstract sockets and signals to processes outside the box. A kernel without
// Landlock is no failure: the seccomp filter refuses the same changes.
std::string EnterLandlock() {
  const long version = syscall(__NR_landlock_create_ruleset, nullptr, 0, kLandlockVersionFlag);
  if (version < 1) return {};
  TLandlockRuleset ruleset{kFsWrite | kFsChange, 0, 0};
  std::size_t size = sizeof ruleset.handledAccessFs;
  if (version >= 2) ruleset.handledAccessFs |= kFsRefer;
  if (version >= 3) ruleset.handledAccessFs |= kFsTruncate;
  if (version >= 4) {
    ruleset.handledAccessNet = kNetTcp;
    size = offsetof(TLandlockRuleset, scoped);
  }
  if (version >= 6) {
    ruleset.scoped = kScopeAll;
    size = sizeof ruleset;
  }
  const long fd = syscall(__NR_landlock_create_ruleset, &ruleset, size, 0);
  if (fd < 0) return SystemError("landlock_create_ruleset");
  const long restricted = syscall(__NR_landlock_restrict_self, fd, 0);
  const std::string error = restricted != 0 ? SystemError("landlock_restrict_self") : std::string();
  close(static_cast<int>(fd));
  return error;
}

}  // namespace

std::string EnterBox(const TBoxLimits& limits) {
  const std::string prefix = "Не удалось ограничить интерпретатор Perl средствами системы, скрипт не будет выполнен: ";
  if (kAuditArch == 0) return prefix + "фильтр системных вызовов не написан для этого процессора";
  // The processor time signal ends the host; files that grow past nothing are refused
  // without ending it.
  std::signal(SIGXCPU, SIG_DFL);
  std::signal(SIGXFSZ, SIG_IGN);
  const rlim_t cpuHard = CpuSecondsUsed() + limits.cpuBudgetSeconds;
  std::string error = SetLimit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes, "RLIMIT_AS");
  if (error.empty())
    error =
        SetLimit(RLIMIT_CPU, std::min<rlim_t>(CpuSecondsUsed() + limits.cpuSeconds, cpuHard), cpuHard, "RLIMIT_CPU");
  if (error.empty()) error = SetLimit(RLIMIT_CORE, 0, 0, "RLIMIT_CORE");
  if (error.empty()) error = SetLimit(RLIMIT_FSIZE, 0, 0, "RLIMIT_FSIZE");
  if (error.empty() && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) error = SystemError("PR_SET_DUMPABLE");
  if (error.empty() && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) error = SystemError("PR_SET_NO_NEW_PRIVS");
  if (error.empty()) error = DropCapabilities();
  if (error.empty()) error = EnterLandlock();
  if (error.empty()) {
    std::vector<sock_filter> code = BoxFilter(getpid());
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) error = SystemError("seccomp");
  }
  return error.empty() ? error : prefix + error;
}

}  // namespace shelvix::perlhost
