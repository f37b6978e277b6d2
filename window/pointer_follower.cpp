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
    // wherever the pointer is.
    m_handle->grabMouse();
}

void PointerFollower::follow(const QMouseEvent *event)
{
    if (platform::TellsWindowsPlace()) {
        platform::PlaceWindow(m_window, m_windowAt + event->globalPosition().toPoint() - m_pressAt);
        return;
    }
    // Where the window system tells the program nothing of places, Qt's pointer on the screen
    // is made up: only the pointer within the window is real, seen from where the window was
    // when the compositor sent the event, which is the last place given unless that is new.
    const QPoint inWindow = m_handle->mapTo(m_window, event->position().toPoint());
    platform::PlaceWindow(m_window, m_window->pos() + inWindow - m_inWindowAtPress);
}

void PointerFollower::finish()
{
    m_button = Qt::NoButton;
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
            m_inWindowAtPress = m_handle->mapTo(m_window, press->position().toPoint());
            const QPoint frameOffset = m_window->geometry().topLeft() - m_window->pos();
            m_windowAt = m_pressAt - m_inWindowAtPress - frameOffset;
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
        follow(move);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() != m_button)
            return false;
        // Where the program hears of its window's place only from itself (KWin's Wayland), a
        // motion sent before the compositor had the last place is seen from the place before:
        // the release, sent after, puts the window where the pointer really left it.
        follow(release);
        finish();
        return false;
    }
    default:
        return false;
    }
}

} // namespace window
