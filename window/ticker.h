#pragma once

namespace window {

// The ticker's left edge in twips. All four constants are multiples of the step, so the
// wrap test is met exactly on every cycle even in single precision.
class TickerPosition {
public:
    static constexpr float kStart = -3000.0f;
    static constexpr float kStep = 20.0f;
    static constexpr float kWrapAt = 8400.0f;
    static constexpr float kRestart = -8520.0f;

    float left() const { return m_left; }

    void advance()
    {
        m_left += kStep;
        if (m_left == kWrapAt)
            m_left = kRestart;
    }

private:
    float m_left = kStart;
};

} // namespace window
