// The hand-over from a copy started again to the running one: what is sent to a lock's running
// copy reaches that copy alone, whole, and only while it listens.
#include "running_copy_unix.h"

#include <QObject>
#include <QTest>
#include <QUuid>

#include <memory>

using window::ListenAsRunningCopy;
using window::TellRunningCopy;

namespace {

// A lock of this run's own, so that tests running at once, or a real widget, never meet.
QString ScratchLock(const char *name)
{
    return QStringLiteral("/scratch/%1/%2.lock")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), QLatin1String(name));
}

} // namespace

class RunningCopyTest : public QObject {
    Q_OBJECT

private slots:
    void messageReachesTheListenerOfItsLock_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("a compositor's token") << QByteArray("kwin-1");
        QTest::newRow("a long token") << QByteArray(1024, 't');
        QTest::newRow("bytes of every value") << QByteArray("\x01\xff\x7f token", 9);
    }

    void messageReachesTheListenerOfItsLock()
    {
        QFETCH(QByteArray, message);
        const QString lock = ScratchLock("own");
        QObject running;
        QList<QByteArray> received;
        QVERIFY(
            ListenAsRunningCopy(&running, lock, [&](const QByteArray &got) { received << got; }));
        QVERIFY(TellRunningCopy(lock, message));
        QTRY_COMPARE(received, QList<QByteArray>{message});
    }

    void anotherLocksCopyHearsNothing()
    {
        const QString lock = ScratchLock("own");
        QObject running;
        int received = 0;
        QVERIFY(ListenAsRunningCopy(&running, lock, [&](const QByteArray &) { ++received; }));
        QVERIFY(!TellRunningCopy(ScratchLock("other"), "kwin-1"));
        QVERIFY(TellRunningCopy(lock, "kwin-2"));
        QTRY_COMPARE(received, 1);
    }

    // Nothing is sent that the running copy would drop or could not tell from nothing.
    void emptyOrOversizedIsNotSent_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty: no token was given") << QByteArray();
        QTest::newRow("longer than any token") << QByteArray(1025, 't');
    }

    void emptyOrOversizedIsNotSent()
    {
        QFETCH(QByteArray, message);
        const QString lock = ScratchLock("own");
        QObject running;
        QVERIFY(ListenAsRunningCopy(&running, lock, [](const QByteArray &) {}));
        QVERIFY(!TellRunningCopy(lock, message));
    }

    void oneListenerALockAndNoneOnceItIsGone()
    {
        const QString lock = ScratchLock("own");
        auto running = std::make_unique<QObject>();
        QVERIFY(ListenAsRunningCopy(running.get(), lock, [](const QByteArray &) {}));
        QObject second;
        QVERIFY(!ListenAsRunningCopy(&second, lock, [](const QByteArray &) {}));
        running.reset();
        QVERIFY(!TellRunningCopy(lock, "kwin-1"));
        // the name is free again for the next running copy
        QVERIFY(ListenAsRunningCopy(&second, lock, [](const QByteArray &) {}));
    }
};

QTEST_GUILESS_MAIN(RunningCopyTest)
#include "running_copy_unix_test.moc"
