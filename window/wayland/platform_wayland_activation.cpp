// xdg_activation_v1, by which a Wayland client hands another the right to bring a window
// forward: the copy started again asks a token for its own window while the user works in it,
// and the running copy activates its window with that token. Bound from the module's registry,
// on its own queue, as the other parts are.
#include "platform_wayland_parts.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

#include <cstdint>
#include <cstring>

namespace window::platform::wayland::activation {

namespace {

xdg_activation_v1 *g_activation = nullptr;
std::uint32_t g_activationName = 0;

void *IntegrationResource(const char *name)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? native->nativeResourceForIntegration(QByteArray(name)) : nullptr;
}

// The compositor's xdg_activation_v1, once the registry has been read.
xdg_activation_v1 *Activation()
{
    if (!Display())
        return nullptr;
    CatchUp();
    return g_activation;
}

} // namespace

void Offered(wl_registry *registry, std::uint32_t name, const char *interface, std::uint32_t)
{
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !g_activation) {
        g_activation = static_cast<xdg_activation_v1 *>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
        g_activationName = name;
    }
}

void Withdrawn(std::uint32_t name)
{
    if (g_activation && name == g_activationName) {
        xdg_activation_v1_destroy(g_activation);
        g_activation = nullptr;
    }
}

QByteArray ActivationToken(QWidget *window)
{
    wl_surface *surface = SurfaceOf(window->windowHandle());
    xdg_activation_v1 *activation = surface ? Activation() : nullptr;
    if (!activation)
        return {};
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    QByteArray token;
    static const xdg_activation_token_v1_listener listener = {
        [](void *data, xdg_activation_token_v1 *, const char *given) {
            *static_cast<QByteArray *>(data) = given;
        }};
    xdg_activation_token_v1_add_listener(request, &listener, &token);
    // The input that the program had last: KWin lets the token's user take the focus from a
    // window only if that window was used before it.
    auto *seat = static_cast<wl_seat *>(IntegrationResource("wl_seat"));
    const auto serial = std::uint32_t(reinterpret_cast<quintptr>(IntegrationResource("serial")));
    if (seat && serial)
        xdg_activation_token_v1_set_serial(request, serial, seat);
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_commit(request);
    for (int round = 0; round < 4 && token.isEmpty(); ++round)
        if (!Roundtrip())
            break;
    xdg_activation_token_v1_destroy(request);
    return token;
}

bool Activate(QWidget *window, const QByteArray &token)
{
    wl_surface *surface = SurfaceOf(window->windowHandle());
    xdg_activation_v1 *activation = surface && !token.isEmpty() ? Activation() : nullptr;
    if (!activation)
        return false;
    xdg_activation_v1_activate(activation, token.constData(), surface);
    Flush();
    return true;
}

} // namespace window::platform::wayland::activation
