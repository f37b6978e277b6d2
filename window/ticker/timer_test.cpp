#include "stays.h"
#include "timer.h"

#include <QSignalSpy>
#include <QTest>

using window::Timer;

class TimerTest : public QObject {
    Q_OBJECT

private slots:
    void timerRunsNoFasterThanTheFloor_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("interval");
        QTest::newRow("stopped") << 0 << false << 0;
        QTest::newRow("1 ms") << 1 << true << 16;
        QTest::newRow("15 ms") << 15 << true << 16;
        QTest::newRow("16 ms") << 16 << true << 16;
        QTest::newRow("100 ms") << 100 << true << 100;
        QTest::newRow("negative") << -5 << false << 0;
    }

    void timerRunsNoFasterThanTheFloor()
    {
        QFETCH(int, requested);
        QFETCH(bool, running);
        QFETCH(int, interval);
        Timer timer(nullptr);
        timer.setPeriod(requested);
        QCOMPARE(timer.isRunning(), running);
        if (running)
            QCOMPARE(timer.effectiveInterval(), interval);
    }

    void suspendedTimerKeepsItsPeriodAndWakesNobody()
    {
        Timer timer(nullptr);
        QSignalSpy fired(&timer, &Timer::fired);
        timer.setPeriod(16);
        timer.setSuspended(true);
        QVERIFY(!timer.isRunning());
        QCOMPARE(timer.period(), 16);
        timer.fireAfter(5); // put off while suspended: nothing to put off
        QVERIFY(!timer.isRunning());
        QVERIFY_STAYS(fired.count() == 0, 60);
        timer.setSuspended(false);
        QVERIFY(timer.isRunning());
        QCOMPARE(timer.effectiveInterval(), 16);
    }

    void putOffFiringComesBackToThePeriod()
    {
        Timer timer(nullptr);
        QSignalSpy fired(&timer, &Timer::fired);
        timer.setPeriod(100);
        timer.fireAfter(30);
        QCOMPARE(timer.effectiveInterval(), 30);
        timer.setPeriod(100); // the same period again keeps the put-off firing
        QCOMPARE(timer.effectiveInterval(), 30);
        QTRY_COMPARE(fired.count(), 1);
        QCOMPARE(timer.effectiveInterval(), 100);
        timer.setPeriod(0);
        timer.fireAfter(30);
        QVERIFY(!timer.isRunning());
    }
};

QTEST_GUILESS_MAIN(TimerTest)
#include "timer_test.moc"
