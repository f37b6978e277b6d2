// A module built without wayland-protocols' xdg-activation XML: no window is brought forward.
#include "platform_wayland_parts.h"

#include <QByteArray>

namespace window::platform::wayland::activation {

void Offered(wl_registry *, std::uint32_t, const char *, std::uint32_t) {}
void Withdrawn(std::uint32_t) {}

QByteArray ActivationToken(QWidget *)
{
    return {};
}

bool Activate(QWidget *, const QByteArray &)
{
    return false;
}

} // namespace window::platform::wayland::activation
