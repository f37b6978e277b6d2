// The physical limit of the ticker's work, with no toolkit: a 563x140 window, a 16 ms timerfd,
// and per step one CopyArea of a 201x17 strip, uploaded once into a pixmap on the X server,
// plus a fill of the column the strip uncovers, along the ticker's path (4/3 px a step from
// -201 to 560 px). It wakes on every step. With --idle it only reads the timer.
//
// Usage: bench_floor [--idle]

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 563, kHeight = 140;
constexpr int kStripWidth = 201, kStripHeight = 17, kStripTop = 120;
constexpr float kFrom = -201.0f, kTo = 560.0f, kStep = 4.0f / 3.0f;
constexpr std::uint32_t kBack = 0xffffff, kInk = 0x0000c0;

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Some ink on the back colour, standing for the rendered caption; its content does not
// change the cost of copying it.
std::vector<std::uint32_t> StripPixels()
{
    std::vector<std::uint32_t> pixels(std::size_t(kStripWidth) * kStripHeight, kBack);
    for (int y = 3; y < 14; ++y)
        for (int x = 40; x < 196; ++x)
            if ((x / 3 + y) % 4 == 0)
                pixels[std::size_t(y) * kStripWidth + x] = kInk;
    return pixels;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool idle = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth != 24) {
        std::fprintf(stderr, "a 24-bit screen is needed\n");
        return 2;
    }

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {kBack, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // The same half opacity as the widget and the Qt baselines ask for.
    const std::uint32_t opacity = 0x80808080u;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_WINDOW_OPACITY"),
                        XCB_ATOM_CARDINAL, 32, 1, &opacity);

    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t gcValues[] = {kBack, 0};
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);

    const xcb_pixmap_t strip = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, strip, window, kStripWidth, kStripHeight);
    const std::vector<std::uint32_t> pixels = StripPixels();
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, strip, gc, kStripWidth, kStripHeight, 0, 0, 0,
                  screen->root_depth, std::uint32_t(pixels.size() * 4),
                  reinterpret_cast<const std::uint8_t *>(pixels.data()));
    xcb_map_window(c, window);
    xcb_flush(c);

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const itimerspec every{
        {0, 16'000'000},
        {0, 16'000'000}
    };
    timerfd_settime(timer, 0, &every, nullptr);

    float left = kFrom;
    int shownAt = int(std::lround(left));
    const auto drawStrip = [&] {
        xcb_copy_area(c, strip, window, gc, 0, 0, std::int16_t(shownAt), kStripTop, kStripWidth,
                      kStripHeight);
    };
    pollfd fds[2] = {
        {timer,                      POLLIN, 0},
        {xcb_get_file_descriptor(c), POLLIN, 0}
    };
    for (;;) {
        if (::poll(fds, 2, -1) < 0)
            continue;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_EXPOSE && !idle) {
                const auto *expose = reinterpret_cast<xcb_expose_event_t *>(event);
                if (expose->count == 0)
                    drawStrip(); // the server has cleared the rest to the back colour
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 1;
        if (fds[0].revents & POLLIN) {
            std::uint64_t expirations = 0;
            if (::read(timer, &expirations, sizeof expirations) != sizeof expirations || idle)
                continue;
            left += kStep;
            const int before = shownAt;
            if (left >= kTo) {
                left = kFrom;
                // The strip leaves at the right with a jump: clear where it was.
                const xcb_rectangle_t old{std::int16_t(before), kStripTop, kStripWidth,
                                          kStripHeight};
                xcb_poly_fill_rectangle(c, window, gc, 1, &old);
            }
            shownAt = int(std::lround(left));
            if (shownAt != before) {
                if (shownAt > before) {
                    const xcb_rectangle_t uncovered{std::int16_t(before), kStripTop,
                                                    std::uint16_t(shownAt - before), kStripHeight};
                    xcb_poly_fill_rectangle(c, window, gc, 1, &uncovered);
                }
                drawStrip();
            }
            xcb_flush(c);
        }
    }
}
