#pragma once

// What the Wayland compositor that the program talks to offers beyond the core protocols; only
// platform.cpp and the ticker's row use it. Every function is safe to call on any platform, before
// or after the window exists: where the compositor (or the build) lacks something, it reports so
// and does nothing.

#include <QByteArray>
#include <QPoint>

class QColor;
class QPixmap;
class QRect;
class QWidget;

namespace window::platform::wayland {

// Whether the compositor named in the environment offers KWin's org_kde_plasma_shell, asked on
// a connection of its own before the application exists (and never where a launcher handed
// the program a connection of its own, which only Qt may take).
bool CompositorOffersPlasmaShell();

// GNOME's mutter ends the move it runs for a window at the release of the left button (or
// of the one it resizes with), and at no other: a move started with the right button goes on
// after that button is up.
bool CompositorIsMutter();

// KWin's org_kde_plasma_shell: a window may ask to stay off task bars and switchers, and may
// set its own place. The compositor tells the program nothing of where a window is, so where
// it is used the program knows only the places it set itself.
bool HasPlasmaShell();

// Asks for the window to stay off task bars and switchers, from when its surface exists.
void SkipTaskbar(QWidget *window);

// Tells the compositor to put the window at topLeft (global logical pixels), now or as soon
// as its surface exists.
void Place(QWidget *window, QPoint topLeft);

// xdg_activation_v1: a token asked for the window's surface, with which another client may
// bring its own window forward (nothing where the compositor offers none), and the window
// brought forward with a token that another client was given.
QByteArray ActivationToken(QWidget *window);
bool Activate(QWidget *window, const QByteArray &token);

// Shows the ticker's row (`row`) through the compositor: `picture` at `now` and `back` beside
// it, both in the row's logical pixels, with `before` (where the picture was) and `now` as
// what changed. True when the compositor shows it: the row must then paint nothing of its own
// where it lies, only a clear hole, whenever Qt paints it. False where it cannot: the row
// paints itself as ever.
bool ShowTicker(QWidget *row, const QPixmap &picture, const QColor &back, const QRect &before,
                const QRect &now);

} // namespace window::platform::wayland
