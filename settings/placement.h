#pragma once

#include <QPoint>

#include <optional>

namespace settings {

// Where the window was left, in logical pixels of the desktop: "Left" and "Top" under a
// "Window" group of its own in the same per-user store, beside the "Settings" section and
// never touching it. Kept as the digits of each number rather than as Qt's own point form, so
// that the file (or the registry) reads plainly and an edit by hand is easy to check.

// The stored place, or none when it was never stored or does not read as two whole numbers.
std::optional<QPoint> ReadPlacement();

// Writes the place straight through to the store; a failed write leaves the old one.
void SavePlacement(QPoint topLeft);

} // namespace settings
