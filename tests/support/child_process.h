#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

enum class As { Us, Unprivileged };

// Runs body in a forked child and returns its exit status (0 when body returned true).
// Root reads and writes through any file mode, so a file the user cannot read or write is only
// real for an unprivileged user: with As::Unprivileged the child drops to "nobody" when we are
// root. The child leaves with _exit, running no destructors of the parent's objects. A child
// still busy after the time limit is ended by SIGALRM (status 128 + 14): a body that hangs
// fails its test instead of holding up the run.
inline int InChild(const std::function<bool()> &body, As as = As::Us, unsigned seconds = 60)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        if (as == As::Unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace testsupport
