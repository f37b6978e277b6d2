#include "ticker_run.h"

#include "caption.h"
#include "layout.h"
#include "ticker_row.h"
#include "timer.h"

#include <chrono>

namespace window {

namespace {

qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TickerRun::TickerRun(Caption *ticker, Timer *timer, QObject *parent)
    : QObject(parent)
    , m_ticker(ticker)
    , m_timer(timer)
    , m_row(new TickerRow(ticker))
    , m_now(MonotonicMs)
{
    connect(m_timer, &Timer::fired, this, &TickerRun::run);
}

bool TickerRun::held() const
{
    return m_timer->period() == 0;
}

void TickerRun::start()
{
    if (!held())
        return;
    // Read before the timer starts, so that each firing is at least its steps' time later.
    m_runStartMs = m_now();
    m_runSteps = 0;
    m_timer->setPeriod(kTickerPeriodMs);
    schedule(true);
}

void TickerRun::hold()
{
    takeDueSteps();
    m_timer->setPeriod(0);
}

void TickerRun::catchUp()
{
    takeDueSteps();
    schedule(false);
}

void TickerRun::run()
{
    takeDueSteps();
    schedule(true);
}

void TickerRun::step()
{
    m_position.advance();
    ++m_runSteps;
    show();
}

// The steps due are those whose 16 ms have passed since the run started.
void TickerRun::takeDueSteps()
{
    if (held())
        return;
    const qint64 due = (m_now() - m_runStartMs) / Timer::kFloorMs;
    if (due <= m_runSteps)
        return;
    m_position.advanceBy(due - m_runSteps);
    m_runSteps = due;
    show();
}

// While the caption is wholly outside its row its steps change nothing on the screen: the
// timer then sleeps until the step that brings it back in. The step that takes it out (the
// wrap) is taken all the same: where the caption stands is what a screen reader is told, and
// it must not be left standing at the right edge while nothing is drawn there. `onTheBeat`
// says the timer already fires on the steps' times (it was just started, or has just fired for
// a step).
void TickerRun::schedule(bool onTheBeat)
{
    if (held() || m_timer->isSuspended())
        return;
    const qint64 steps =
        StepsToNextShown(m_position, m_ticker->width(), m_ticker->parentWidget()->width());
    if (steps == 1 && onTheBeat)
        return;
    const qint64 at = m_runStartMs + (m_runSteps + steps) * Timer::kFloorMs;
    m_timer->fireAfter(int(at - m_now()));
}

void TickerRun::show()
{
    m_row->moveTicker(PixelsOf(m_position.left()));
}

} // namespace window
