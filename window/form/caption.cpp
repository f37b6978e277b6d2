#include "caption.h"

#include "accessible.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace window {

Caption::Caption(QWidget *parent)
    : QLabel(parent)
{
    InstallAccessibleInterfaces();
    setTextFormat(Qt::PlainText);
}

bool Caption::isClickable() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&Caption::clicked));
}

void Caption::press()
{
    const QPointer<Caption> alive(this);
    emit mouseDown(Qt::LeftButton);
    if (alive)
        emit mouseUp(Qt::LeftButton);
    if (alive)
        emit clicked();
    if (alive)
        emit pressedWithoutMouse();
}

bool Caption::showsFocusMark() const
{
    return hasFocus() && KeyboardInUse(this);
}

void Caption::setDrawnElsewhere()
{
    // Moves then change nothing in Qt's picture of the window, and nothing paints the caption.
    setAttribute(Qt::WA_DontShowOnScreen);
    setUpdatesEnabled(false);
}

// The label's own painting, made by the label itself onto its own background colour: drawing
// the picture gives the very pixels the label would have drawn.
const QPixmap &Caption::picture()
{
    if (m_picture.isNull() || m_picturedText != text()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap picture(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(palette().color(backgroundRole()));
        m_rendering = true;
        render(&picture, QPoint(), QRegion(), {});
        m_rendering = false;
        m_picture = picture;
        m_picturedText = text();
    }
    return m_picture;
}

// The focus mark goes over whatever the paint drew, and never into the picture.
bool Caption::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::StyleChange:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal: // the pixel ratio may differ there
        m_picture = QPixmap();
        emit lookChanged();
        break;
    case QEvent::Move:
        // Nothing of a label depends on where it stands; moved on every step, a caption drawn
        // elsewhere passes its moves through no more code than it must.
        if (testAttribute(Qt::WA_DontShowOnScreen))
            return true;
        break;
    default:
        break;
    }
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Paint && !m_rendering && showsFocusMark())
        paintFocusMark();
    return handled;
}

// A dotted frame just inside the caption, in its text colour: the desktop's classic focus mark,
// kept to the caption's box and to whichever colours are chosen.
void Caption::paintFocusMark()
{
    QPainter painter(this);
    painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void Caption::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    SetKeyboardInUse(this, false);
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

// Enter and Space do what a click does; a key held down does it once. Every other key goes on
// to the window.
void Caption::keyPressEvent(QKeyEvent *event)
{
    SetKeyboardInUse(this, true);
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (!activates || !isClickable() || event->modifiers() & ~Qt::KeypadModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        press();
}

void SetKeyboardInUse(QWidget *element, bool inUse)
{
    QWidget *window = element->window();
    if (window->testAttribute(Qt::WA_KeyboardFocusChange) == inUse)
        return;
    window->setAttribute(Qt::WA_KeyboardFocusChange, inUse);
    if (QWidget *focused = window->focusWidget())
        focused->update();
}

bool KeyboardInUse(const QWidget *element)
{
    return element->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace window
