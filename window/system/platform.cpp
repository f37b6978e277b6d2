// Everything that talks to a particular window system lives here, each with its fallback.
#include "platform.h"

#include "platform_wayland.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QWidget>

#if HALVORA_HAVE_XCB
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#endif

#include <cstdlib>

namespace window::platform {

// Qt's X11 backing store uploads its pixels through shared memory and, before it paints over
// the last upload, waits for the X server to have read it: a round trip on nearly every step
// while the ticker slides in at the left edge, which wakes two threads each time. Through the
// socket a step sends only the two columns it changed, and nothing waits. The rare full
// repaint (start-up, a new colour) costs a few hundred kilobytes through the socket instead.
// A user's own choice in the environment is kept; other window systems ignore the variables.
void PrepareWindowSystem()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Qt's Wayland plugin takes every window to be at its screen's corner, as no compositor
    // says where a window is. Where the program gives its window a place (KWin), the window's
    // position must be that place: Qt reckons the pointer's place on the screen from it, which
    // the pointer follower moves by, and it drops a motion that seems to go nowhere. Elsewhere
    // the corner is Qt's best guess, and a drop-down list is placed by it.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_FIXED_POSITIONS") &&
        wayland::CompositorOffersPlasmaShell())
        qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
}

bool HasWindowOpacity()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("xcb") || name == QLatin1String("windows") ||
           name == QLatin1String("cocoa");
}

// Qt names its Wayland platforms by the buffer integration too ("wayland-egl").
bool IsWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

// KWin takes the places that the program gives its window, and Qt keeps each as the window's
// position (see PrepareWindowSystem).
bool PlacesItsOwnWindow()
{
    return wayland::HasPlasmaShell() &&
           qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_FIXED_POSITIONS");
}

} // namespace

bool SystemMoveEndsWith(Qt::MouseButton button)
{
    if (!IsWayland())
        return button == Qt::LeftButton;
    // Where KWin lets the program place its window, the program moves it itself, so that it
    // knows where the window is left.
    if (PlacesItsOwnWindow())
        return false;
    if (wayland::CompositorIsMutter())
        return button == Qt::LeftButton;
    return true;
}

bool CanSkipTaskbar()
{
    return !IsWayland() || wayland::HasPlasmaShell();
}

bool CanPlaceWindows()
{
    return !IsWayland() || PlacesItsOwnWindow();
}

bool TellsWindowsPlace()
{
    return !IsWayland();
}

void PlaceWindow(QWidget *window, QPoint topLeft)
{
    window->move(topLeft);
    if (IsWayland())
        wayland::Place(window, topLeft);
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

// A window's property, of the given type (or of any), or nothing.
QByteArray Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, type, 0, 4096);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    QByteArray value;
    if (reply && (type == XCB_GET_PROPERTY_TYPE_ANY || reply->type == type))
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

} // namespace

namespace {

// The task-bar hint is an EWMH state that Qt does not set for a tool window. It is written on
// the unmapped window; Qt merges its own states into it when it maps the window.
void SkipTaskbarX11(QWidget *window)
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

} // namespace

// EWMH's "every desktop" is the desktop number 0xFFFFFFFF. A window manager reads it when it
// takes the window, so it is written on the unmapped window; Qt writes no desktop of its own.
void ShowOnAllDesktops(QWidget *window)
{
    xcb_connection_t *connection = Connection();
    if (!connection)
        return;
    const xcb_atom_t desktop = Atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    const std::uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), desktop,
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    xcb_flush(connection);
}

namespace {

// The name the window manager gives itself on its EWMH check window, or nothing.
QByteArray WindowManagerName(xcb_connection_t *connection)
{
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (check == XCB_ATOM_NONE || !screen)
        return {};
    const QByteArray found = Property(connection, screen->root, check, XCB_ATOM_WINDOW);
    if (found.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t manager;
    std::memcpy(&manager, found.constData(), sizeof manager);
    return Property(connection, manager, Atom(connection, "_NET_WM_NAME"),
                    Atom(connection, "UTF8_STRING"));
}

} // namespace

// Weston's XWayland shows neither a window transient for one that is not mapped, as Qt makes a
// tool window or a dialog (transient for the program's group leader, which is never mapped),
// nor a utility window without a parent. Under it the window is a plain one.
void KeepShowable(QWidget *window)
{
    xcb_connection_t *connection = Connection();
    if (connection && WindowManagerName(connection) == "Weston WM")
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
}

namespace {

std::atomic<xcb_connection_t *> g_watchedConnection{nullptr};

// Qt's X11 plugin calls exit(1) from inside the event loop when it finds its connection
// broken. That runs this: the display is gone for good, nothing is left to show or save, and
// the kernel lets go of the lock with the process, so the program ends as after "X".
void EndIfTheDisplayWasLost()
{
    xcb_connection_t *connection = g_watchedConnection.load();
    if (connection && xcb_connection_has_error(connection))
        std::_Exit(0);
}

// Watches the X connection for as long as the application has one.
void WatchX11(bool watch)
{
    static const bool registered = std::atexit(EndIfTheDisplayWasLost) == 0;
    g_watchedConnection = watch && registered ? Connection() : nullptr;
}

} // namespace

#else

namespace {
void WatchX11(bool) {}
} // namespace

namespace {
// A tool window already stays off the Windows task bar and the macOS Dock.
void SkipTaskbarX11(QWidget *) {}
} // namespace

// Windows' and macOS's own virtual desktops are left to their users.
void ShowOnAllDesktops(QWidget *) {}

void KeepShowable(QWidget *) {}

#endif

void SkipTaskbar(QWidget *window)
{
    if (IsWayland())
        wayland::SkipTaskbar(window);
    else
        SkipTaskbarX11(window);
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt's Wayland plugin says that the connection broke and then calls _exit(-1), which runs
// nothing of ours; its message is the one moment the program hears of it. (With
// QT_WAYLAND_RECONNECT set, Qt connects anew instead, and the program goes on.)
void EndIfWaylandWasLost(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_previousHandler(type, context, text);
    const bool lost =
        text.startsWith(QLatin1String("The Wayland connection experienced a fatal error")) ||
        (text.startsWith(QLatin1String("The Wayland connection broke")) &&
         !qEnvironmentVariableIsSet("QT_WAYLAND_RECONNECT"));
    if (type == QtWarningMsg && lost)
        std::_Exit(0);
}

} // namespace

DisplayLossWatch::DisplayLossWatch()
{
    WatchX11(true);
    if (IsWayland())
        g_previousHandler = qInstallMessageHandler(EndIfWaylandWasLost);
}

DisplayLossWatch::~DisplayLossWatch()
{
    WatchX11(false);
    if (g_previousHandler)
        qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

// ---- Bringing the running copy forward --------------------------------------------------------

#if HALVORA_HAVE_XCB

namespace {

const char *const kRunningCopyProperty = "_HALVORA_RUNNING_COPY";

// What the running copy's window is marked with: its lock's name, hashed, so that other programs
// on the display learn no path of the user's.
QByteArray RunningCopyMark(const QString &lockName)
{
    return QCryptographicHash::hash(lockName.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// The window ids (or atoms, the same 32 bits) that a property holds.
QList<xcb_window_t> Windows(const QByteArray &ids)
{
    QList<xcb_window_t> windows(ids.size() / qsizetype(sizeof(xcb_window_t)));
    if (!windows.isEmpty())
        std::memcpy(windows.data(), ids.constData(),
                    std::size_t(windows.size()) * sizeof(xcb_window_t));
    return windows;
}

// The programs' windows: the window manager's list of them, or without one the top-level
// windows themselves.
QList<xcb_window_t> TopLevelWindows(xcb_connection_t *connection, xcb_window_t root)
{
    const QList<xcb_window_t> managed =
        Windows(Property(connection, root, Atom(connection, "_NET_CLIENT_LIST")));
    if (!managed.isEmpty())
        return managed;
    QList<xcb_window_t> children;
    const xcb_query_tree_cookie_t cookie = xcb_query_tree(connection, root);
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, cookie, nullptr)) {
        const xcb_window_t *first = xcb_query_tree_children(tree);
        children = QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return children;
}

bool Viewable(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(connection, window);
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(connection, cookie, nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

void Activate(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
    const QList<xcb_window_t> supported =
        Windows(Property(connection, root, Atom(connection, "_NET_SUPPORTED")));
    if (active != XCB_ATOM_NONE && supported.contains(active)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = active;
        // Asked for as a pager asks, on the user's behalf: the user has just started the program
        // to reach it, which a manager that guards the focus would otherwise refuse.
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else if (Viewable(connection, window)) {
        // No window manager: the window goes on top and takes the keyboard itself.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
}

} // namespace

void MarkRunningCopy(QWidget *window, const QString &lockName)
{
    xcb_connection_t *connection = Connection();
    const xcb_atom_t property = connection ? Atom(connection, kRunningCopyProperty) : 0;
    if (!connection || property == XCB_ATOM_NONE)
        return;
    const QByteArray mark = RunningCopyMark(lockName);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property,
                        XCB_ATOM_STRING, 8, std::uint32_t(mark.size()), mark.constData());
    xcb_flush(connection);
}

bool BringRunningCopyForward(const QString &lockName)
{
    xcb_connection_t *connection = Connection();
    const xcb_atom_t property = connection ? Atom(connection, kRunningCopyProperty) : 0;
    if (!connection || property == XCB_ATOM_NONE)
        return false;
    const QByteArray mark = RunningCopyMark(lockName);
    bool found = false;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem && !found;
         xcb_screen_next(&roots)) {
        const xcb_window_t root = roots.data->root;
        for (const xcb_window_t window : TopLevelWindows(connection, root)) {
            if (Property(connection, window, property) == mark) {
                Activate(connection, root, window);
                found = true;
                break;
            }
        }
    }
    // A round trip, so that the request has reached the server before this copy ends.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return found;
}

#elif !defined(Q_OS_WIN)

// macOS: the running copy is not found yet. (Windows finds it in platform_win.cpp.)
void MarkRunningCopy(QWidget *, const QString &) {}
bool BringRunningCopyForward(const QString &)
{
    return false;
}

#endif
// ---- end of bringing the running copy forward ---------------------------------------------------

} // namespace window::platform
