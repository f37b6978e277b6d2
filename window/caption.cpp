#include "caption.h"

#include <QAccessibleWidget>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>

namespace window {

namespace {

// Read as static text, like any label, unless it reacts to a click: then as a push button
// that a screen reader can press.
class AccessibleCaption : public QAccessibleWidget {
public:
    explicit AccessibleCaption(Caption *caption)
        : QAccessibleWidget(caption, QAccessible::StaticText)
    {}

    QAccessible::Role role() const override
    {
        return caption()->isClickable() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && caption()->accessibleName().isEmpty())
            return caption()->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return caption()->isClickable() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && caption()->isClickable())
            caption()->press();
    }

private:
    Caption *caption() const { return static_cast<Caption *>(widget()); }
};

QAccessibleInterface *CaptionInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("window::Caption") && object && object->isWidgetType())
        return new AccessibleCaption(static_cast<Caption *>(object));
    return nullptr;
}

} // namespace

Caption::Caption(QWidget *parent)
    : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(CaptionInterface);
        return true;
    }();
    Q_UNUSED(installed);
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
        render(&picture, QPoint(), QRegion(), {});
        m_picture = picture;
        m_picturedText = text();
    }
    return m_picture;
}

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
    return QLabel::event(event);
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
