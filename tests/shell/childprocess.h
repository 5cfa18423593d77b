#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Makes this process end with its parent, the process parent, however that one ends (a
// signal too): this one is sent signal then, which it takes with not ignored. False when
// parent is no longer its parent (it ended before this took effect): end at once then.
inline bool endWithParent(pid_t parent, int signal)
{
    std::signal(signal, SIG_DFL);
    return ::prctl(PR_SET_PDEATHSIG, signal) == 0 && ::getppid() == parent;
}

// Makes child, started next, end with this process however this one ends (a signal too):
// the child is sent signal then, which it starts with not ignored. With ownGroup the child
// leads a process group of its own. A child whose parent ended before that took effect ends
// at once.
inline void endWithThisProcess(QProcess& child, int signal, bool ownGroup = false)
{
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent, signal, ownGroup] {
        if ((ownGroup && ::setpgid(0, 0) != 0) || !endWithParent(parent, signal)) {
            ::_exit(1);
        }
    });
}

// As endWithThisProcess with a group of its own, for a child started as from a terminal: it
// starts with SIGINT, SIGHUP and SIGTERM at their defaults, also where this process ignores
// them (a shell keeps a signal ignored on entry ignored, and so would the program).
inline void startAsFromTerminal(QProcess& child, int signal)
{
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent, signal] {
        for (const int terminal : {SIGINT, SIGHUP, SIGTERM}) {
            std::signal(terminal, SIG_DFL);
        }
        if (::setpgid(0, 0) != 0 || !endWithParent(parent, signal)) {
            ::_exit(1);
        }
    });
}
