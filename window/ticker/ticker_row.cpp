#include "ticker_row.h"

#include "caption.h"
#include "direct_strip.h"
#include "platform_wayland.h"

#include <QPaintEvent>
#include <QPainter>

namespace window {

TickerRow::TickerRow(Caption *ticker)
    : QWidget(ticker->parentWidget())
    , m_ticker(ticker)
{
    setObjectName(QStringLiteral("TickerRow"));
    // Every pixel is painted here, so Qt paints nothing beneath it, and a press falls through
    // to the caption where it stands, or to the form.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, ticker->y(), parentWidget()->width(), ticker->height());
    // Just above the caption, so that no caption beneath is counted as covering the row, and
    // below everything that was above the caption.
    stackUnder(ticker);
    ticker->stackUnder(this);
    ticker->setDrawnElsewhere();
    connect(ticker, &Caption::lookChanged, this, [this] { update(stripAt(m_shownX)); });
    m_direct = DirectStrip::create(this);
    if (m_direct)
        m_direct->lookedAt = [this] { followPicture(); };
    m_back = palette().color(QPalette::Window);
    m_shownX = ticker->x();
}

void TickerRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        m_back = palette().color(QPalette::Window);
    QWidget::changeEvent(event);
}

QRect TickerRow::stripAt(int x) const
{
    return QRect(x, 0, m_ticker->width(), height());
}

void TickerRow::moveTicker(int x)
{
    const int from = m_shownX;
    m_shownX = x;
    bool drawnDirectly = false;
    if (isVisible() && x != from) {
        const QRect before = stripAt(from), now = stripAt(x);
        drawnDirectly = m_direct && m_direct->move(m_ticker->picture(), m_back, before, now);
        // Painted at once rather than at the next turn of the event loop, which would have to
        // be woken for it; on Wayland the compositor may show the step instead.
        if (!drawnDirectly &&
            !platform::wayland::ShowTicker(this, m_ticker->picture(), m_back, before, now))
            repaint(before | now);
    }
    if (!drawnDirectly || m_direct->looked())
        followPicture();
}

void TickerRow::followPicture()
{
    if (m_ticker->x() != m_shownX)
        m_ticker->move(m_shownX, m_ticker->y());
}

void TickerRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect strip = m_ticker->isVisible() ? stripAt(m_shownX) : QRect();
    // Shown by the compositor over the row: beneath it the window stays clear.
    if (platform::wayland::ShowTicker(this, m_ticker->picture(), m_back, strip, strip)) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        for (const QRect &rect : event->region())
            painter.fillRect(rect, Qt::transparent);
        return;
    }
    for (const QRect &rect : event->region() - strip)
        painter.fillRect(rect, m_back);
    if (event->region().intersects(strip))
        painter.drawPixmap(strip.topLeft(), m_ticker->picture());
}

} // namespace window
