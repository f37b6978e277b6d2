#pragma once

// The Wayland module's part for xdg_activation_v1 (platform_wayland_activation.cpp), which its
// table hands out.

#include <QByteArray>

class QWidget;

namespace window::platform::wayland {

// A token that lets another client bring its window forward on this window's behalf, asked for
// the window's surface and the input that the program had last; nothing where the compositor
// offers no xdg_activation_v1, the window has no surface, or the compositor answers nothing.
QByteArray ActivationToken(QWidget *window);

// Brings the window forward with a token given to another client; false where that cannot be
// asked.
bool Activate(QWidget *window, const QByteArray &token);

} // namespace window::platform::wayland
