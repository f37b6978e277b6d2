// How Windows asks the running widget to end: the user's session ends, or an installer needs
// the program's files.
#include "end_request.h"

#include "running_copy_win.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace window {

namespace {

// Windows may end the process at any moment once WM_ENDSESSION is answered, so the program
// ends as "X" ends it before it answers: the close stores a place still coming to rest, and
// every choice is in the registry already. The kernel lets go of the one-copy mutex with the
// process; Qt's own teardown would only give Windows time to kill it half-way.
void EndForTheSession(QWidget *window)
{
    if (window)
        window->close();
    TerminateProcess(GetCurrentProcess(), 0);
}

// Whichever of the program's windows hears of the session's end first answers for all of them.
bool AnswerSessionEnd(UINT message, WPARAM wParam, QWidget *window, LRESULT *result)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        *result = TRUE; // a widget never holds up a log-off
        return true;
    case WM_ENDSESSION:
        if (wParam) // FALSE: another program cancelled it, and the session goes on
            EndForTheSession(window);
        *result = 0;
        return true;
    default:
        return false;
    }
}

// Qt's windows get the session's messages too; this sees them before Qt does.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(QWidget *window)
        : m_window(window)
    {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const auto *msg = static_cast<const MSG *>(message);
        LRESULT answer = 0;
        if (!AnswerSessionEnd(msg->message, msg->wParam, m_window, &answer))
            return false;
        *result = answer;
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

LRESULT CALLBACK RunningCopyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *window = reinterpret_cast<QPointer<QWidget> *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (window && AnswerSessionEnd(message, wParam, *window, &result))
        return result;
    if (message == BringForwardMessage() && message != 0) {
        // The copy that asks has let this process take the foreground (the user has just
        // dismissed its notice); the window becomes the active one, as a click would make it.
        if (window && *window)
            // Gone with the window before it runs, the call is dropped.
            QTimer::singleShot(0, *window, [widget = window->data()] {
                widget->show();
                // Qt asks Windows only to flash a window of a program that is not active; the
                // foreground is this program's to take now, so it is taken directly.
                SetForegroundWindow(reinterpret_cast<HWND>(widget->winId()));
                widget->activateWindow();
            });
        return 0;
    }
    if (message == WM_CLOSE) {
        // Answered at once, so that the asker is not held; the close runs from Qt's own loop,
        // outside whatever loop of the window system's delivered this (a move, say).
        if (window && *window)
            QTimer::singleShot(0, *window, &QWidget::close);
        return 0; // the window itself goes with the program
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

ATOM RunningCopyClass()
{
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = RunningCopyProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kRunningCopyClass;
        return RegisterClassExW(&windowClass);
    }();
    return atom;
}

} // namespace

// The running copy is found by a hidden top-level window of a class of its own: FindWindow
// sees only top-level windows, Qt's class names change with its version and the window's
// flags, and only a top-level window hears of the session's end.
struct EndRequestWatch::Native {
    explicit Native(QWidget *w)
        : window(w)
        , filter(w)
    {}

    QPointer<QWidget> window;
    SessionEndFilter filter;
    HWND handle = nullptr;
};

EndRequestWatch::EndRequestWatch(QWidget *window)
    : m_native(std::make_unique<Native>(window))
{
    QCoreApplication::instance()->installNativeEventFilter(&m_native->filter);
    if (!RunningCopyClass())
        return;
    m_native->handle =
        CreateWindowExW(WS_EX_TOOLWINDOW, kRunningCopyClass, L"Halvora", WS_POPUP, 0, 0, 0, 0,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (m_native->handle)
        SetWindowLongPtrW(m_native->handle, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(&m_native->window));
}

EndRequestWatch::~EndRequestWatch()
{
    if (m_native->handle)
        DestroyWindow(m_native->handle);
    QCoreApplication::instance()->removeNativeEventFilter(&m_native->filter);
}

} // namespace window
