// What only a Unix system needs: its standard descriptors and its termination signals.
#include "platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace window::platform {

// Only Windows picks a bitmap font's strike by the wrong height.
bool DrawsFamilyAtItsSizes(const QString &)
{
    return true;
}

void OpenStandardDescriptors()
{
    // open() returns the lowest free descriptor, so each one opened lands on the closed one.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd)
            ::close(opened); // cannot happen while the lower ones are open
    }
}

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    // Only what is safe in a signal handler: one byte into a pipe that the event loop watches.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void QuitOnTerminationSignals()
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // Every loop that runs (the one-copy notice's too) ends, and main() returns as after
        // "X": the lock is let go and the status is 0.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace window::platform
