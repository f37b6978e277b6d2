#include "timer.h"

#include <algorithm>

namespace window {

Timer::Timer(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &Timer::fired);
}

void Timer::setPeriod(int milliseconds)
{
    m_period = std::max(0, milliseconds);
    if (m_period == 0) {
        m_timer.stop();
        return;
    }
    const int interval = std::max(m_period, kFloorMs);
    if (!m_timer.isActive() || m_timer.interval() != interval)
        m_timer.start(interval);
}

} // namespace window
