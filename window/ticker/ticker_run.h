#pragma once

#include "ticker.h"

#include <QObject>

#include <functional>

namespace window {

class Caption;
class TickerRow;
class Timer;

// The ticker's scrolling over time. Its position is a function of its own run time: a step
// falls every 16 ms after the run started (at the start, and at each release of a press that
// held it), and each firing of its timer takes the steps that are due, so a late or put-off
// firing loses none. While the caption is wholly outside its row the timer sleeps until the
// step that brings it back in; while the timer is suspended (nobody can see the window) it is
// not woken at all, and catchUp() puts the ticker where it would have scrolled to.
class TickerRun : public QObject {
    Q_OBJECT
public:
    // `timer` is the ticker's, with period 0 until start(); the caption is moved along its row.
    TickerRun(Caption *ticker, Timer *timer, QObject *parent);

    // The monotonic time in milliseconds that the steps are counted against (by default the
    // machine's own); set it before start().
    void setClock(std::function<qint64()> nowMs) { m_now = std::move(nowMs); }

    // Scrolling again from where it stands; nothing when it scrolls already (a release without
    // a press on the ticker).
    void start();
    // Held where the steps due have taken it.
    void hold();
    // Seen again: where it would have scrolled to, and the timer set for the next step.
    void catchUp();

    // One step now, whatever the time (for stepping it by hand).
    void step();
    float left() const { return m_position.left(); }

private:
    bool held() const;
    void run();
    void takeDueSteps();
    void schedule(bool onTheBeat);
    void show();

    Caption *m_ticker;
    Timer *m_timer;
    TickerRow *m_row;
    TickerPosition m_position;
    std::function<qint64()> m_now;
    qint64 m_runStartMs = 0; // when the run started, on m_now's clock
    qint64 m_runSteps = 0;   // steps taken since the run started
};

} // namespace window
