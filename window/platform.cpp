// Everything that talks to a particular window system lives here, each with its fallback.
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#if HALVORA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace window::platform {

// Qt's X11 backing store uploads its pixels through shared memory and, before it paints over
// the last upload, waits for the X server to have read it: a round trip on nearly every step
// while the ticker slides in at the left edge, which wakes two threads each time. Through the
// socket a step sends only the two columns it changed, and nothing waits. The rare full
// repaint (start-up, a new colour) costs a few hundred kilobytes through the socket instead.
// A user's own choice in the environment is kept; other window systems ignore the variable.
void PrepareWindowSystem()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

bool HasWindowOpacity()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("xcb") || name == QLatin1String("windows") ||
           name == QLatin1String("cocoa");
}

#if HALVORA_HAVE_XCB

namespace {

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_connection_t *Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

// The task-bar hint is an EWMH state that Qt does not set for a tool window. It is written on
// the unmapped window; Qt merges its own states into it when it maps the window.
void SkipTaskbar(QWidget *window)
{
    xcb_connection_t *connection = Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip[] = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 2, skip);
    xcb_flush(connection);
}

#else

// A tool window already stays off the Windows task bar and the macOS Dock.
void SkipTaskbar(QWidget *) {}

#endif

#ifdef Q_OS_UNIX

bool IsFileLockHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

QString UserTag()
{
    return QString::number(::getuid());
}

bool IsOwnedByUser(const QString &path)
{
    return QFileInfo(path).ownerId() == ::getuid();
}

#else

// Windows keeps a running copy's lock file open without delete sharing, so removing a stale
// one fails by itself while its owner lives.
bool IsFileLockHeld(const QString &)
{
    return false;
}

QString UserTag()
{
    return QString::number(qHash(QDir::homePath()), 16);
}

bool IsOwnedByUser(const QString &)
{
    return true;
}

#endif

} // namespace window::platform
