#include "pointer_follower.h"

#include <QMouseEvent>
#include <QWidget>

namespace window {

PointerFollower::PointerFollower(QWidget *window, QWidget *handle)
    : QObject(handle)
    , m_window(window) {
    handle->installEventFilter(this);
}

void PointerFollower::begin(QPoint globalPress) {
    m_grabOffset = globalPress - m_window->pos();
    m_active = true;
}

bool PointerFollower::eventFilter(QObject *, QEvent *event) {
    if (!m_active)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (move->buttons() == Qt::NoButton) {
            m_active = false;
            return false;
        }
        m_window->move(move->globalPosition().toPoint() - m_grabOffset);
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
