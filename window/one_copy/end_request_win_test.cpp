// The running copy's window, as the installer and the uninstaller use it: found by its class,
// closing the watched window on WM_CLOSE, and gone with the watch.
#include "end_request.h"
#include "running_copy_win.h"
#include "scratch_user.h"
#include "stays.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

class CountsCloses : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

} // namespace

class EndRequestTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { ScratchUser::install(); }

private slots:
    void init() { QVERIFY2(!window::FindRunningCopy(), "a running copy's window was left over"); }

    void closeReachesTheWatchedWindowOnce()
    {
        CountsCloses widget;
        widget.show();
        const window::EndRequestWatch watch(&widget);
        const HWND found = window::FindRunningCopy();
        QVERIFY(found);
        QCOMPARE(SendMessageW(found, WM_CLOSE, 0, 0), LRESULT(0));
        // answered before the close runs, so that an installer waiting on it is not held
        QCOMPARE(widget.closes, 0);
        QTRY_COMPARE(widget.closes, 1);
        QVERIFY(!widget.isVisible());
        QVERIFY2(IsWindow(found), "the window must last as long as the program");
    }

    void sessionEndIsNeverRefused()
    {
        CountsCloses widget;
        const window::EndRequestWatch watch(&widget);
        QCOMPARE(SendMessageW(window::FindRunningCopy(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF),
                 LRESULT(TRUE));
        // a log-off another program cancelled: the session, and the widget, go on
        QCOMPARE(SendMessageW(window::FindRunningCopy(), WM_ENDSESSION, FALSE, 0), LRESULT(0));
        QVERIFY_STAYS(widget.closes == 0, 200);
    }

    void goneWithTheWatch()
    {
        CountsCloses widget;
        auto watch = std::make_unique<window::EndRequestWatch>(&widget);
        const HWND found = window::FindRunningCopy();
        QVERIFY(found);
        watch.reset();
        QVERIFY(!window::FindRunningCopy());
        QVERIFY(!IsWindow(found));
    }

    void closeAfterTheWindowWentDoesNothing()
    {
        auto widget = std::make_unique<CountsCloses>();
        const window::EndRequestWatch watch(widget.get());
        widget.reset();
        QCOMPARE(SendMessageW(window::FindRunningCopy(), WM_CLOSE, 0, 0), LRESULT(0));
        // whatever the message left for the event loop runs, with no window to close
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(EndRequestTest)
#include "end_request_win_test.moc"
