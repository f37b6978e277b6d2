// Built without the viewporter's XML: the row paints every step of the ticker itself.
#include "platform_wayland_parts.h"

namespace window::platform::wayland::ticker {

void Offered(wl_registry *, std::uint32_t, const char *, std::uint32_t) {}
void Withdrawn(std::uint32_t) {}

bool ShowTicker(QWidget *, const QPixmap &, const QColor &, const QRect &, const QRect &)
{
    return false;
}

} // namespace window::platform::wayland::ticker
