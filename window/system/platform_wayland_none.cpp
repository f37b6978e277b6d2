// Where the program is built without libwayland (Windows, macOS, or without its development
// files) no Wayland compositor is ever met: nothing of it is offered.
#include "platform_wayland.h"

namespace window::platform::wayland {

bool CompositorOffersPlasmaShell()
{
    return false;
}

bool CompositorIsMutter()
{
    return false;
}

bool HasPlasmaShell()
{
    return false;
}

void SkipTaskbar(QWidget *) {}
void Place(QWidget *, QPoint) {}

QByteArray ActivationToken(QWidget *)
{
    return {};
}

bool Activate(QWidget *, const QByteArray &)
{
    return false;
}

bool ShowTicker(QWidget *, const QPixmap &, const QColor &, const QRect &, const QRect &)
{
    return false;
}

} // namespace window::platform::wayland
