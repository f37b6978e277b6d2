// On X11 a window's client may ask to be told how much of the window other windows cover
// (VisibilityNotify). Qt asks for it only on windows that take no input, so the watch adds it
// to the events the widget's window selects, and reads the answers as they pass through Qt.
#include "cover_watch.h"

#include "x11_connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace window {

namespace {

using x11::Connection;

class X11CoverWatch final : public CoverWatch, public QAbstractNativeEventFilter {
public:
    X11CoverWatch(QWidget *window, xcb_connection_t *connection)
        : CoverWatch(window)
        , m_widget(window)
        , m_connection(connection)
    {
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
        select();
    }
    ~X11CoverWatch() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        if (m_asked && Connection() == m_connection)
            xcb_discard_reply(m_connection, m_attributes.sequence);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void select();
    void finishSelecting();

    QWidget *m_widget;
    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    bool m_asked = false; // the events the window selects, not yet answered
    xcb_get_window_attributes_cookie_t m_attributes{};
};

// Adds VisibilityChange to what this client selects on the window, once the window exists, and
// again should Qt make it anew. The events selected now are asked for when the window is made
// and read with its first event, by when the answer has arrived: nothing waits for the server
// on the way to the first frame.
void X11CoverWatch::select()
{
    const auto id = xcb_window_t(m_widget->internalWinId());
    if (id == m_window)
        return;
    if (m_asked)
        xcb_discard_reply(m_connection, m_attributes.sequence);
    m_asked = false;
    m_window = id;
    setCovered(false); // a new window says so itself once it is covered
    if (id == XCB_WINDOW_NONE)
        return;
    m_attributes = xcb_get_window_attributes(m_connection, id);
    m_asked = true;
    xcb_flush(m_connection);
}

void X11CoverWatch::finishSelecting()
{
    m_asked = false;
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(m_connection, m_attributes, nullptr);
    if (!attributes)
        return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(m_connection, m_window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

bool X11CoverWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::WinIdChange)
        select();
    return CoverWatch::eventFilter(watched, event);
}

// Seen by Qt next, which ignores VisibilityNotify. Part of a window that the server asks to
// be drawn again is uncovered, whatever was said before: should the selection have been lost
// (Qt setting the window's events anew), the window cannot stay counted as covered.
bool X11CoverWatch::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || m_window == XCB_WINDOW_NONE)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (m_asked)
        finishSelecting();
    switch (event->response_type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY: {
        const auto *visibility = static_cast<const xcb_visibility_notify_event_t *>(message);
        if (visibility->window == m_window)
            setCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        break;
    }
    case XCB_EXPOSE:
        if (static_cast<const xcb_expose_event_t *>(message)->window == m_window)
            setCovered(false);
        break;
    default:
        break;
    }
    return false;
}

} // namespace

CoverWatch *CoverWatch::create(QWidget *window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (xcb_connection_t *connection = Connection())
            return new X11CoverWatch(window, connection);
    return new CoverWatch(window);
}

} // namespace window
