// A module built without wayland-protocols' xdg-activation XML: no window is brought forward.
#include "platform_wayland_activation.h"

namespace window::platform::wayland {

QByteArray ActivationToken(QWidget *)
{
    return {};
}

bool Activate(QWidget *, const QByteArray &)
{
    return false;
}

} // namespace window::platform::wayland
