// The ticker's steps on X11, drawn on the window by the X server: a pixmap on the server holds
// the caption's picture, and a step is one CopyArea of it and one fill of the columns it
// uncovers, as a program of raw X requests would draw it, sent on Qt's own connection from the
// user-interface thread, at any pixel ratio. Qt's own painting of a step costs several times
// that in the program: the widget repaint, a painter, and an upload of the repainted columns
// with five X requests (at a fractional ratio, of the whole row).
#include "direct_strip.h"

#include "x11_connection.h"

#include "ticker.h"

#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace window {

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

using x11::Connection;

// Whether the server lays out pixels of this depth and visual as QImage's 32-bit formats do:
// 0xAARRGGBB in 32 bits, least significant byte first.
bool HasQImageLayout(xcb_connection_t *connection, std::uint8_t depth, xcb_visualid_t visual)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32))
        return false;
    bool thirtyTwoBits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            thirtyTwoBits = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!thirtyTwoBits)
        return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                           v.data->blue_mask == 0xff;
            }
        }
    }
    return false;
}

class X11Strip final : public DirectStrip, public QAccessible::ActivationObserver {
public:
    X11Strip(QWidget *row, xcb_connection_t *connection)
        : DirectStrip(row)
        , m_row(row)
        , m_connection(connection)
    {}
    ~X11Strip() override { release(); }

    bool move(const QPixmap &picture, const QColor &back, const QRect &before,
              const QRect &now) override;
    // Until the window is watched, its pointer's events are not seen: looked at, to be safe.
    bool looked() const override { return !m_usable || QAccessible::isActive(); }
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            lookCloser();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool attach();
    void release();
    void upload(const QPixmap &picture);
    void setForeground(const QColor &back);
    void lookCloser();

    QWidget *m_row;
    xcb_connection_t *m_connection; // Qt's own, on the server Qt draws on
    QPointer<QWindow> m_handle;
    xcb_window_t m_window = XCB_WINDOW_NONE; // the window attached to
    bool m_asked = false;                    // what it is like, not yet answered
    xcb_get_geometry_cookie_t m_geometry{};
    xcb_get_window_attributes_cookie_t m_attributes{};
    bool m_usable = false; // whether that window can be drawn on
    std::uint8_t m_depth = 0;
    xcb_gcontext_t m_gc = 0;
    std::uint32_t m_foreground = 0;
    xcb_pixmap_t m_pixmap = 0;
    QSize m_pixmapSize;
    qint64 m_pictureKey = 0;
};

// Attaches to the row's window as it is now: the first time, and again should Qt have made the
// window anew. What the window is like is asked at one step and read at the next, by when the
// answer has long arrived: nothing waits for the server on the way to the first frame, and
// until then Qt paints the steps.
bool X11Strip::attach()
{
    QWidget *top = m_row->window();
    const auto id = xcb_window_t(top->internalWinId());
    if (id != m_window) {
        release();
        m_window = id;
        if (id == XCB_WINDOW_NONE || !top->windowHandle())
            return false;
        m_geometry = xcb_get_geometry(m_connection, id);
        m_attributes = xcb_get_window_attributes(m_connection, id);
        m_asked = true;
        xcb_flush(m_connection);
        return false;
    }
    if (!m_asked)
        return m_usable;
    m_asked = false;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, m_geometry, nullptr));
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, m_attributes, nullptr));
    if (!geometry || !attributes ||
        !HasQImageLayout(m_connection, geometry->depth, attributes->visual))
        return false;
    m_depth = geometry->depth;
    m_gc = xcb_generate_id(m_connection);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_connection, m_gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    m_foreground = 0;
    m_handle = top->windowHandle();
    m_handle->installEventFilter(this);
    QAccessible::installActivationObserver(this);
    m_usable = true;
    return true;
}

void X11Strip::release()
{
    QAccessible::removeActivationObserver(this);
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = nullptr;
    if (Connection() == m_connection) { // still the application's own, and open
        if (m_asked) {
            xcb_discard_reply(m_connection, m_geometry.sequence);
            xcb_discard_reply(m_connection, m_attributes.sequence);
        }
        if (m_pixmap)
            xcb_free_pixmap(m_connection, m_pixmap);
        if (m_gc)
            xcb_free_gc(m_connection, m_gc);
    }
    m_pixmap = m_gc = 0;
    m_pixmapSize = QSize();
    m_pictureKey = 0;
    m_asked = false;
    m_window = XCB_WINDOW_NONE;
    m_usable = false;
}

void X11Strip::upload(const QPixmap &picture)
{
    const QImage image = picture.toImage().convertToFormat(
        m_depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.size() != m_pixmapSize) {
        if (m_pixmap)
            xcb_free_pixmap(m_connection, m_pixmap);
        m_pixmap = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, m_depth, m_pixmap, m_window, std::uint16_t(image.width()),
                          std::uint16_t(image.height()));
        m_pixmapSize = image.size();
    }
    // In as few requests as the server takes.
    const auto lineBytes = std::uint32_t(image.bytesPerLine());
    const std::uint32_t room = xcb_get_maximum_request_length(m_connection) * 4 - 24;
    const int linesAtOnce = std::max(1, int(room / lineBytes));
    for (int y = 0; y < image.height(); y += linesAtOnce) {
        const int lines = std::min(linesAtOnce, image.height() - y);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, m_gc,
                      std::uint16_t(image.width()), std::uint16_t(lines), 0, std::int16_t(y), 0,
                      m_depth, lineBytes * std::uint32_t(lines), image.constScanLine(y));
    }
    m_pictureKey = picture.cacheKey();
}

void X11Strip::setForeground(const QColor &back)
{
    const std::uint32_t pixel = back.rgb() | 0xff000000u; // an opaque pixel in either depth
    if (pixel != m_foreground) {
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &pixel);
        m_foreground = pixel;
    }
}

// The row's painting at the window's pixel ratio, in the window's device pixels: Qt paints the
// columns that `before` and `now` cover inside the row, each of its logical rectangles with its
// edges rounded on their own, fills what of them the picture no longer covers, and draws the
// picture at the rounded corner of `now`, where it is cut to those columns (at a fractional
// ratio it may be a column wider than its rounded place).
bool X11Strip::move(const QPixmap &picture, const QColor &back, const QRect &before,
                    const QRect &now)
{
    // The picture is made at the ratio of the screen the window is on, and made again when the
    // window moves to another screen.
    const qreal ratio = picture.devicePixelRatio();
    if (picture.size() != now.size() * ratio || !attach())
        return false;
    if (picture.cacheKey() != m_pictureKey)
        upload(picture);
    setForeground(back);

    const QPoint offset = m_row->mapTo(m_row->window(), QPoint());
    const QRect row = m_row->rect();
    const auto onWindow = [&](const QRect &rect) {
        return DevicePixelsOf(rect.translated(offset), ratio);
    };
    const QRect from = before & row;
    for (const QRect &side : UncoveredSides(from, now)) {
        if (side.isEmpty())
            continue;
        const QRect fill = onWindow(side);
        const xcb_rectangle_t x{std::int16_t(fill.x()), std::int16_t(fill.y()),
                                std::uint16_t(fill.width()), std::uint16_t(fill.height())};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &x);
    }
    const QRect drawn(onWindow(now).topLeft(), picture.size());
    for (const QRect &span : JoinedSpans(from, now & row)) {
        const QRect shown = onWindow(span) & drawn;
        if (shown.isEmpty())
            continue;
        xcb_copy_area(m_connection, m_pixmap, m_window, m_gc, std::int16_t(shown.x() - drawn.x()),
                      std::int16_t(shown.y() - drawn.y()), std::int16_t(shown.x()),
                      std::int16_t(shown.y()), std::uint16_t(shown.width()),
                      std::uint16_t(shown.height()));
    }
    xcb_flush(m_connection);
    return true;
}

void X11Strip::lookCloser()
{
    if (lookedAt)
        lookedAt();
}

// What Qt puts back on the screen when part of the window is uncovered is its own last
// picture of the row, from before the steps drawn here: marked as out of date before Qt
// handles the exposure, the row is painted again first, where the ticker is now. The pointer's
// events are seen here before Qt hands them to what stands under the pointer.
bool X11Strip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::Expose:
            m_row->update();
            break;
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            lookCloser();
            break;
        default:
            break;
        }
    }
    return DirectStrip::eventFilter(watched, event);
}

} // namespace

DirectStrip *DirectStrip::create(QWidget *row)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    xcb_connection_t *connection = Connection();
    return connection ? new X11Strip(row, connection) : nullptr;
}

} // namespace window
