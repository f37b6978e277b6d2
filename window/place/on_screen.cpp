/*
 * Decides where a window's top-left corner goes, using plain rectangle arithmetic and no shared
 * state. A stored place is first checked for coordinates that rule it out, then handed to the
 * fitting step. That step keeps the place if the screens jointly cover the window, and otherwise
 * picks one screen and clamps the window into it. Far edges are computed as left plus width and
 * top plus height, one past the last pixel, because QRect's right() and bottom() name the last
 * pixel itself.
 */
#include "on_screen.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace window {

namespace {

qint64 Area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// Whether the union of the screens covers every pixel of the window: the window is cut along
// every screen edge that crosses it, and each piece must lie on some screen.
bool Covered(const QRect &window, const QList<QRect> &screens)
{
    std::set<int> xs{window.left(), window.left() + window.width()};
    std::set<int> ys{window.top(), window.top() + window.height()};
    for (const QRect &screen : screens) {
        for (const int x : {screen.left(), screen.left() + screen.width()})
            if (x > window.left() && x < window.left() + window.width())
                xs.insert(x);
        for (const int y : {screen.top(), screen.top() + screen.height()})
            if (y > window.top() && y < window.top() + window.height())
                ys.insert(y);
    }
    for (auto x = xs.begin(); std::next(x) != xs.end(); ++x)
        for (auto y = ys.begin(); std::next(y) != ys.end(); ++y) {
            // No screen edge runs through a piece, so its top-left pixel answers for all of it.
            const QPoint piece(*x, *y);
            if (std::none_of(screens.begin(), screens.end(),
                             [&](const QRect &screen) { return screen.contains(piece); }))
                return false;
        }
    return true;
}

// How far apart two rectangles are (0 when they touch or overlap), in pixels along each axis.
qint64 Gap(const QRect &a, const QRect &b)
{
    const auto apart = [](int aFrom, int aTo, int bFrom, int bTo) -> qint64 {
        return std::max<qint64>({0, qint64(bFrom) - aTo, qint64(aFrom) - bTo});
    };
    const qint64 dx = apart(a.left(), a.left() + a.width(), b.left(), b.left() + b.width());
    const qint64 dy = apart(a.top(), a.top() + a.height(), b.top(), b.top() + b.height());
    // Left squared, since distances are only compared with each other.
    return dx * dx + dy * dy;
}

// The list must not be empty, and the result refers into it. On a full tie the earlier screen
// wins.
const QRect &Nearest(const QRect &window, const QList<QRect> &screens)
{
    return *std::min_element(screens.begin(), screens.end(), [&](const QRect &a, const QRect &b) {
        const qint64 overlapA = Area(a.intersected(window));
        const qint64 overlapB = Area(b.intersected(window));
        if (overlapA != overlapB)
            return overlapA > overlapB;
        return Gap(window, a) < Gap(window, b);
    });
}

int Clamp(int value, int low, int high)
{
    // The low bound wins when the bounds cross: a 1200 wide window on a 1024 wide screen at 0
    // gives high = -176, so 300 becomes -176 and then 0.
    return std::max(low, std::min(value, high));
}

} // namespace

QPoint FitOnScreens(const QRect &window, const QList<QRect> &screens)
{
    QList<QRect> usable;
    for (const QRect &screen : screens)
        if (!screen.isEmpty())
            usable << screen;
    if (usable.isEmpty() || Covered(window, usable))
        return window.topLeft();
    const QRect &screen = Nearest(window, usable);
    // Right and bottom first, so that a window larger than the screen shows its top-left part.
    return {Clamp(window.left(), screen.left(), screen.left() + screen.width() - window.width()),
            Clamp(window.top(), screen.top(), screen.top() + screen.height() - window.height())};
}

std::optional<QPoint> StoredPlace(const QRect &stored, const QList<QRect> &screens)
{
    const auto inRange = [](qint64 v) { return std::llabs(v) <= kFarthestCoordinate; };
    // The sums are widened before adding, so a huge stored value cannot overflow here, and the int
    // sums below stay small once this has passed.
    if (!inRange(stored.left()) || !inRange(stored.top()) ||
        !inRange(qint64(stored.left()) + stored.width()) ||
        !inRange(qint64(stored.top()) + stored.height()))
        return std::nullopt;
    // With no screens all_of would be true and reject any negative place.
    if (!screens.isEmpty()) {
        const auto beyond = [&](auto edge) {
            return std::all_of(screens.begin(), screens.end(), edge);
        };
        // With width 563 and a screen at 0, left -563 ends at 0 and is refused, while -562 leaves
        // one column visible and is moved to 0.
        if (stored.left() < 0 &&
            beyond([&](const QRect &s) { return stored.left() + stored.width() <= s.left(); }))
            return std::nullopt;
        if (stored.top() < 0 &&
            beyond([&](const QRect &s) { return stored.top() + stored.height() <= s.top(); }))
            return std::nullopt;
    }
    return FitOnScreens(stored, screens);
}

} // namespace window
