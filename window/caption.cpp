#include "caption.h"

#include <QAccessibleWidget>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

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
