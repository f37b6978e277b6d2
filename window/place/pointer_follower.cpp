#include "pointer_follower.h"

#include "platform.h"

#include <QMouseEvent>
#include <QWidget>

namespace window {

PointerFollower::PointerFollower(QWidget *window, QWidget *handle)
    : QObject(handle)
    , m_window(window)
    , m_handle(handle)
{
    handle->installEventFilter(this);
}

void PointerFollower::begin(Qt::MouseButton button)
{
    m_button = button;
    // X ends its implicit grab as soon as any button is released, and a window manager may
    // lag behind the pointer: an explicit grab keeps every motion and the release coming here,
    // wherever the pointer is. A Wayland client cannot grab the pointer (Qt only warns), and
    // its compositor sends the motions to the surface under the pressed button anyway.
    if (!platform::IsWayland())
        m_handle->grabMouse();
}

void PointerFollower::finish()
{
    m_button = Qt::NoButton;
    if (!platform::IsWayland())
        m_handle->releaseMouse();
    emit finished();
}

bool PointerFollower::eventFilter(QObject *, QEvent *event)
{
    // The press is seen here before the handle's own handler decides whether to follow.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // A press without the followed button held: its release went elsewhere (another grab,
        // or the window system mapping the window afresh), so that move is over and this
        // press may start the next.
        if (isActive() && !(press->buttons() & m_button))
            finish();
        if (!isActive()) {
            m_pressAt = press->globalPosition().toPoint();
            // Where the window is, read from the press itself rather than from the place Qt
            // last heard of: a window manager that has just put the window somewhere tells the
            // program only a moment later, and a move from the old place would make it jump.
            const QPoint inWindow = m_handle->mapTo(m_window, press->position().toPoint());
            const QPoint frameOffset = m_window->geometry().topLeft() - m_window->pos();
            m_windowAt = m_pressAt - inWindow - frameOffset;
        }
        return false;
    }
    if (!isActive())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        // A release lost to another grab: the button is up, so the move is over.
        if (!(move->buttons() & m_button)) {
            finish();
            return false;
        }
        platform::PlaceWindow(m_window, m_windowAt + move->globalPosition().toPoint() - m_pressAt);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == m_button)
            finish();
        return false;
    default:
        return false;
    }
}

} // namespace window
