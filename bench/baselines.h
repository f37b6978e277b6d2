#pragma once

// The two windows Halvora is measured against. Both are Halvora's size and kind of window, so
// that the difference is only what Halvora does inside it.

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace bench {

// Wakes up every 16 ms and does nothing: the least a window with a running timer can cost.
class BareWindow : public QWidget {
public:
    BareWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    {
        setFixedSize(563, 140);
        setWindowOpacity(128 / 255.0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start(16);
    }

    virtual void step() {}
    // The repaint probe steps the window itself.
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// The same window with one plain label moved 4/3 px a step along the ticker's path, wrapping
// where the ticker wraps: the least a scrolling line can cost.
class MovingLabelWindow : public BareWindow {
public:
    MovingLabelWindow()
        : m_label(new QLabel(QStringLiteral("halvora@example.com "), this))
    {
        m_label->setGeometry(-200, 120, 201, 17);
    }

    QLabel *label() const { return m_label; }

    void step() override
    {
        m_left += 4.0f / 3.0f;
        if (m_left >= 560.0f)
            m_left = -568.0f;
        m_label->move(qRound(m_left), m_label->y());
    }

private:
    QLabel *m_label;
    float m_left = -200.0f;
};

} // namespace bench
