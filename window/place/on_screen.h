#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace window {

// Where a window goes so that all of it can be seen, in logical pixels of the desktop. Screens
// are given by their available areas (without panels and docks).

// The window's own place when the screens together cover all of it; otherwise the place on
// the nearest screen (the one it overlaps most, or the closest one when it overlaps none)
// that shows all of it, or its top-left part when it is larger than that screen. With no
// screens at all it stays where it is.
QPoint FitOnScreens(const QRect &window, const QList<QRect> &screens);

// Where a window left at a stored place goes at start. None for a place no desktop can have:
// beyond the window systems' coordinate range, or left of or above every screen at negative
// coordinates (an X desktop has none, and a value edited by hand is the likely cause); the
// window system then places the window itself.
std::optional<QPoint> StoredPlace(const QRect &stored, const QList<QRect> &screens);

// The farthest a window-system coordinate reaches (X11 keeps them in 16 bits).
inline constexpr int kFarthestCoordinate = 32767;

} // namespace window
