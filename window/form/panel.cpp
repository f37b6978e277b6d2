/*
 * Paints a frame whose top edge runs through the middle of its caption, and calls CoverChanged
 * whenever it is shown or hidden. One string is both the painted caption and the accessible name.
 */
#include "panel.h"

#include "accessible.h"

#include <QPainter>

namespace window {

Panel::Panel(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void Panel::setCaption(const QString &caption)
{
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

void Panel::showEvent(QShowEvent *)
{
    CoverChanged(this);
}

void Panel::hideEvent(QHideEvent *)
{
    CoverChanged(this);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int lineY = metrics.height() / 2;
    const QColor textColour = palette().color(QPalette::WindowText);

    QColor line = textColour;
    line.setAlphaF(0.5f);
    painter.setPen(line);
    painter.drawRect(QRectF(rect()).adjusted(0.5, lineY + 0.5, -0.5, -0.5));

    const int textX = 8;
    const QRect textRect(textX, 0, metrics.horizontalAdvance(m_caption) + 4, metrics.height());
    // Filled after the frame is drawn, to cut a gap in its top edge for the text: with a font 16
    // high the edge lies at y 8, under this fill.
    painter.fillRect(textRect, palette().color(QPalette::Window));
    painter.setPen(textColour);
    painter.drawText(textRect, Qt::AlignCenter, m_caption);
}

} // namespace window
