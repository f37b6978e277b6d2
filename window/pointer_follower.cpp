#include "pointer_follower.h"

#include <QMouseEvent>
#include <QWidget>

namespace window {

PointerFollower::PointerFollower(QWidget *window, QWidget *handle)
    : QObject(handle)
    , m_window(window)
{
    handle->installEventFilter(this);
}

bool PointerFollower::eventFilter(QObject *, QEvent *event)
{
    // The press is seen here before the handle's own handler decides whether to follow.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        m_pressAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        m_windowAt = m_window->pos();
        return false;
    }
    if (!m_active)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (move->buttons() == Qt::NoButton) {
            m_active = false;
            return false;
        }
        m_window->move(m_windowAt + move->globalPosition().toPoint() - m_pressAt);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            m_active = false;
        return false;
    default:
        return false;
    }
}

} // namespace window
