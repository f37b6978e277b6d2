// The Wayland compositor's own ways, asked through libwayland on Qt's connection: a module of
// its own, which the program loads only where it meets a Wayland compositor. The program's
// objects live on an event queue of their own, so Qt's dispatching never runs their handlers
// and theirs never runs Qt's.
#include "wayland_module.h"

#include "platform_wayland_activation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#if HALVORA_HAVE_PLASMA_SHELL
#include "plasma-shell-client-protocol.h"
#endif

#include <cstring>
#include <optional>
#include <type_traits>

namespace window::platform::wayland {

namespace {

// The globals that matter here, read once from the compositor's registry.
class Compositor {
public:
    static Compositor &instance()
    {
        static Compositor compositor;
        return compositor;
    }

    bool isMutter() const { return m_mutter; }
    wl_display *display() const { return m_display; }
    wl_event_queue *queue() const { return m_queue; }

    // Handles what the compositor said on the program's queue since last asked (a global
    // that went away, say) without waiting for anything.
    void catchUp()
    {
        if (m_display && m_queue)
            wl_display_dispatch_queue_pending(m_display, m_queue);
    }

#if HALVORA_HAVE_PLASMA_SHELL
    org_kde_plasma_shell *plasmaShell()
    {
        catchUp();
        return m_plasmaShell;
    }
#endif

private:
    Compositor()
    {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        m_display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration(
                                 QByteArrayLiteral("wl_display")))
                           : nullptr;
        if (!m_display)
            return;
        m_queue = wl_display_create_queue(m_display);
        auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(m_display));
        if (!m_queue || !wrapper)
            return;
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), m_queue);
        m_registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        static const wl_registry_listener listener = {&Compositor::global,
                                                      &Compositor::globalRemoved};
        wl_registry_add_listener(m_registry, &listener, this);
        // A compositor that does not answer leaves every question answered "no".
        wl_display_roundtrip_queue(m_display, m_queue);
    }

    static void global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                       std::uint32_t version)
    {
        auto *self = static_cast<Compositor *>(data);
        // GNOME's own shell protocol: no other compositor offers it.
        if (std::strcmp(interface, "gtk_shell1") == 0)
            self->m_mutter = true;
#if HALVORA_HAVE_PLASMA_SHELL
        // Version 5 brings set_skip_switcher, the last request used here.
        if (std::strcmp(interface, org_kde_plasma_shell_interface.name) == 0 && version >= 5 &&
            !self->m_plasmaShell) {
            self->m_plasmaShell = static_cast<org_kde_plasma_shell *>(
                wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, 5));
            self->m_plasmaShellName = name;
        }
#else
        (void)registry;
        (void)name;
        (void)version;
#endif
    }

    static void globalRemoved(void *data, wl_registry *, std::uint32_t name)
    {
#if HALVORA_HAVE_PLASMA_SHELL
        auto *self = static_cast<Compositor *>(data);
        if (self->m_plasmaShell && name == self->m_plasmaShellName) {
            org_kde_plasma_shell_destroy(self->m_plasmaShell);
            self->m_plasmaShell = nullptr;
        }
#else
        (void)data;
        (void)name;
#endif
    }

    wl_display *m_display = nullptr;
    wl_event_queue *m_queue = nullptr;
    wl_registry *m_registry = nullptr;
    bool m_mutter = false;
#if HALVORA_HAVE_PLASMA_SHELL
    org_kde_plasma_shell *m_plasmaShell = nullptr;
    std::uint32_t m_plasmaShellName = 0;
#endif
};

#if HALVORA_HAVE_PLASMA_SHELL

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
        flush();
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

    wl_surface *surface() const
    {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        return native ? static_cast<wl_surface *>(
                            native->nativeResourceForWindow(QByteArrayLiteral("surface"), m_window))
                      : nullptr;
    }

    void makeSurface()
    {
        wl_surface *now = surface();
        if (now == m_on && m_surface)
            return;
        endSurface();
        org_kde_plasma_shell *shell = Compositor::instance().plasmaShell();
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
        flush();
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
        flush();
    }

    static void flush()
    {
        if (wl_display *display = Compositor::instance().display())
            wl_display_flush(display);
    }

    QWindow *m_window;
    org_kde_plasma_surface *m_surface = nullptr;
    wl_surface *m_on = nullptr; // the surface m_surface was made for
    bool m_skip = false;
    std::optional<QPoint> m_place;
};

#endif

bool CompositorOffersPlasmaShell()
{
#if HALVORA_HAVE_PLASMA_SHELL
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
#else
    return false;
#endif
}

bool CompositorIsMutter()
{
    return Compositor::instance().isMutter();
}

#if HALVORA_HAVE_PLASMA_SHELL

bool HasPlasmaShell()
{
    return Compositor::instance().plasmaShell() != nullptr;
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

#else

bool HasPlasmaShell()
{
    return false;
}

void SkipTaskbar(QWidget *) {}
void Place(QWidget *, QPoint) {}

#endif

const Module kModule = {&CompositorOffersPlasmaShell,
                        &CompositorIsMutter,
                        &HasPlasmaShell,
                        &SkipTaskbar,
                        &Place,
                        &ActivationToken,
                        &Activate};

} // namespace

} // namespace window::platform::wayland

extern "C" Q_DECL_EXPORT const window::platform::wayland::Module *
halvora_wayland_module(int interface)
{
    using namespace window::platform::wayland;
    static_assert(std::is_same_v<decltype(&halvora_wayland_module), ModuleEntry>);
    return interface == kModuleInterface ? &kModule : nullptr;
}
