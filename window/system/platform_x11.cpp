// What the program asks of an X server and its window manager: the hints that keep the window
// off task bars and on every workspace, the window manager's move, and the running copy's mark.
#include "platform_x11.h"
#include "platform.h"

#include "x11_connection.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace window::platform {

using x11::Atom;
using x11::Connection;
using x11::Property;

namespace {

// Adds states to the _NET_WM_STATE of a window not yet mapped: a window manager reads them
// when it takes the window, and Qt merges its own states into them when it maps it.
void AddStates(QWidget *window, std::initializer_list<const char *> names)
{
    xcb_connection_t *connection = Connection();
    const xcb_atom_t state =
        connection ? Atom(connection, "_NET_WM_STATE") : xcb_atom_t(XCB_ATOM_NONE);
    if (state == XCB_ATOM_NONE)
        return;
    QList<xcb_atom_t> atoms;
    for (const char *name : names)
        if (const xcb_atom_t atom = Atom(connection, name); atom != XCB_ATOM_NONE)
            atoms << atom;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state,
                        XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()), atoms.constData());
    xcb_flush(connection);
}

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

// The task-bar hint is an EWMH state that Qt does not set for a tool window. A plain window
// (see KeepShowable) is one that a switcher would list as well: KWin leaves out a window in
// its own skip-switcher state.
void SkipTaskbarX11(QWidget *window)
{
    if ((window->windowFlags() & Qt::WindowType_Mask) == Qt::Window)
        AddStates(window, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                           "_KDE_NET_WM_STATE_SKIP_SWITCHER"});
    else
        AddStates(window, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
}

// EWMH's "every desktop" is the desktop number 0xFFFFFFFF, and its sticky state says the same:
// xfwm4 takes the number alone for its last workspace (and leaves the window unmapped on the
// current one), but honours the state. Both are read when the window manager takes the
// window, so they are written on the unmapped window; Qt writes no desktop of its own.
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
    AddStates(window, {"_NET_WM_STATE_STICKY"});
}

// Qt makes a tool window or a dialog transient for the program's group leader, which is never
// mapped. Weston's XWayland shows neither such a window nor a utility window without a parent;
// KWin keeps a transient window on the workspace of the window it belongs to, whatever its
// hints say, so on one workspace only. Under both the window is a plain one.
void KeepShowable(QWidget *window)
{
    xcb_connection_t *connection = Connection();
    if (!connection)
        return;
    const QByteArray manager = WindowManagerName(connection);
    if (manager == "Weston WM" || manager == "KWin")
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

} // namespace

void WatchX11(bool watch)
{
    static const bool registered = std::atexit(EndIfTheDisplayWasLost) == 0;
    g_watchedConnection = watch && registered ? Connection() : nullptr;
}

// ---- The window manager's move -----------------------------------------------------------------

namespace {

// EWMH's action that calls off a move or a resize.
constexpr std::uint32_t kCancelMove = 11;

std::uint16_t ButtonsHeld(xcb_connection_t *connection)
{
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(
        connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root);
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(connection, cookie, nullptr);
    const std::uint16_t held = reply ? reply->mask : 0;
    std::free(reply);
    return held;
}

bool LeftButtonDown(xcb_connection_t *connection)
{
    return ButtonsHeld(connection) & XCB_BUTTON_MASK_1;
}

// The window manager takes the pointer for its move and ends the move at the release it sees
// then. A release that came before that (a press and release sent together, a touchpad's tap)
// is never seen by it, and the window would follow the pointer with no button held. The
// button is read from the server itself while the move may run: once it is up, the move is
// called off, which ends a move still running with the window where it was and is ignored
// after one that ended at the release.
class SystemMoveWatch : public QObject {
public:
    static void watch(QWidget *window)
    {
        // One move at a time: a press that starts one while the last is watched takes it over.
        static QPointer<SystemMoveWatch> watching;
        if (!watching || watching->m_window != window)
            watching = new SystemMoveWatch(window);
        watching->m_poll.start();
    }

private:
    explicit SystemMoveWatch(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        m_poll.setInterval(15);
        connect(&m_poll, &QTimer::timeout, this, &SystemMoveWatch::check);
    }

    void check()
    {
        xcb_connection_t *connection = Connection();
        if (!connection) {
            m_poll.stop();
            return;
        }
        if (LeftButtonDown(connection))
            return;
        m_poll.stop();
        cancel(connection);
    }

    void cancel(xcb_connection_t *connection)
    {
        const xcb_atom_t moveResize = Atom(connection, "_NET_WM_MOVERESIZE");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        if (moveResize == XCB_ATOM_NONE)
            return;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(m_window->winId());
        message.type = moveResize;
        message.data.data32[2] = kCancelMove;
        message.data.data32[3] = XCB_BUTTON_INDEX_1;
        message.data.data32[4] = 1; // asked by the program itself
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(connection);
    }

    QWidget *m_window;
    QTimer m_poll;
};

} // namespace

bool StartSystemMoveX11(QWidget *window)
{
    xcb_connection_t *connection = Connection();
    QWindow *handle = window->windowHandle();
    if (!connection || !handle)
        return false;
    // Released already: the press was a click, and there is nothing to move.
    if (!LeftButtonDown(connection))
        return true;
    if (!handle->startSystemMove())
        return false;
    SystemMoveWatch::watch(window);
    return true;
}

bool PointerButtonHeldX11()
{
    xcb_connection_t *connection = Connection();
    return connection &&
           (ButtonsHeld(connection) & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
}

// ---- Bringing the running copy forward --------------------------------------------------------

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

void MarkRunningCopyX11(QWidget *window, const QString &lockName)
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

bool BringRunningCopyForwardX11(const QString &lockName)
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

} // namespace window::platform
