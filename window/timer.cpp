#include "timer.h"

#include <algorithm>

namespace window {

Timer::Timer(QObject *parent)
    : QObject(parent)
{
    // A coarse timer may fire up to 5 % early or late; the clock must change within a frame
    // of the second changing, and the ticker's steps are counted against elapsed time.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::fire);
}

void Timer::setPeriod(int milliseconds)
{
    m_period = std::max(0, milliseconds);
    apply();
}

void Timer::setSuspended(bool suspended)
{
    m_suspended = suspended;
    apply();
}

void Timer::apply()
{
    if (m_period == 0 || m_suspended) {
        m_timer.stop();
        m_putOff = false;
        return;
    }
    const int interval = std::max(m_period, kFloorMs);
    if (!m_timer.isActive() || (!m_putOff && m_timer.interval() != interval)) {
        m_putOff = false;
        m_timer.start(interval);
    }
}

void Timer::fireAfter(int milliseconds)
{
    if (m_period == 0 || m_suspended)
        return;
    m_putOff = true;
    m_timer.start(std::max(0, milliseconds));
}

void Timer::fire()
{
    if (m_putOff) {
        m_putOff = false;
        m_timer.start(std::max(m_period, kFloorMs));
    }
    emit fired();
}

} // namespace window
