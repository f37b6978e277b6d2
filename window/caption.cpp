#include "caption.h"

#include "accessible.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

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

void Caption::setCachedRendering(bool cached)
{
    m_cached = cached;
    m_picture = QPixmap();
}

Caption::Look Caption::look() const
{
    return {text(),       size(),           devicePixelRatioF(), palette().cacheKey(),
            font().key(), int(alignment()), layoutDirection(),   isEnabled()};
}

// The picture is the label's own painting, made by the label itself onto its own background
// colour at the screen's pixel ratio, so that drawing it gives the very pixels the label
// would have drawn. A widget cannot render itself while it paints, so a paint that finds the
// picture out of date paints as a plain label and the picture is made again just after it.
void Caption::paintEvent(QPaintEvent *event)
{
    if (m_cached && !m_rendering && !m_picture.isNull() && look() == m_pictured) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_picture);
        return;
    }
    QLabel::paintEvent(event);
    if (m_cached && !m_rendering && !m_pictureDue) {
        m_pictureDue = true;
        QTimer::singleShot(0, this, &Caption::makePicture);
    }
}

// The focus mark goes over whatever the paint drew, and never into the cached picture.
bool Caption::event(QEvent *event)
{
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

void Caption::makePicture()
{
    m_pictureDue = false;
    if (!m_cached)
        return;
    const Look now = look();
    QPixmap picture(size() * now.pixelRatio);
    picture.setDevicePixelRatio(now.pixelRatio);
    picture.fill(palette().color(backgroundRole()));
    m_rendering = true;
    render(&picture, QPoint(), QRegion(), {});
    m_rendering = false;
    m_picture = picture;
    m_pictured = now;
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
