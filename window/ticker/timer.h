#pragma once

#include <QBasicTimer>
#include <QObject>

namespace window {

// A periodic timer with a period in milliseconds; 0 stops it.
//
// Periods below a desktop timer's resolution run at that resolution (16 ms, as a desktop's
// own timer does and as Qt's animations do): a 1 ms request would otherwise really fire a
// thousand times a second here, costing CPU for steps nobody can see.
//
// While what it drives cannot be seen the timer is suspended: it does not wake the program
// at all, and runs again at its period once resumed. Its owner may also put off the next
// firing when it knows that nothing would change before then.
class Timer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFloorMs = 16;

    explicit Timer(QObject *parent);

    int period() const { return m_period; }
    void setPeriod(int milliseconds);
    bool isRunning() const { return m_timer.isActive(); }
    int effectiveInterval() const { return m_interval; }

    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }
    // The next firing comes after `milliseconds` rather than after the period; the period
    // runs again from that firing. Nothing happens while stopped or suspended.
    void fireAfter(int milliseconds);

signals:
    void fired();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void apply();
    void start(int interval);

    // Fires straight to its owner, without a timer object's signal in between: the ticker's
    // steps come 60 times a second.
    QBasicTimer m_timer;
    int m_interval = 0;
    int m_period = 0;
    bool m_suspended = false;
    bool m_putOff = false;
};

} // namespace window
