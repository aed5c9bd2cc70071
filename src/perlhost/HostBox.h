#pragma once
// The operating system's box around the naming script's interpreter. Perl's own guards
// (CORE::GLOBAL overrides, Safe) are no boundary: CORE::fork, syscall() and the like go
// past them. The kernel's limits hold whatever the script does.

#include <string>

namespace shelvix::perlhost {

struct TBoxLimits {
  unsigned long long memoryBytes = 512ull << 20;  // address space (RLIMIT_AS)
  unsigned long cpuSeconds = 10;                  // processor time of the first request
  unsigned long cpuBudgetSeconds = 1000;          // processor time of the host's whole life
};

// Closes the calling process in for good, before any script code runs:
//  - no new processes and no program starts (fork, vfork, clone without CLONE_THREAD,
//    execve, execveat: EPERM); threads stay possible, they share the box and the limits;
//  - no file changes: opening for writing, creating, removing, renaming, linking,
//    changing modes, owners, times or extended attributes (EACCES); Landlock refuses the
//    same where the kernel has it, seccomp does everywhere;
//  - no signals to other processes, no ptrace, no sockets, no io_uring, no raising of
//    its own limits, no new mounts or namespaces; capabilities are dropped;
//  - the address space and processor time limits; no core files.
// Files stay readable, so modules Perl loads later still load. Returns the reason in
// Russian when the box cannot be made; then no script may run.
std::string EnterBox(const TBoxLimits& limits);

}  // namespace shelvix::perlhost
