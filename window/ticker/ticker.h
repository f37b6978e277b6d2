#pragma once

#include <QRect>

#include <array>

namespace window {

// The ticker's left edge in twips. All four constants are multiples of the step, so the
// wrap test is met exactly on every cycle even in single precision.
class TickerPosition {
public:
    static constexpr float kStart = -3000.0f;
    static constexpr float kStep = 20.0f;
    static constexpr float kWrapAt = 8400.0f;
    static constexpr float kRestart = -8520.0f;
    // Ticks from one restart to the next.
    static constexpr long long kCycle = static_cast<long long>((kWrapAt - kRestart) / kStep);

    float left() const { return m_left; }

    void advance()
    {
        m_left += kStep;
        if (m_left == kWrapAt)
            m_left = kRestart;
    }

    // Where `ticks` calls of advance() would leave it, without making them one by one: the
    // ticker catches up at once after it has not been seen. Every sum stays a whole multiple
    // of the step well inside single precision, so the result is exactly the same.
    void advanceBy(long long ticks)
    {
        while (ticks > 0) {
            const auto toWrap = static_cast<long long>((kWrapAt - m_left) / kStep);
            if (ticks < toWrap) {
                m_left += static_cast<float>(ticks) * kStep;
                return;
            }
            ticks = (ticks - toWrap) % kCycle;
            m_left = kRestart;
        }
    }

private:
    float m_left = kStart;
};

// Where a left edge in twips is shown: at the nearest whole logical pixel, so that the text
// stays crisp.
int PixelsOf(float twips);

// How many steps on from `at` the next one that shows anything is, for a caption `width`
// logical pixels wide along a row `rowWidth` wide: the next step while any of the caption is
// in the row; while it is wholly outside, the step that brings it back in (the steps between
// change nothing on the screen, and the ticker sleeps through them).
long long StepsToNextShown(TickerPosition at, int width, int rowWidth);

// What a strip moving along its row from `from` to `to` (the same height, the same rows of
// pixels) uncovers: the part of its old place left of the new one and the part right of it,
// either or both empty.
std::array<QRect, 2> UncoveredSides(const QRect &from, const QRect &to);

// The columns of two places of a strip along its row (the same rows of pixels) as Qt repaints
// them: one rectangle where they overlap or touch, else each on its own; either or both empty.
std::array<QRect, 2> JoinedSpans(const QRect &a, const QRect &b);

// A rectangle of logical pixels in the window's device pixels at `scale`, as Qt's painter fills
// and draws it: each edge rounded on its own, halves up, so that rectangles that meet in
// logical pixels still meet.
QRect DevicePixelsOf(const QRect &logical, qreal scale);

} // namespace window
