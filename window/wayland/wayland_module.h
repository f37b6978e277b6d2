#pragma once

// What the Wayland module does, as a table that the program takes from it once loaded
// (platform_wayland_loader.cpp loads it; platform_wayland.cpp is the module).

#include <QByteArray>
#include <QPoint>

class QColor;
class QPixmap;
class QRect;
class QWidget;

namespace window::platform::wayland {

// Raised with every change to Module, so that a module of another build is refused, not called.
inline constexpr int kModuleInterface = 3;

// Each function is asked only where the program talks to a Wayland compositor, or, for
// compositorOffersPlasmaShell, where one is to be found before the application exists.
struct Module {
    bool (*compositorOffersPlasmaShell)();
    bool (*compositorIsMutter)();
    bool (*hasPlasmaShell)();
    void (*skipTaskbar)(QWidget *window);
    void (*place)(QWidget *window, QPoint topLeft);
    // xdg_activation_v1 (platform_wayland_activation.cpp)
    QByteArray (*activationToken)(QWidget *window);
    bool (*activate)(QWidget *window, const QByteArray &token);
    bool (*showTicker)(QWidget *row, const QPixmap &picture, const QColor &back,
                       const QRect &before, const QRect &now);
};
// A table that grows or shrinks must come with a new kModuleInterface.
static_assert(sizeof(Module) == 8 * sizeof(void *) && kModuleInterface == 3);

// The module's one entry point, by this name: its table, or nothing for another interface.
using ModuleEntry = const Module *(*)(int interface);
inline constexpr char kModuleEntryName[] = "halvora_wayland_module";

} // namespace window::platform::wayland
