// The ticker's row shown by the compositor: a subsurface over the row, cut through a viewport
// from one buffer that holds the row's back colour, the caption's picture and the back colour
// again, each the row's width. A step is a new source rectangle and a commit: nothing of the
// window is painted, and Qt's own surface is not touched. The buffer is drawn as Qt would draw
// the row through the opacity effects above it, so the screen shows the same pixels; beneath
// it the row paints a clear hole, so that the window's own pixels do not show through twice.
//
// Where the compositor lacks subsurfaces, the viewporter or shared memory, where the scale is
// not a whole number or Qt scales the window itself, where an effect other than opacity draws
// the row, or where anything of the window lies over the row, the row paints its steps itself
// as before. Everything here runs on the user-interface thread.
#include "platform_wayland_parts.h"

#include <QColor>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPlatformSurfaceEvent>
#include <QRect>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <wayland-client.h>

#include "viewporter-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace window::platform::wayland::ticker {

namespace {

// A global bound as it is offered, with the name it is withdrawn by.
template <typename T> struct Global {
    T *proxy = nullptr;
    std::uint32_t name = 0;
};

Global<wl_compositor> g_compositor;
Global<wl_subcompositor> g_subcompositor;
Global<wp_viewporter> g_viewporter;
Global<wl_shm> g_shm;

bool Offered()
{
    CatchUp();
    return g_compositor.proxy && g_subcompositor.proxy && g_viewporter.proxy && g_shm.proxy;
}

// The opacity Qt draws the row with, from the effects of the widgets it lies in; nothing when
// one of them draws it in another way.
std::optional<qreal> OpacityOf(const QWidget *row)
{
    if (row->graphicsEffect())
        return std::nullopt;
    qreal opacity = 1.0;
    for (const QWidget *w = row->parentWidget(); w; w = w->parentWidget()) {
        QGraphicsEffect *effect = w->graphicsEffect();
        if (!effect || !effect->isEnabled())
            continue;
        auto *fading = qobject_cast<QGraphicsOpacityEffect *>(effect);
        if (!fading || fading->opacityMask().style() != Qt::NoBrush)
            return std::nullopt;
        opacity *= fading->opacity();
    }
    return opacity;
}

// Whether a widget painted after the row, in it or above it, shows over part of it.
bool Overlaid(const QWidget *row)
{
    const QWidget *window = row->window();
    for (const QWidget *w = row; w != window; w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        const QRect rowThere(row->mapTo(parent, QPoint(0, 0)), row->size());
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size();
             ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings[i]);
            if (above && !above->isWindow() && above->isVisible() &&
                !above->testAttribute(Qt::WA_DontShowOnScreen) &&
                above->geometry().intersects(rowThere))
                return true;
        }
    }
    return false;
}

// One wl_shm buffer, mapped here until it is let go. The compositor may read it for as long
// as it holds it, so one that is no longer shown is ended only once the compositor lets it go.
class Buffer {
public:
    Buffer(wl_buffer *buffer, void *memory, std::size_t size)
        : m_buffer(buffer)
        , m_memory(memory)
        , m_size(size)
    {
        static const wl_buffer_listener listener = {&Buffer::released};
        wl_buffer_add_listener(m_buffer, &listener, this);
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer()
    {
        wl_buffer_destroy(m_buffer);
        munmap(m_memory, m_size);
    }

    wl_buffer *buffer() const { return m_buffer; }
    void attached() { m_held = true; }

    // No longer shown: ended now, or when the compositor lets it go.
    void retire()
    {
        if (m_held)
            m_retired = true;
        else
            delete this;
    }

private:
    static void released(void *data, wl_buffer *)
    {
        auto *self = static_cast<Buffer *>(data);
        self->m_held = false;
        if (self->m_retired)
            delete self;
    }

    wl_buffer *m_buffer;
    void *m_memory;
    std::size_t m_size;
    bool m_held = false;
    bool m_retired = false;
};

// What a buffer was drawn from: another picture, colour, opacity, scale or row size needs
// another buffer.
struct Look {
    qint64 picture = 0;
    QSize pictureSize;
    QRgb back = 0;
    qreal opacity = 0;
    int ratio = 0;
    QSize row;
    bool operator==(const Look &) const = default;
};

class Strip : public QObject {
public:
    static Strip *of(QWidget *row)
    {
        auto *found = row->findChild<Strip *>(QString(), Qt::FindDirectChildrenOnly);
        return found ? found : new Strip(row);
    }

    ~Strip() override
    {
        endSubsurface();
        retireBuffer();
        if (m_viewport)
            wp_viewport_destroy(m_viewport);
        if (m_surface)
            wl_surface_destroy(m_surface);
        Flush();
    }

    bool show(const QPixmap &picture, const QColor &back, const QRect &before, const QRect &now)
    {
        const bool painting = m_row->testAttribute(Qt::WA_WState_InPaintEvent);
        if (painting && m_active)
            m_holePainted = true; // and Qt shows it once this paint is over
        const std::optional<Look> look = lookOf(picture, back);
        if (!look || !subsurface()) {
            stop();
            return false;
        }
        if (m_active && m_holePainted && !m_desync && !painting) {
            // Qt's picture with the hole is on the screen with the first of the row's: the
            // steps to come are the compositor's alone.
            wl_subsurface_set_desync(m_subsurface);
            m_desync = true;
        }
        bool whole = false;
        Buffer *replaced = nullptr;
        if (!(m_look == *look) || !m_buffer) {
            replaced = m_buffer;
            if (!draw(picture, back, *look)) {
                m_buffer = replaced;
                stop();
                return false;
            }
            whole = true;
        }
        const int source = sourceFor(now, picture);
        if (!m_active) {
            // Shown with Qt's next picture of the window, which has the hole beneath it.
            m_active = true;
            m_holePainted = false;
            whole = true;
            m_row->update();
        }
        if (!whole && source == m_source)
            return true;
        m_source = source;
        const int ratio = m_look.ratio;
        wp_viewport_set_source(m_viewport, wl_fixed_from_int(source), 0,
                               wl_fixed_from_int(m_row->width() * ratio),
                               wl_fixed_from_int(m_row->height() * ratio));
        const QRect changed = whole ? m_row->rect() : (before | now) & m_row->rect();
        wl_surface_damage(m_surface, changed.x(), changed.y(), changed.width(), changed.height());
        wl_surface_commit(m_surface);
        if (replaced)
            replaced->retire();
        Flush();
        return true;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Before Qt ends the window's surface, which the subsurface must not outlive.
        if (event->type() == QEvent::Hide ||
            (event->type() == QEvent::PlatformSurface &&
             static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                 QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)) {
            endSubsurface();
            Flush();
        }
        return false;
    }

private:
    explicit Strip(QWidget *row)
        : QObject(row)
        , m_row(row)
    {}

    // What the buffer must be drawn from now; nothing where the compositor cannot show the
    // row as Qt would paint it.
    std::optional<Look> lookOf(const QPixmap &picture, const QColor &back) const
    {
        QWidget *window = m_row->window();
        QWindow *shown = window->windowHandle();
        if (!Offered() || !m_row->isVisible() || !shown ||
            !window->testAttribute(Qt::WA_TranslucentBackground) || window->windowOpacity() < 1.0 ||
            Overlaid(m_row))
            return std::nullopt;
        // The subsurface is placed in the compositor's units, which are Qt's own unless Qt
        // scales the window itself (QT_SCALE_FACTOR).
        if (!shown->handle() || shown->handle()->geometry().size() != window->size())
            return std::nullopt;
        const qreal ratio = m_row->devicePixelRatioF();
        const std::optional<qreal> opacity = OpacityOf(m_row);
        if (!opacity || ratio != std::round(ratio) || ratio < 1 ||
            picture.height() > m_row->height() * ratio)
            return std::nullopt;
        return Look{.picture = picture.cacheKey(),
                    .pictureSize = picture.size(),
                    .back = back.rgba(),
                    .opacity = *opacity,
                    .ratio = int(ratio),
                    .row = m_row->size()};
    }

    // The subsurface on the window's surface of now, made anew for a new surface.
    bool subsurface()
    {
        QWindow *window = m_row->window()->windowHandle();
        wl_surface *parent = SurfaceOf(window);
        if (!parent)
            return false;
        if (!m_surface) {
            m_surface = wl_compositor_create_surface(g_compositor.proxy);
            // The pointer goes on to the window beneath, where the caption takes presses.
            wl_region *none = wl_compositor_create_region(g_compositor.proxy);
            wl_surface_set_input_region(m_surface, none);
            wl_region_destroy(none);
            m_viewport = wp_viewporter_get_viewport(g_viewporter.proxy, m_surface);
            window->installEventFilter(this);
        }
        if (parent != m_parent) {
            endSubsurface();
            m_subsurface =
                wl_subcompositor_get_subsurface(g_subcompositor.proxy, m_surface, parent);
            m_parent = parent;
            m_position.reset();
        }
        const QPoint at = m_row->mapTo(m_row->window(), QPoint(0, 0));
        if (m_position != at) {
            wl_subsurface_set_position(m_subsurface, at.x(), at.y());
            m_position = at;
        }
        return true;
    }

    // The subsurface gone with its parent; the buffer and the row's own surface stay.
    void endSubsurface()
    {
        if (m_subsurface)
            wl_subsurface_destroy(m_subsurface);
        m_subsurface = nullptr;
        m_parent = nullptr;
        m_active = m_desync = m_holePainted = false;
        m_source = -1;
        if (m_surface) {
            wl_surface_attach(m_surface, nullptr, 0, 0);
            wl_surface_commit(m_surface);
        }
        retireBuffer();
    }

    void retireBuffer()
    {
        if (m_buffer)
            m_buffer->retire();
        m_buffer = nullptr;
        m_look = Look();
    }

    // Hidden with Qt's next picture of the window, which paints the row itself again.
    void stop()
    {
        if (!m_active)
            return;
        if (m_subsurface) {
            wl_subsurface_set_sync(m_subsurface);
            wl_surface_attach(m_surface, nullptr, 0, 0);
            wl_surface_commit(m_surface);
            Flush();
        }
        retireBuffer();
        m_active = m_desync = m_holePainted = false;
        m_source = -1;
        // At once where it can be, so that the row is never a hole without its subsurface.
        if (m_row->testAttribute(Qt::WA_WState_InPaintEvent))
            m_row->update();
        else
            m_row->repaint();
    }

    // Where the viewport's source begins for the caption at `now`, in the buffer's pixels: the
    // back colour wherever the caption is not.
    int sourceFor(const QRect &now, const QPixmap &picture) const
    {
        const int ratio = m_look.ratio, width = m_row->width() * ratio;
        if (now.isEmpty())
            return 0;
        const int source = width - now.x() * ratio;
        return std::clamp(source, 0, width + picture.width());
    }

    // The back colour, the picture and the back colour, drawn through the row's opacity as
    // the effects above it draw the row onto the window's clear picture.
    bool draw(const QPixmap &picture, const QColor &back, const Look &look)
    {
        const int ratio = look.ratio;
        const int rowWidth = m_row->width() * ratio, height = m_row->height() * ratio;
        const int width = 2 * rowWidth + picture.width(), stride = width * 4;
        const std::size_t size = std::size_t(stride) * height;
        const int fd = memfd_create("halvora-ticker", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        void *memory = ftruncate(fd, off_t(size)) == 0
                           ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        if (memory == MAP_FAILED) {
            close(fd);
            return false;
        }
        QImage row(width, height, QImage::Format_ARGB32_Premultiplied);
        row.fill(back);
        {
            QPainter painter(&row);
            painter.drawPixmap(QRect(QPoint(rowWidth, 0), picture.size()), picture);
        }
        QImage shown(static_cast<uchar *>(memory), width, height, stride,
                     QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        {
            QPainter painter(&shown);
            painter.setOpacity(look.opacity);
            painter.drawImage(QPoint(0, 0), row);
        }
        wl_shm_pool *pool = wl_shm_create_pool(g_shm.proxy, fd, int(size));
        wl_buffer *buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        m_buffer = new Buffer(buffer, memory, size);
        wl_surface_attach(m_surface, buffer, 0, 0);
        m_buffer->attached();
        wp_viewport_set_destination(m_viewport, m_row->width(), m_row->height());
        m_look = look;
        m_source = -1;
        return true;
    }

    QWidget *m_row;
    wl_surface *m_surface = nullptr;
    wp_viewport *m_viewport = nullptr;
    wl_subsurface *m_subsurface = nullptr;
    wl_surface *m_parent = nullptr; // the window's surface the subsurface is on
    std::optional<QPoint> m_position;
    Buffer *m_buffer = nullptr; // the one attached
    Look m_look;
    int m_source = -1;          // where the viewport's source begins now
    bool m_active = false;      // the subsurface shows the row, over the hole
    bool m_holePainted = false; // Qt has painted the hole since
    bool m_desync = false;      // the steps are shown without waiting for Qt's picture
};

template <typename T>
void Bind(Global<T> &global, const wl_interface &type, std::uint32_t version, wl_registry *registry,
          std::uint32_t name, const char *interface, std::uint32_t offered)
{
    if (global.proxy || std::strcmp(interface, type.name) != 0 || offered < version)
        return;
    global.proxy = static_cast<T *>(wl_registry_bind(registry, name, &type, version));
    global.name = name;
}

template <typename T> void Forget(Global<T> &global, std::uint32_t name)
{
    if (global.proxy && global.name == name)
        global = Global<T>();
}

} // namespace

void Offered(wl_registry *registry, std::uint32_t name, const char *interface,
             std::uint32_t version)
{
    Bind(g_compositor, wl_compositor_interface, 1, registry, name, interface, version);
    Bind(g_subcompositor, wl_subcompositor_interface, 1, registry, name, interface, version);
    Bind(g_viewporter, wp_viewporter_interface, 1, registry, name, interface, version);
    Bind(g_shm, wl_shm_interface, 1, registry, name, interface, version);
}

// The compositor's own globals, which it never takes away while it runs: should one go, nothing
// new is made from it, and what was made from it stays.
void Withdrawn(std::uint32_t name)
{
    Forget(g_compositor, name);
    Forget(g_subcompositor, name);
    Forget(g_viewporter, name);
    Forget(g_shm, name);
}

bool ShowTicker(QWidget *row, const QPixmap &picture, const QColor &back, const QRect &before,
                const QRect &now)
{
    return Strip::of(row)->show(picture, back, before, now);
}

} // namespace window::platform::wayland::ticker
