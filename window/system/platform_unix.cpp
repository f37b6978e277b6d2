// What only a Unix system needs: its standard descriptors, its termination signals, and a
// display that may not be there.
#include "platform.h"

#include "platform_wayland.h"
#include "platform_x11.h"
#include "running_copy_unix.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <unistd.h>

namespace window::platform {

// Only Windows picks a bitmap font's strike by the wrong height.
bool DrawsFamilyAtItsSizes(const QString &)
{
    return true;
}

namespace {

// The token for the running copy, from the notice's window: asked at each key or button pressed
// on the notice, one of which dismisses it, while the notice has the keyboard and its surface
// is still there. The compositor weighs the token by that input against the window that has
// the keyboard once the notice is gone.
QByteArray g_forwardingToken;

class TokenTaker : public QObject {
public:
    TokenTaker(QWidget *notice, QWindow *window)
        : QObject(window)
        , m_notice(notice)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
            if (const QByteArray token = wayland::ActivationToken(m_notice); !token.isEmpty())
                g_forwardingToken = token;
        return false;
    }

private:
    QWidget *m_notice;
};

} // namespace

void AskForwardingToken(QWidget *notice)
{
    if (!IsWayland())
        return;
    notice->winId();
    if (QWindow *window = notice->windowHandle())
        new TokenTaker(notice, window);
}

// On Wayland the running copy listens for the token that brings it forward.
void MarkRunningCopy(QWidget *window, const QString &lockName)
{
    if (!IsWayland()) {
        MarkRunningCopyX11(window, lockName);
        return;
    }
    ListenAsRunningCopy(window, lockName,
                        [window](const QByteArray &token) { wayland::Activate(window, token); });
}

bool BringRunningCopyForward(const QString &lockName)
{
    if (!IsWayland())
        return BringRunningCopyForwardX11(lockName);
    return TellRunningCopy(lockName, g_forwardingToken);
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

// The standard error that the user sees, while a file of no name stands in its place.
int g_shownStandardError = -1;
int g_heldBack = -1;
QtMessageHandler g_passOn = nullptr;

std::string Described(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? std::string(name) + "=\"" + value + '"' : std::string(name) + " unset";
}

// The X server named on the command line (-display NAME), which Qt tries instead of DISPLAY,
// or "". Read from the command line as it was given: Qt has taken the option out of argv by
// the time it fails.
std::string DisplayAskedFor()
{
    std::FILE *file = std::fopen("/proc/self/cmdline", "rb");
    if (!file)
        return {};
    std::string all;
    char bytes[4096];
    for (std::size_t count = 0; (count = std::fread(bytes, 1, sizeof bytes, file)) > 0;)
        all.append(bytes, count);
    std::fclose(file);
    std::string asked;
    std::string previous;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find('\0', start), all.size());
        std::string argument = all.substr(start, end - start);
        if (previous == "-display" || previous == "--display")
            asked = argument;
        previous = std::move(argument);
        start = end + 1;
    }
    return asked;
}

std::string WhatWasTried()
{
    if (const std::string asked = DisplayAskedFor(); !asked.empty())
        return "-display \"" + asked + '"';
    return Described("DISPLAY") + ", " + Described("WAYLAND_DISPLAY");
}

// Qt ends with a fatal message when no platform plugin could open its window system: nothing
// else during the application's making is fatal. What Qt and the libraries it loaded said
// before is dropped with the file that held it.
void OnMessageWhileOpening(QtMsgType type, const QMessageLogContext &context,
                           const QString &message)
{
    if (type != QtFatalMsg) {
        g_passOn(type, context, message);
        return;
    }
    const std::string line = "halvora: cannot open the display (" + WhatWasTried() + ")\n";
    const int shown = g_shownStandardError >= 0 ? g_shownStandardError : STDERR_FILENO;
    [[maybe_unused]] const auto written = ::write(shown, line.data(), line.size());
    std::_Exit(1);
}

// Qt reads and writes every text of the system as UTF-8, but hands the window's title to Xlib
// as the locale's own multibyte text, from which Xlib makes the ICCCM's WM_NAME (Latin-1, or
// COMPOUND_TEXT for what Latin-1 cannot hold). In a locale of another character set (C, POSIX)
// Xlib took those UTF-8 bytes for Latin-1 ones and window lists that read WM_NAME showed them
// garbled. The character type alone is made UTF-8, as Qt assumes it is: numbers, dates and
// messages keep the locale asked for.
void UseUtf8CharacterType()
{
    const char *codeset = ::nl_langinfo(CODESET);
    if (codeset && std::string_view(codeset) == "UTF-8")
        return;
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name))
            return;
}

} // namespace

DisplayOpening::DisplayOpening()
{
    // libwayland writes its complaints straight to the descriptor, past Qt's message handler.
    g_heldBack = ::memfd_create("halvora-held-back", MFD_CLOEXEC);
    if (g_heldBack >= 0) {
        g_shownStandardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (g_shownStandardError < 0 || ::dup2(g_heldBack, STDERR_FILENO) < 0) {
            if (g_shownStandardError >= 0)
                ::close(g_shownStandardError);
            ::close(g_heldBack);
            g_shownStandardError = g_heldBack = -1;
        }
    }
    g_passOn = qInstallMessageHandler(OnMessageWhileOpening);
}

DisplayOpening::~DisplayOpening()
{
    opened();
}

void DisplayOpening::opened()
{
    if (!g_passOn)
        return;
    qInstallMessageHandler(g_passOn);
    g_passOn = nullptr;
    // Qt has set the locale from the environment by now, and made no window yet.
    UseUtf8CharacterType();
    if (g_heldBack < 0)
        return;
    std::fflush(stderr);
    ::dup2(g_shownStandardError, STDERR_FILENO);
    ::close(g_shownStandardError);
    g_shownStandardError = -1;
    char bytes[4096];
    ssize_t count = 0;
    ::lseek(g_heldBack, 0, SEEK_SET);
    while ((count = ::read(g_heldBack, bytes, sizeof bytes)) > 0)
        if (::write(STDERR_FILENO, bytes, std::size_t(count)) != count)
            break;
    ::close(g_heldBack);
    g_heldBack = -1;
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
    // A display server that went away (the session ending, the compositor restarting) leaves
    // its socket broken; a write to it must fail as the display's loss, which ends the program
    // with status 0, rather than kill it with SIGPIPE first.
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace window::platform
