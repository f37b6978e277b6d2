// Built without KWin's plasma shell XML: the compositor is never asked for it, and the window
// goes without it.
#include "platform_wayland_parts.h"

namespace window::platform::wayland::plasma {

void Offered(wl_registry *, std::uint32_t, const char *, std::uint32_t) {}
void Withdrawn(std::uint32_t) {}

bool CompositorOffersPlasmaShell()
{
    return false;
}

bool HasPlasmaShell()
{
    return false;
}

void SkipTaskbar(QWidget *) {}
void Place(QWidget *, QPoint) {}

} // namespace window::platform::wayland::plasma
