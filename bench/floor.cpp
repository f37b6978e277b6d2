// The least the widget's visible work can cost, with no toolkit: a 563x140 window (the same half
// opacity asked for) that does what the screen shows of the widget and nothing more.
//
// - The ticker runs the widget's own path in twips (from -3000, 20 a step of 16 ms, past 8400
//   back to -8520, shown at the nearest of 15 twips a pixel). A step that shows it is one
//   CopyArea of a 201x17 strip, uploaded once into a pixmap on the X server, plus one fill of
//   the columns it uncovers. The step of the wrap clears where it was last shown. While the
//   strip is wholly outside the window nothing wakes: the timer is set to the step that brings
//   it back.
// - The clock's text is drawn again once a second, just after the second changes, in a font
//   of the X server.
//
// With --idle it wakes on the same steps and seconds and draws nothing. With --scale N (a whole
// number) the window, the strip and its path are N device pixels to the widget's one, as the
// widget's are at QT_SCALE_FACTOR=N: the floor of the widget at that scale, and the nearest
// whole-number floor of one at a fractional scale.
//
// Usage: bench_floor [--idle] [--scale N]

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// In device pixels, set once from the scale at the start.
int kScale = 1;
int kWidth = 563, kHeight = 140;
int kStripWidth = 201, kStripHeight = 17, kStripTop = 120;
int kClockLeft = 456, kClockTop = 8, kClockHeight = 17;

void SetScale(int scale)
{
    kScale = scale;
    for (int *length : {&kWidth, &kHeight, &kStripWidth, &kStripHeight, &kStripTop, &kClockLeft,
                        &kClockTop, &kClockHeight})
        *length *= scale;
}
constexpr std::uint32_t kBack = 0xffffff, kInk = 0x0000c0;

// The ticker's path, in twips, as the widget runs it.
constexpr int kStart = -3000, kStep = 20, kWrapAt = 8400, kRestart = -8520;
constexpr int kTwipsPerPixel = 15;
constexpr long long kStepNs = 16'000'000;

int PixelOf(int twips)
{
    return int(std::lround(double(twips) / kTwipsPerPixel)) * kScale;
}

bool InView(int x)
{
    return x + kStripWidth > 0 && x < kWidth;
}

int Advance(int twips)
{
    twips += kStep;
    return twips == kWrapAt ? kRestart : twips;
}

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
    for (int y = 3 * kScale; y < 14 * kScale; ++y)
        for (int x = 40 * kScale; x < 196 * kScale; ++x)
            if ((x / kScale / 3 + y / kScale) % 4 == 0)
                pixels[std::size_t(y) * kStripWidth + x] = kInk;
    return pixels;
}

timespec At(long long ns)
{
    return {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

long long Now(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char *argv[])
{
    bool idle = false;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--idle") == 0)
            idle = true;
        else if (std::strcmp(argv[k], "--scale") == 0 && k + 1 < argc)
            SetScale(std::max(1, std::atoi(argv[++k])));
    }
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
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, std::uint16_t(kWidth),
                      std::uint16_t(kHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // The same half opacity as the widget and the Qt baselines ask for.
    const std::uint32_t opacity = 0x80808080u;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_WINDOW_OPACITY"),
                        XCB_ATOM_CARDINAL, 32, 1, &opacity);

    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t gcValues[] = {kBack, 0};
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);

    const xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 5, "fixed");
    const xcb_gcontext_t textGc = xcb_generate_id(c);
    const std::uint32_t textValues[] = {kInk, kBack, font};
    xcb_create_gc(c, textGc, window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT,
                  textValues);

    const xcb_pixmap_t strip = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, strip, window, std::uint16_t(kStripWidth),
                      std::uint16_t(kStripHeight));
    const std::vector<std::uint32_t> pixels = StripPixels();
    // In pieces the server takes in one request each (the strip at 2x is 108 KiB).
    const int linesAtOnce =
        std::max(1, int((xcb_get_maximum_request_length(c) * 4 - 24) / (kStripWidth * 4)));
    for (int y = 0; y < kStripHeight; y += linesAtOnce) {
        const int lines = std::min(linesAtOnce, kStripHeight - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, strip, gc, std::uint16_t(kStripWidth),
                      std::uint16_t(lines), 0, std::int16_t(y), 0, screen->root_depth,
                      std::uint32_t(kStripWidth * lines * 4),
                      reinterpret_cast<const std::uint8_t *>(pixels.data() + y * kStripWidth));
    }
    xcb_map_window(c, window);
    xcb_flush(c);

    // Steps fall every 16 ms from the start, whether or not anything wakes for them.
    const int ticker = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long long startNs = Now(CLOCK_MONOTONIC);
    long long steps = 0;
    const auto wakeAtStep = [&](long long step) {
        const itimerspec at{At(kStepNs), At(startNs + step * kStepNs)};
        timerfd_settime(ticker, TFD_TIMER_ABSTIME, &at, nullptr);
    };
    wakeAtStep(1);
    const int clock = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    const long long second = 1'000'000'000LL;
    const itimerspec everySecond{At(second), At((Now(CLOCK_REALTIME) / second + 1) * second)};
    timerfd_settime(clock, TFD_TIMER_ABSTIME, &everySecond, nullptr);

    int left = kStart;
    int shownAt = PixelOf(left);
    const auto drawStrip = [&] {
        if (InView(shownAt))
            xcb_copy_area(c, strip, window, gc, 0, 0, std::int16_t(shownAt),
                          std::int16_t(kStripTop), std::uint16_t(kStripWidth),
                          std::uint16_t(kStripHeight));
    };
    const auto drawClock = [&] {
        char text[16];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int length = int(std::strftime(text, sizeof text, "%H:%M:%S", &local));
        xcb_image_text_8(c, std::uint8_t(length), window, textGc,
                         std::int16_t(kClockLeft + 8 * kScale),
                         std::int16_t(kClockTop + kClockHeight - 4 * kScale), text);
    };
    // Moves the strip to x, filling what it leaves: the columns it uncovers as it moves right,
    // or all of it at the wrap.
    const auto moveStrip = [&](int x) {
        if (x == shownAt)
            return;
        const int from = shownAt;
        const int to = x > from ? std::min(x, from + kStripWidth) : from + kStripWidth;
        const int clearFrom = std::max(from, 0), clearTo = std::min(to, kWidth);
        if (clearFrom < clearTo) {
            const xcb_rectangle_t uncovered{std::int16_t(clearFrom), std::int16_t(kStripTop),
                                            std::uint16_t(clearTo - clearFrom),
                                            std::uint16_t(kStripHeight)};
            xcb_poly_fill_rectangle(c, window, gc, 1, &uncovered);
        }
        shownAt = x;
        drawStrip();
    };

    pollfd fds[3] = {
        {ticker,                     POLLIN, 0},
        {clock,                      POLLIN, 0},
        {xcb_get_file_descriptor(c), POLLIN, 0}
    };
    for (;;) {
        if (::poll(fds, 3, -1) < 0)
            continue;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_EXPOSE && !idle) {
                const auto *expose = reinterpret_cast<xcb_expose_event_t *>(event);
                if (expose->count == 0) { // the server has cleared the rest to the back colour
                    drawStrip();
                    drawClock();
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 1;
        std::uint64_t expirations = 0;
        if ((fds[1].revents & POLLIN) &&
            ::read(clock, &expirations, sizeof expirations) == sizeof expirations && !idle)
            drawClock();
        if ((fds[0].revents & POLLIN) &&
            ::read(ticker, &expirations, sizeof expirations) == sizeof expirations) {
            // A late wake takes every step that is due, as the widget does.
            for (std::uint64_t k = 0; k < expirations; ++k)
                left = Advance(left);
            steps += std::int64_t(expirations);
            if (!idle)
                moveStrip(PixelOf(left));
            else
                shownAt = PixelOf(left);
            if (!InView(PixelOf(left))) {
                long long ahead = 0;
                for (int next = left; !InView(PixelOf(next)); next = Advance(next))
                    ++ahead;
                wakeAtStep(steps + ahead);
            }
        }
        xcb_flush(c);
    }
}
