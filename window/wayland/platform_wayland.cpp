// The Wayland compositor's own ways, asked through libwayland on Qt's connection: a module of
// its own, which the program loads only where it meets a Wayland compositor. The program's
// objects live on an event queue of their own, so Qt's dispatching never runs their handlers
// and theirs never runs Qt's. Each way is a part of its own (platform_wayland_*.cpp); this file
// reads the registry for them and hands the program the module's table.
#include "platform_wayland_parts.h"
#include "wayland_module.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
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

    void catchUp()
    {
        if (m_display && m_queue)
            wl_display_dispatch_queue_pending(m_display, m_queue);
    }

    bool roundtrip()
    {
        return m_display && m_queue && wl_display_roundtrip_queue(m_display, m_queue) >= 0;
    }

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
        plasma::Offered(registry, name, interface, version);
        activation::Offered(registry, name, interface, version);
        ticker::Offered(registry, name, interface, version);
    }

    static void globalRemoved(void *, wl_registry *, std::uint32_t name)
    {
        plasma::Withdrawn(name);
        activation::Withdrawn(name);
        ticker::Withdrawn(name);
    }

    wl_display *m_display = nullptr;
    wl_event_queue *m_queue = nullptr;
    wl_registry *m_registry = nullptr;
    bool m_mutter = false;
};

bool CompositorIsMutter()
{
    return Compositor::instance().isMutter();
}

const Module kModule = {&plasma::CompositorOffersPlasmaShell,
                        &CompositorIsMutter,
                        &plasma::HasPlasmaShell,
                        &plasma::SkipTaskbar,
                        &plasma::Place,
                        &activation::ActivationToken,
                        &activation::Activate,
                        &ticker::ShowTicker};

} // namespace

wl_display *Display()
{
    return Compositor::instance().display();
}

void CatchUp()
{
    Compositor::instance().catchUp();
}

bool Roundtrip()
{
    return Compositor::instance().roundtrip();
}

void Flush()
{
    if (wl_display *display = Display())
        wl_display_flush(display);
}

wl_surface *SurfaceOf(QWindow *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native && window ? static_cast<wl_surface *>(native->nativeResourceForWindow(
                                  QByteArrayLiteral("surface"), window))
                            : nullptr;
}

} // namespace window::platform::wayland

extern "C" Q_DECL_EXPORT const window::platform::wayland::Module *
halvora_wayland_module(int interface)
{
    using namespace window::platform::wayland;
    static_assert(std::is_same_v<decltype(&halvora_wayland_module), ModuleEntry>);
    return interface == kModuleInterface ? &kModule : nullptr;
}
