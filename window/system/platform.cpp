// What the program asks of the window system, and which system's own file answers it
// (platform_x11.cpp, the Wayland module, platform_win.cpp).
#include "platform.h"

#include "platform_wayland.h"
#include "platform_x11.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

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

bool StartSystemMove(QWidget *window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return StartSystemMoveX11(window);
    QWindow *handle = window->windowHandle();
    return handle && handle->startSystemMove();
}

bool PointerButtonHeld()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && PointerButtonHeldX11();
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

} // namespace window::platform
