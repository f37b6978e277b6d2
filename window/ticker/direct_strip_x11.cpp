// The ticker's steps on X11, drawn on the window by the X server: a pixmap on the server holds
// the caption's picture, and a step is one CopyArea of it and one fill of the columns it
// uncovers, as a program of raw X requests would draw it. Qt's own painting of a step costs
// several times that in the program: the widget repaint, a painter, and an upload of the
// repainted columns with five X requests.
#include "direct_strip.h"

#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

namespace window {

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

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

// Fills what the strip uncovers on its way from `from` to `to` (window pixels, `from` already
// inside the row) and copies the strip to `to`.
void DrawStep(xcb_connection_t *connection, xcb_window_t window, xcb_gcontext_t gc,
              xcb_pixmap_t pixmap, const QRect &row, const QRect &from, const QRect &to)
{
    // The strip moves along its row: what it uncovers is the part of its old place left or
    // right of the new one.
    const QRect sides[] = {
        QRect(QPoint(from.left(), from.top()),
              QPoint(std::min(from.right(), to.left() - 1), from.bottom())),
        QRect(QPoint(std::max(from.left(), to.right() + 1), from.top()), from.bottomRight())};
    for (const QRect &side : sides) {
        if (from.isEmpty() || side.isEmpty())
            continue;
        const xcb_rectangle_t fill{std::int16_t(side.x()), std::int16_t(side.y()),
                                   std::uint16_t(side.width()), std::uint16_t(side.height())};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &fill);
    }
    if (const QRect shown = to & row; !shown.isEmpty())
        xcb_copy_area(connection, pixmap, window, gc, std::int16_t(shown.x() - to.x()),
                      std::int16_t(shown.y() - to.y()), std::int16_t(shown.x()),
                      std::int16_t(shown.y()), std::uint16_t(shown.width()),
                      std::uint16_t(shown.height()));
}

// Waits for the server to have handled everything sent on the connection so far.
void Sync(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

timespec SteadyTimeOf(long long ms)
{
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000L};
}

// Everything the thread that draws a run needs, copied for it: it shares nothing with the
// main thread but the stop signal and where it last drew.
struct RunOnServer {
    xcb_connection_t *connection; // its own
    xcb_window_t window;
    xcb_gcontext_t gc;
    xcb_pixmap_t pixmap;
    QRect row;       // on the window, in device pixels
    QPoint origin;   // the row's logical (0, 0) on the window, in device pixels
    QSize strip;     // in device pixels
    int scale;
    int lastX;       // the row's logical x where the picture was last drawn
    DirectStrip::Run run;
    int timer;  // a timerfd, closed when the run ends
    int stopFd;
    std::atomic<int> *drawnAt;
};

// The steps of a run, each on its time of the steady clock as the main thread counts them;
// while the picture is wholly outside the row the thread sleeps until the step that brings it
// back. Ends at the stop signal, once the server has drawn what it was sent.
void DrawRun(RunOnServer r)
{
    pthread_setname_np(pthread_self(), "ticker steps");
    const auto placeOf = [&r](int x) {
        return QRect(r.origin.x() + x * r.scale, r.origin.y(), r.strip.width(), r.strip.height());
    };
    const auto inView = [&](const TickerPosition &at) {
        return !(placeOf(PixelsOf(at.left())) & r.row).isEmpty();
    };
    const int timer = r.timer;
    TickerPosition position = r.run.position;
    long long steps = r.run.steps;
    int x = r.lastX;
    for (;;) {
        TickerPosition ahead = position;
        long long more = 1;
        for (ahead.advance(); !inView(position) && !inView(ahead) && more <= TickerPosition::kCycle;
             ahead.advance())
            ++more;
        itimerspec when{};
        when.it_value = SteadyTimeOf(r.run.startMs + (steps + more) * r.run.stepMs);
        timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
        pollfd waits[] = {{timer, POLLIN, 0}, {r.stopFd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            break;
        if (waits[1].revents)
            break;
        if (!(waits[0].revents & POLLIN))
            continue;
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations)
            continue;
        position = ahead;
        steps += more;
        const int to = PixelsOf(position.left());
        if (to != x) {
            DrawStep(r.connection, r.window, r.gc, r.pixmap, r.row, placeOf(x) & r.row,
                     placeOf(to));
            xcb_flush(r.connection);
            x = to;
            r.drawnAt->store(x);
        }
    }
    close(timer);
    Sync(r.connection);
}

class X11Strip final : public DirectStrip, public QAccessible::ActivationObserver {
public:
    X11Strip(QWidget *row, xcb_connection_t *connection)
        : DirectStrip(row)
        , m_row(row)
        , m_connection(connection)
    {}
    ~X11Strip() override
    {
        release();
        if (m_own)
            xcb_disconnect(m_own);
    }

    bool move(const QPixmap &picture, const QColor &back, const QRect &before,
              const QRect &now) override;
    bool takeRun(const Run &run) override;
    std::optional<int> giveBack() override;
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            giveBackOfItsOwn();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool attach();
    void release();
    void upload(const QPixmap &picture);
    void giveBackOfItsOwn();

    QWidget *m_row;
    xcb_connection_t *m_connection;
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

    // Where the last move() drew, for a run to go on from.
    QRect m_rowOnWindow;
    QPoint m_origin;
    int m_scale = 1;
    int m_lastX = 0;
    bool m_drawn = false;
    // The thread that draws a run, on a connection of its own.
    xcb_connection_t *m_own = nullptr;
    xcb_gcontext_t m_ownGc = 0;
    xcb_window_t m_ownGcWindow = XCB_WINDOW_NONE;
    std::thread m_thread;
    int m_stopFd = -1;
    std::atomic<int> m_drawnAt{0};
    bool m_pointerInside = false; // from the window's first event of the pointer's
    bool m_noOwnConnection = false; // none to be had: the steps stay on the main thread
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
    m_usable = true;
    return true;
}

void X11Strip::release()
{
    giveBack();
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
    m_drawn = false;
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

bool X11Strip::move(const QPixmap &picture, const QColor &back, const QRect &before,
                    const QRect &now)
{
    // Qt draws at a fractional ratio with its own rounding; only whole ones are drawn here.
    const qreal ratio = picture.devicePixelRatio();
    if (ratio != std::floor(ratio) || picture.size() != now.size() * ratio || !attach())
        return false;
    if (picture.cacheKey() != m_pictureKey)
        upload(picture);
    const auto scale = int(ratio);
    const QPoint offset = m_row->mapTo(m_row->window(), QPoint()) * scale;
    const auto onWindow = [&](const QRect &rect) {
        return QRect(rect.topLeft() * scale + offset, rect.size() * scale);
    };
    const QRect row = onWindow(m_row->rect());
    const QRect to = onWindow(now);

    const std::uint32_t pixel = back.rgb() | 0xff000000u; // an opaque pixel in either depth
    if (pixel != m_foreground) {
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &pixel);
        m_foreground = pixel;
    }
    DrawStep(m_connection, m_window, m_gc, m_pixmap, row, onWindow(before) & row, to);
    m_rowOnWindow = row;
    m_origin = offset;
    m_scale = scale;
    m_lastX = now.x();
    m_drawn = true;
    xcb_flush(m_connection);
    return true;
}

// A run goes to a thread only while nobody can look closer: the pointer away from the window,
// no screen reader, for both of which the caption's element must stand where it is drawn.
bool X11Strip::takeRun(const Run &run)
{
    if (m_thread.joinable() || !m_usable || !m_drawn || !m_pixmap || QAccessible::isActive() ||
        m_pointerInside || m_noOwnConnection)
        return false;
    if (!m_own) {
        // DISPLAY names the server as libxcb reads it; Qt may have been told another one.
        m_own = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_own)) {
            xcb_disconnect(m_own);
            m_own = nullptr;
            m_noOwnConnection = true;
            return false;
        }
    }
    if (m_ownGcWindow != m_window) {
        // The window must be this one, on the server Qt draws on.
        const auto cookie = xcb_get_geometry(m_own, m_window);
        const Reply<xcb_get_geometry_reply_t> theirs(xcb_get_geometry_reply(m_own, cookie, nullptr));
        const Reply<xcb_get_geometry_reply_t> ours(xcb_get_geometry_reply(
            m_connection, xcb_get_geometry(m_connection, m_window), nullptr));
        if (!theirs || !ours || theirs->root != ours->root || theirs->width != ours->width ||
            theirs->height != ours->height || theirs->depth != ours->depth) {
            xcb_disconnect(m_own);
            m_own = nullptr;
            m_noOwnConnection = true;
            return false;
        }
        if (m_ownGc)
            xcb_free_gc(m_own, m_ownGc);
        m_ownGc = xcb_generate_id(m_own);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(m_own, m_ownGc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        m_ownGcWindow = m_window;
    }
    xcb_change_gc(m_own, m_ownGc, XCB_GC_FOREGROUND, &m_foreground);
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    m_stopFd = eventfd(0, EFD_CLOEXEC);
    if (timer < 0 || m_stopFd < 0) {
        if (timer >= 0)
            close(timer);
        if (m_stopFd >= 0)
            close(m_stopFd);
        m_stopFd = -1;
        return false;
    }
    // What Qt's connection has sent is drawn before anything of the thread's.
    Sync(m_connection);
    m_drawnAt = m_lastX;
    m_thread = std::thread(DrawRun, RunOnServer{m_own, m_window, m_ownGc, m_pixmap, m_rowOnWindow,
                                                m_origin, m_pixmapSize, m_scale, m_lastX, run,
                                                timer, m_stopFd, &m_drawnAt});
    QAccessible::installActivationObserver(this);
    return true;
}

std::optional<int> X11Strip::giveBack()
{
    if (!m_thread.joinable())
        return std::nullopt;
    QAccessible::removeActivationObserver(this);
    const std::uint64_t stop = 1;
    if (write(m_stopFd, &stop, sizeof stop) < 0) {
        // An eventfd takes a write until its count is full, which one write never makes.
    }
    m_thread.join();
    close(m_stopFd);
    m_stopFd = -1;
    m_lastX = m_drawnAt;
    return m_lastX;
}

void X11Strip::giveBackOfItsOwn()
{
    if (const std::optional<int> x = giveBack(); x && returned)
        returned(*x);
}

// What Qt puts back on the screen when part of the window is uncovered is its own last
// picture of the row, from before the steps drawn here: marked as out of date before Qt
// handles the exposure, the row is painted again first, where the ticker is now. A run on
// the thread comes back first, so that the row is painted where the steps have taken it; so
// does one when the pointer comes over the window, where the caption must take its press:
// seen here before Qt hands the event on, so that a press finds the caption where it is drawn.
bool X11Strip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::Expose:
            giveBackOfItsOwn();
            m_row->update();
            break;
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_pointerInside = true;
            giveBackOfItsOwn();
            break;
        case QEvent::Leave:
            m_pointerInside = false;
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
