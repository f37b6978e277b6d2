#include "ticker.h"

#include "layout.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace window {

namespace {

// Whether any of the caption, `width` pixels wide, stands inside a row that wide.
bool InView(float left, int width, int rowWidth)
{
    const int x = PixelsOf(left);
    return x + width > 0 && x < rowWidth;
}

} // namespace

int PixelsOf(float twips)
{
    return qRound(twips / float(kTwipsPerPixel));
}

long long StepsToNextShown(TickerPosition at, int width, int rowWidth)
{
    long long steps = 1;
    if (InView(at.left(), width, rowWidth))
        return steps;
    // A caption that never comes into view (wider rows than any screen aside) stops at a
    // whole cycle rather than looping for ever.
    for (at.advance(); !InView(at.left(), width, rowWidth) && steps <= TickerPosition::kCycle;
         at.advance())
        ++steps;
    return steps;
}

std::array<QRect, 2> UncoveredSides(const QRect &from, const QRect &to)
{
    const auto side = [](const QRect &rect) { return rect.isEmpty() ? QRect() : rect; };
    if (from.isEmpty())
        return {};
    const int top = from.top(), bottom = from.bottom();
    return {side(QRect(QPoint(from.left(), top),
                       QPoint(std::min(from.right(), to.left() - 1), bottom))),
            side(QRect(QPoint(std::max(from.left(), to.right() + 1), top),
                       QPoint(from.right(), bottom)))};
}

std::array<QRect, 2> JoinedSpans(const QRect &a, const QRect &b)
{
    if (a.isEmpty() || b.isEmpty())
        return {a.isEmpty() ? b : a, QRect()};
    if (a.left() <= b.right() + 1 && b.left() <= a.right() + 1)
        return {a | b, QRect()};
    return {a, b};
}

QRect DevicePixelsOf(const QRect &logical, qreal scale)
{
    // Halves round up, left of the window too, where the picture starts as the caption
    // slides in.
    const auto edge = [scale](int at) { return int(std::floor(at * scale + 0.5)); };
    return QRect(QPoint(edge(logical.left()), edge(logical.top())),
                 QPoint(edge(logical.left() + logical.width()) - 1,
                        edge(logical.top() + logical.height()) - 1));
}

} // namespace window
