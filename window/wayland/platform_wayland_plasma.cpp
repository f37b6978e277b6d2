// KWin's org_kde_plasma_shell, where the build has its XML: a window may ask to stay off task
// bars and switchers, and may set its own place.
#include "platform_wayland_parts.h"

#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#include "plasma-shell-client-protocol.h"

#include <cstring>
#include <optional>

namespace window::platform::wayland::plasma {

namespace {

org_kde_plasma_shell *g_shell = nullptr;
std::uint32_t g_shellName = 0;

org_kde_plasma_shell *Shell()
{
    CatchUp();
    return g_shell;
}

// What the program asked for one window, given to KWin whenever the window has a surface:
// Qt makes the surface when the window is shown and ends it when it is hidden, and KWin
// forgets everything with it.
class PlasmaWindow : public QObject {
public:
    static PlasmaWindow *of(QWidget *widget)
    {
        QWindow *window = widget->windowHandle();
        if (!window) {
            widget->winId();
            window = widget->windowHandle();
        }
        if (!window)
            return nullptr;
        auto *found = window->findChild<PlasmaWindow *>(QString(), Qt::FindDirectChildrenOnly);
        return found ? found : new PlasmaWindow(window);
    }

    void skipTaskbar()
    {
        m_skip = true;
        apply();
    }

    void place(QPoint topLeft)
    {
        m_place = topLeft;
        if (m_surface)
            org_kde_plasma_surface_set_position(m_surface, topLeft.x(), topLeft.y());
        Flush();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Expose:
            // Shown: Qt has made the surface, and KWin takes it before its first picture.
            makeSurface();
            break;
        case QEvent::Hide:
            // Before Qt ends the surface, which the plasma surface must not outlive.
            endSurface();
            break;
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                endSurface();
            else
                makeSurface();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit PlasmaWindow(QWindow *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
        makeSurface();
    }

    void makeSurface()
    {
        wl_surface *now = SurfaceOf(m_window);
        if (now == m_on && m_surface)
            return;
        endSurface();
        org_kde_plasma_shell *shell = Shell();
        if (!now || !shell)
            return;
        m_surface = org_kde_plasma_shell_get_surface(shell, now);
        m_on = now;
        apply();
    }

    void endSurface()
    {
        if (m_surface)
            org_kde_plasma_surface_destroy(m_surface);
        m_surface = nullptr;
        m_on = nullptr;
        Flush();
    }

    void apply()
    {
        if (!m_surface)
            return;
        if (m_skip) {
            org_kde_plasma_surface_set_skip_taskbar(m_surface, 1);
            org_kde_plasma_surface_set_skip_switcher(m_surface, 1);
        }
        if (m_place)
            org_kde_plasma_surface_set_position(m_surface, m_place->x(), m_place->y());
        Flush();
    }

    QWindow *m_window;
    org_kde_plasma_surface *m_surface = nullptr;
    wl_surface *m_on = nullptr; // the surface m_surface was made for
    bool m_skip = false;
    std::optional<QPoint> m_place;
};

} // namespace

void Offered(wl_registry *registry, std::uint32_t name, const char *interface,
             std::uint32_t version)
{
    // Version 5 brings set_skip_switcher, the last request used here.
    if (std::strcmp(interface, org_kde_plasma_shell_interface.name) == 0 && version >= 5 &&
        !g_shell) {
        g_shell = static_cast<org_kde_plasma_shell *>(
            wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, 5));
        g_shellName = name;
    }
}

void Withdrawn(std::uint32_t name)
{
    if (g_shell && name == g_shellName) {
        org_kde_plasma_shell_destroy(g_shell);
        g_shell = nullptr;
    }
}

// Asked on a connection of its own, before the application (and Qt's connection) exists.
bool CompositorOffersPlasmaShell()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, std::uint32_t, const char *interface, std::uint32_t) {
            if (std::strcmp(interface, org_kde_plasma_shell_interface.name) == 0)
                *static_cast<bool *>(data) = true;
        },
        [](void *, wl_registry *, std::uint32_t) {}};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}

bool HasPlasmaShell()
{
    return Shell() != nullptr;
}

void SkipTaskbar(QWidget *window)
{
    if (!HasPlasmaShell())
        return;
    if (PlasmaWindow *plasma = PlasmaWindow::of(window))
        plasma->skipTaskbar();
}

void Place(QWidget *window, QPoint topLeft)
{
    if (!HasPlasmaShell())
        return;
    if (PlasmaWindow *plasma = PlasmaWindow::of(window))
        plasma->place(topLeft);
}

} // namespace window::platform::wayland::plasma
