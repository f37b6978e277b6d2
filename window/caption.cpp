#include "caption.h"

#include <QMouseEvent>
#include <QPointer>

namespace window {

Caption::Caption(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void Caption::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit mouseDown(event->button());
}

void Caption::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPointer<Caption> alive(this);
    emit mouseUp(event->button());
    if (alive && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// A second press in quick succession is a press like any other.
void Caption::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

} // namespace window
