#include "timer.h"

#include <QTimerEvent>

#include <algorithm>

namespace window {

Timer::Timer(QObject *parent)
    : QObject(parent)
{}

void Timer::start(int interval)
{
    // A coarse timer may fire up to 5 % early or late; the clock must change within a frame
    // of the second changing, and the ticker's steps are counted against elapsed time.
    m_timer.start(interval, Qt::PreciseTimer, this);
    m_interval = interval;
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
    if (!m_timer.isActive() || (!m_putOff && m_interval != interval)) {
        m_putOff = false;
        start(interval);
    }
}

void Timer::fireAfter(int milliseconds)
{
    if (m_period == 0 || m_suspended)
        return;
    m_putOff = true;
    start(std::max(0, milliseconds));
}

void Timer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    if (m_putOff) {
        m_putOff = false;
        start(std::max(m_period, kFloorMs));
    }
    emit fired();
}

} // namespace window
