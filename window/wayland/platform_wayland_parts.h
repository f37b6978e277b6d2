#pragma once

// What the parts of the Wayland module share: the program's own queue on Qt's connection
// (platform_wayland.cpp), and each part's globals and functions. A part that the build cannot
// have (its protocol's XML is not installed) is a file of its own that offers nothing.

#include <QPoint>

#include <cstdint>

class QByteArray;
class QColor;
class QPixmap;
class QRect;
class QWidget;
class QWindow;
struct wl_display;
struct wl_registry;
struct wl_surface;

namespace window::platform::wayland {

// Qt's connection, with the program's globals read from the registry the first time it is
// asked; nothing where Qt has no Wayland connection.
wl_display *Display();
// Handles what the compositor said on the program's queue since last asked (a global that
// went away, say) without waiting for anything.
void CatchUp();
// Sends what was asked now, rather than when Qt next sends its own.
void Flush();
// Sends what was asked and handles the compositor's answers to it on the program's queue;
// false where the connection failed.
bool Roundtrip();
// The surface Qt shows the window on, while it has one.
wl_surface *SurfaceOf(QWindow *window);

// Each part hears of every global as the compositor offers it and takes it away, on the
// program's queue.
namespace plasma {
void Offered(wl_registry *registry, std::uint32_t name, const char *interface,
             std::uint32_t version);
void Withdrawn(std::uint32_t name);
bool CompositorOffersPlasmaShell();
bool HasPlasmaShell();
void SkipTaskbar(QWidget *window);
void Place(QWidget *window, QPoint topLeft);
} // namespace plasma

namespace activation {
void Offered(wl_registry *registry, std::uint32_t name, const char *interface,
             std::uint32_t version);
void Withdrawn(std::uint32_t name);
// A token another client may bring its own window forward with, asked for this window's
// surface and the input the program had last; nothing where the compositor offers no
// xdg_activation_v1 or does not answer.
QByteArray ActivationToken(QWidget *window);
// Brings the window forward with a token given to another client; false where that cannot be
// asked.
bool Activate(QWidget *window, const QByteArray &token);
} // namespace activation

namespace ticker {
void Offered(wl_registry *registry, std::uint32_t name, const char *interface,
             std::uint32_t version);
void Withdrawn(std::uint32_t name);
bool ShowTicker(QWidget *row, const QPixmap &picture, const QColor &back, const QRect &before,
                const QRect &now);
} // namespace ticker

} // namespace window::platform::wayland
