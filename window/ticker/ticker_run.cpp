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

// Whether any of the caption, `width` pixels wide, would be inside a row that wide.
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

TickerRun::TickerRun(Caption *ticker, Timer *timer, QObject *parent)
    : QObject(parent)
    , m_ticker(ticker)
    , m_timer(timer)
    , m_row(new TickerRow(ticker))
    , m_now(MonotonicMs)
{
    connect(m_timer, &Timer::fired, this, &TickerRun::run);
    m_row->setOnReturned([this] { resume(); });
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
    takeBack();
    takeDueSteps();
    m_timer->setPeriod(0);
}

void TickerRun::catchUp()
{
    takeBack();
    takeDueSteps();
    schedule(false);
}

void TickerRun::run()
{
    takeDueSteps();
    schedule(true);
    handOver();
}

// Once the steps run on their timer, the window system may draw them without waking the
// program; it gives them back when anything may look closer or change.
void TickerRun::handOver()
{
    if (m_handedOver || held() || m_timer->isSuspended() ||
        !m_row->handOver({m_runStartMs, m_runSteps, m_position, Timer::kFloorMs}))
        return;
    m_handedOver = true;
    m_timer->setStandingBy(true);
}

void TickerRun::takeBack()
{
    if (!m_handedOver)
        return;
    m_row->takeBack();
    resume();
}

// Where the steps have taken the ticker meanwhile, and on this thread's timer again.
void TickerRun::resume()
{
    if (!m_handedOver)
        return;
    m_handedOver = false;
    m_timer->setStandingBy(false);
    takeDueSteps();
    schedule(false);
}

void TickerRun::step()
{
    takeBack();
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
    const int width = m_ticker->width();
    const int rowWidth = m_ticker->parentWidget()->width();
    TickerPosition ahead = m_position;
    qint64 steps = 1;
    if (!InView(ahead.left(), width, rowWidth)) {
        for (ahead.advance();
             !InView(ahead.left(), width, rowWidth) && steps <= TickerPosition::kCycle;
             ahead.advance())
            ++steps;
    }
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
