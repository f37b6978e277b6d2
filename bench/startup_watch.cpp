// Starts a program and times, from just before it is started, when its window of the given
// size is mapped and when the first of its pixels reaches the screen (the window's area stops
// matching what the screen showed before the program started). Listening to the X server's
// own map events and reading the screen straight back gives sub-millisecond resolution, which
// polling with xwininfo or xdotool (a process start per poll) cannot.
//
// Usage: bench_startup_watch WIDTH HEIGHT TIMEOUT_SECONDS -- PROGRAM [ARGS...]
// Prints pid=, map_ms= and frame_ms= lines, then ends the program with SIGTERM.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Free {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, Free>;

struct Image {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0, stride = 0;
};

bool Grab(xcb_connection_t *c, xcb_window_t root, int x, int y, int w, int h, Image &out)
{
    Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x),
                                          std::int16_t(y), std::uint16_t(w), std::uint16_t(h), ~0u),
                            nullptr));
    if (!reply)
        return false;
    const std::uint8_t *data = xcb_get_image_data(reply.get());
    const int length = xcb_get_image_data_length(reply.get());
    out.pixels.assign(data, data + length);
    out.width = w;
    out.height = h;
    out.stride = h ? length / h : 0;
    return true;
}

// True when the rectangle (taken at x, y) differs anywhere from the same place in `screen`.
bool Differs(const Image &screen, const Image &rect, int x, int y)
{
    const int bytesPerPixel = rect.width ? rect.stride / rect.width : 4;
    for (int row = 0; row < rect.height; ++row) {
        const std::uint8_t *a = rect.pixels.data() + std::size_t(row) * rect.stride;
        const std::uint8_t *b = screen.pixels.data() + std::size_t(row + y) * screen.stride +
                                std::size_t(x) * bytesPerPixel;
        for (int col = 0; col < rect.width; ++col) {
            // Only the colour bytes: the pad byte of a 24-bit pixel carries nothing.
            if (std::memcmp(a + col * bytesPerPixel, b + col * bytesPerPixel,
                            std::min(bytesPerPixel, 3)) != 0)
                return true;
        }
    }
    return false;
}

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void Finish(pid_t child)
{
    if (child > 0) {
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT TIMEOUT -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int wantWidth = std::atoi(argv[1]);
    const int wantHeight = std::atoi(argv[2]);
    const auto timeout = std::chrono::duration<double>(std::atof(argv[3]));

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 2;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    Image before;
    if (!Grab(c, root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, before)) {
        std::fprintf(stderr, "cannot read the screen\n");
        return 2;
    }

    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[5], argv + 5);
        std::perror("exec");
        ::_exit(127);
    }
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    std::printf("pid=%d\n", int(child));

    const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(timeout);
    int x = 0, y = 0, w = 0, h = 0;
    bool mapped = false;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!mapped && Clock::now() < deadline) {
        while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
            Reply<xcb_generic_event_t> event(raw);
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY || mapped)
                continue;
            const Clock::time_point at = Clock::now();
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event.get());
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr));
            if (!geometry || geometry->width != wantWidth || geometry->height != wantHeight)
                continue;
            Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, map->window, root, 0, 0), nullptr));
            x = origin ? origin->dst_x : geometry->x;
            y = origin ? origin->dst_y : geometry->y;
            std::printf("map_ms=%.2f\nwindow=%d,%d\n", Ms(start, at), x, y);
            mapped = true;
        }
        if (xcb_connection_has_error(c))
            break;
        if (!mapped)
            ::poll(&pfd, 1, 5);
    }
    if (!mapped) {
        std::fprintf(stderr, "no %dx%d window was mapped in time\n", wantWidth, wantHeight);
        Finish(child);
        return 1;
    }

    // Only the part of the window that lies on the screen can be read back.
    const int left = std::clamp(x, 0, int(screen->width_in_pixels));
    const int top = std::clamp(y, 0, int(screen->height_in_pixels));
    w = std::clamp(x + wantWidth, 0, int(screen->width_in_pixels)) - left;
    h = std::clamp(y + wantHeight, 0, int(screen->height_in_pixels)) - top;
    Image now;
    bool painted = false;
    while (Clock::now() < deadline) {
        if (!Grab(c, root, left, top, w, h, now))
            break;
        if (Differs(before, now, left, top)) {
            std::printf("frame_ms=%.2f\n", Ms(start, Clock::now()));
            painted = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::fflush(stdout);
    Finish(child);
    xcb_disconnect(c);
    if (!painted) {
        std::fprintf(stderr, "the window was mapped but nothing reached the screen in time\n");
        return 1;
    }
    return 0;
}
