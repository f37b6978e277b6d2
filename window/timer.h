#pragma once

#include <QObject>
#include <QTimer>

namespace window {

// A periodic timer with a period in milliseconds; 0 stops it.
//
// Periods below a desktop timer's resolution run at that resolution (16 ms, as a desktop's
// own timer does and as Qt's animations do): a 1 ms request would otherwise really fire a
// thousand times a second here, costing CPU for steps nobody can see.
class Timer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFloorMs = 16;

    explicit Timer(QObject *parent);

    int period() const { return m_period; }
    void setPeriod(int milliseconds);
    bool isRunning() const { return m_timer.isActive(); }
    int effectiveInterval() const { return m_timer.interval(); }

signals:
    void fired();

private:
    QTimer m_timer;
    int m_period = 0;
};

} // namespace window
