#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Makes child, started next, end with this process however this one ends (a signal too):
// the child is sent signal then, which it starts with not ignored. With ownGroup the child
// leads a process group of its own. A child whose parent ended before that took effect ends
// at once.
inline void endWithThisProcess(QProcess& child, int signal, bool ownGroup = false)
{
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent, signal, ownGroup] {
        std::signal(signal, SIG_DFL);
        if ((ownGroup && ::setpgid(0, 0) != 0) || ::prctl(PR_SET_PDEATHSIG, signal) != 0 || ::getppid() != parent) {
            ::_exit(1);
        }
    });
}
