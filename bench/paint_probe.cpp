// Shows Halvora's window (or the moving-label baseline), steps its ticker by hand and sums the
// area of every paint event the window and its children receive, step by step.
//
// Usage: bench_paint_probe halvora|label [STEPS]
// Prints key=value lines for bench/run to read.

#include "baselines.h"
#include "form1.h"
#include "timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPaintEvent>
#include <QTime>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

class PaintCounter : public QObject {
public:
    void watch(QWidget *top)
    {
        top->installEventFilter(this);
        for (QWidget *child : top->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    qint64 take()
    {
        const qint64 area = m_area;
        m_area = 0;
        return area;
    }
    qint64 seen() const { return m_events; }
    const std::map<QString, qint64> &byWidget() const { return m_byWidget; }
    void forget() { m_byWidget.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            qint64 area = 0;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                area += qint64(rect.width()) * rect.height();
            m_area += area;
            m_byWidget[watched->objectName()] += area;
            ++m_events;
        }
        return false;
    }

private:
    qint64 m_area = 0;
    qint64 m_events = 0;
    std::map<QString, qint64> m_byWidget;
};

// Runs the event loop until nothing is pending, so a step's repaint lands within the step.
void Drain()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Settle(QWidget *top, const PaintCounter &counter)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000 &&
           !(top->windowHandle() && top->windowHandle()->isExposed() && counter.seen() > 0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Late expose events and deferred layout belong to start-up, not to the first step.
    const qint64 settled = clock.elapsed() + 300;
    while (clock.elapsed() < settled)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Figures {
    int steps = 0;
    qint64 total = 0, most = 0, least = -1, idle = 0;
};

Figures Measure(int steps, PaintCounter &counter, const std::function<void()> &step)
{
    Figures figures;
    counter.take();
    counter.forget();
    for (int i = 0; i < steps; ++i) {
        step();
        Drain();
        const qint64 area = counter.take();
        figures.total += area;
        figures.most = std::max(figures.most, area);
        figures.least = figures.least < 0 ? area : std::min(figures.least, area);
        if (area == 0)
            ++figures.idle;
    }
    figures.steps = steps;
    return figures;
}

void Print(const char *what, const Figures &figures, const PaintCounter &counter)
{
    std::printf("%s_steps=%d\n%s_total_px=%lld\n%s_mean_px=%.1f\n%s_max_px=%lld\n%s_min_px=%lld\n"
                "%s_steps_without_paint=%lld\n",
                what, figures.steps, what, static_cast<long long>(figures.total), what,
                figures.steps ? double(figures.total) / figures.steps : 0.0, what,
                static_cast<long long>(figures.most), what,
                static_cast<long long>(std::max<qint64>(figures.least, 0)), what,
                static_cast<long long>(figures.idle));
    for (const auto &[name, area] : counter.byWidget())
        std::printf("%s_px_by_%s=%lld\n", what, qPrintable(name.isEmpty() ? "unnamed" : name),
                    static_cast<long long>(area));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("halvora");
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 900;
    PaintCounter counter;
    std::printf("platform=%s\n", qPrintable(QGuiApplication::platformName()));

    if (mode == QLatin1String("label")) {
        bench::MovingLabelWindow window;
        window.setObjectName(QStringLiteral("window"));
        window.label()->setObjectName(QStringLiteral("label"));
        window.stop();
        counter.watch(&window);
        window.show();
        Settle(&window, counter);
        Print("ticker", Measure(steps, counter, [&] { window.step(); }), counter);
        return 0;
    }

    window::Form1 form;
    if (!form.load()) {
        std::fprintf(stderr, "another copy holds the lock\n");
        return 1;
    }
    // Stepped by hand below; a running timer would add steps nobody counted.
    form.timer1()->setPeriod(0);
    form.timer3()->setPeriod(0);
    QTime now(9, 0, 0);
    form.setClock([&now] { return now; });
    counter.watch(&form);
    form.show();
    Settle(&form, counter);

    Print("ticker", Measure(steps, counter, [&] { form.advanceTicker(); }), counter);
    std::printf("ticker_left_twips_at_end=%.0f\n", double(form.tickerLeft()));
    // Once a second the clock's text changes; its repaint is part of the steady cost too.
    Print("clock",
          Measure(20, counter,
                  [&] {
                      now = now.addSecs(1);
                      form.showClock();
                  }),
          counter);
    return 0;
}
