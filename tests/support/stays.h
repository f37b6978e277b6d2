#pragma once

#include <QDeadlineTimer>
#include <QTest>

// Fails the test as soon as `expr` stops holding within `ms` milliseconds, the event loop
// running meanwhile: for what must not happen, which no wait for a condition can see.
#define QVERIFY_STAYS(expr, ms)                                                                    \
    do {                                                                                           \
        const QDeadlineTimer stays_deadline(ms);                                                   \
        do {                                                                                       \
            QVERIFY2(expr, "stopped holding: " #expr);                                             \
            QTest::qWait(5);                                                                       \
        } while (!stays_deadline.hasExpired());                                                    \
        QVERIFY2(expr, "stopped holding: " #expr);                                                 \
    } while (false)
