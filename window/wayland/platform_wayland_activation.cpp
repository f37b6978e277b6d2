// xdg_activation_v1, by which a Wayland client hands another the right to bring a window
// forward: the copy started again asks a token for its own window while the user works in it,
// and the running copy activates its window with that token. Its objects live on an event
// queue of their own, on Qt's connection, as the rest of the module's do.
#include "platform_wayland_activation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

#include <cstdint>
#include <cstring>

namespace window::platform::wayland {

namespace {

void *IntegrationResource(const char *name)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? native->nativeResourceForIntegration(QByteArray(name)) : nullptr;
}

wl_surface *SurfaceOf(QWidget *widget)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QWindow *window = widget->windowHandle();
    return native && window ? static_cast<wl_surface *>(native->nativeResourceForWindow(
                                  QByteArrayLiteral("surface"), window))
                            : nullptr;
}

// The compositor's xdg_activation_v1, bound once on the module's own queue.
class Activation {
public:
    static Activation &instance()
    {
        static Activation activation;
        return activation;
    }

    QByteArray token(wl_surface *surface)
    {
        if (!m_activation)
            return {};
        xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(m_activation);
        QByteArray token;
        static const xdg_activation_token_v1_listener listener = {
            [](void *data, xdg_activation_token_v1 *, const char *given) {
                *static_cast<QByteArray *>(data) = given;
            }};
        xdg_activation_token_v1_add_listener(request, &listener, &token);
        // The input that the program had last: KWin lets the token's user take the focus from
        // a window only if that window was used before it.
        auto *seat = static_cast<wl_seat *>(IntegrationResource("wl_seat"));
        const auto serial =
            std::uint32_t(reinterpret_cast<quintptr>(IntegrationResource("serial")));
        if (seat && serial)
            xdg_activation_token_v1_set_serial(request, serial, seat);
        xdg_activation_token_v1_set_surface(request, surface);
        xdg_activation_token_v1_commit(request);
        for (int round = 0; round < 4 && token.isEmpty(); ++round)
            if (wl_display_roundtrip_queue(m_display, m_queue) < 0)
                break;
        xdg_activation_token_v1_destroy(request);
        return token;
    }

    bool activate(wl_surface *surface, const QByteArray &token)
    {
        if (!m_activation)
            return false;
        xdg_activation_v1_activate(m_activation, token.constData(), surface);
        wl_display_flush(m_display);
        return true;
    }

private:
    Activation()
    {
        m_display = static_cast<wl_display *>(IntegrationResource("wl_display"));
        if (!m_display)
            return;
        m_queue = wl_display_create_queue(m_display);
        auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(m_display));
        if (!m_queue || !wrapper)
            return;
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), m_queue);
        wl_registry *registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        static const wl_registry_listener listener = {
            [](void *data, wl_registry *registry, std::uint32_t name, const char *interface,
               std::uint32_t) {
                auto *self = static_cast<Activation *>(data);
                if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 &&
                    !self->m_activation)
                    self->m_activation = static_cast<xdg_activation_v1 *>(
                        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
            },
            [](void *, wl_registry *, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip_queue(m_display, m_queue);
    }

    wl_display *m_display = nullptr;
    wl_event_queue *m_queue = nullptr;
    xdg_activation_v1 *m_activation = nullptr;
};

} // namespace

QByteArray ActivationToken(QWidget *window)
{
    wl_surface *surface = SurfaceOf(window);
    return surface ? Activation::instance().token(surface) : QByteArray();
}

bool Activate(QWidget *window, const QByteArray &token)
{
    wl_surface *surface = SurfaceOf(window);
    return surface && !token.isEmpty() && Activation::instance().activate(surface, token);
}

} // namespace window::platform::wayland
