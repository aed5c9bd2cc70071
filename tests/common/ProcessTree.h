#pragma once
// The processes a test started, found by the kernel's process table: whatever a naming
// script starts must not outlive the interpreter that ran it.

#include <QStringList>

namespace shelvix::test {

// Makes this process the subreaper of everything below it: a process whose parent ends is
// handed to this one, not to init, so nothing a test started escapes LiveDescendants.
bool AdoptOrphans();
// The processes below this one that still run, as "pid name"; finished children that
// nobody waited for are reaped on the way.
QStringList LiveDescendants();
// Waits up to waitMs for LiveDescendants to be empty. What is left then is killed, with
// its process group, and returned.
QStringList LeftoverProcesses(int waitMs = 3000);

}  // namespace shelvix::test
