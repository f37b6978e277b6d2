// The least the widget's visible work can cost on a Wayland compositor, with no toolkit: a
// 563x140 xdg-shell window of premultiplied ARGB at half opacity, drawn in wl_shm buffers, that
// does what the screen shows of the widget and nothing more.
//
// - The ticker runs the widget's own path in twips (from -3000, 20 a step of 16 ms, past 8400
//   back to -8520, shown at the nearest of 15 twips a pixel). A step that shows it brings a
//   free buffer up to date (the back colour where that buffer last had the 201x17 strip, the
//   strip where it is now), attaches it and damages only the columns that changed since the
//   last frame. While the strip is wholly outside the window nothing wakes: the timer is set
//   to the step that brings it back.
// - The clock's region (73x17) is drawn again once a second, just after the second changes.
//
// With --idle it wakes on the same steps and seconds and draws nothing.
//
// Usage: bench_wayland_floor [--idle]

#define _GNU_SOURCE // memfd_create

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <errno.h>
#include <poll.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

enum {
    kWidth = 563,
    kHeight = 140,
    kStripWidth = 201,
    kStripHeight = 17,
    kStripTop = 120,
    kClockLeft = 456,
    kClockTop = 8,
    kClockWidth = 73,
    kClockHeight = 17,
    kBuffers = 3,
};
// Half opacity, premultiplied: white and a dark blue at alpha 0x80.
static const uint32_t kBack = 0x80808080u, kInk = 0x80000060u;

// The ticker's path, in twips, as the widget runs it.
enum { kStart = -3000, kStep = 20, kWrapAt = 8400, kRestart = -8520, kTwipsPerPixel = 15 };
static const long long kStepNs = 16000000LL;

static int PixelOf(int twips)
{
    const double pixels = (double)twips / kTwipsPerPixel;
    return (int)(pixels < 0 ? pixels - 0.5 : pixels + 0.5);
}

static bool InView(int x)
{
    return x + kStripWidth > 0 && x < kWidth;
}

static int Advance(int twips)
{
    twips += kStep;
    return twips == kWrapAt ? kRestart : twips;
}

static long long Now(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static struct timespec At(long long ns)
{
    struct timespec at = {(time_t)(ns / 1000000000LL), (long)(ns % 1000000000LL)};
    return at;
}

struct Buffer {
    struct wl_buffer *buffer;
    uint32_t *pixels;
    bool busy;       // the compositor holds it
    bool drawn;      // it has had its whole first picture
    int stripAt;     // where it last had the strip (its left edge, in pixels)
    long long clock; // the second its clock region shows
};

static struct wl_compositor *g_compositor;
static struct wl_shm *g_shm;
static struct xdg_wm_base *g_wmBase;
static bool g_configured, g_closed;

static void Global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    (void)data;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        g_compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        g_shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        g_wmBase = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    (void)version;
}

static void GlobalRemoved(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static void Ping(void *data, struct xdg_wm_base *base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static void SurfaceConfigure(void *data, struct xdg_surface *surface, uint32_t serial)
{
    (void)data;
    xdg_surface_ack_configure(surface, serial);
    g_configured = true;
}

static void ToplevelConfigure(void *data, struct xdg_toplevel *toplevel, int32_t width,
                              int32_t height, struct wl_array *states)
{
    (void)data;
    (void)toplevel;
    (void)width;
    (void)height;
    (void)states;
}

static void ToplevelClose(void *data, struct xdg_toplevel *toplevel)
{
    (void)data;
    (void)toplevel;
    g_closed = true;
}

static void Released(void *data, struct wl_buffer *buffer)
{
    (void)buffer;
    ((struct Buffer *)data)->busy = false;
}

static const struct wl_registry_listener kRegistryListener = {Global, GlobalRemoved};
static const struct xdg_wm_base_listener kWmBaseListener = {Ping};
static const struct xdg_surface_listener kSurfaceListener = {SurfaceConfigure};
// Bound at version 1: the later events are never sent.
static const struct xdg_toplevel_listener kToplevelListener = {.configure = ToplevelConfigure,
                                                               .close = ToplevelClose};
static const struct wl_buffer_listener kBufferListener = {Released};

static void Fill(uint32_t *pixels, int left, int top, int width, int height, uint32_t colour)
{
    if (left < 0) {
        width += left;
        left = 0;
    }
    if (left + width > kWidth)
        width = kWidth - left;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            pixels[y * kWidth + x] = colour;
}

// Some ink on the back colour, standing for the rendered caption; its content does not change
// the cost of copying it.
static uint32_t g_strip[kStripWidth * kStripHeight];

static void MakeStrip(void)
{
    for (int y = 0; y < kStripHeight; ++y)
        for (int x = 0; x < kStripWidth; ++x)
            g_strip[y * kStripWidth + x] =
                y >= 3 && y < 14 && x >= 40 && x < 196 && (x / 3 + y) % 4 == 0 ? kInk : kBack;
}

static void DrawStrip(uint32_t *pixels, int at)
{
    const int from = at < 0 ? -at : 0;
    const int to = at + kStripWidth > kWidth ? kWidth - at : kStripWidth;
    for (int y = 0; y < kStripHeight && from < to; ++y)
        memcpy(&pixels[(kStripTop + y) * kWidth + at + from], &g_strip[y * kStripWidth + from],
               (size_t)(to - from) * sizeof(uint32_t));
}

// The clock's seconds as bars of ink in its region: drawing the text itself would cost no
// more than filling the region it stands in.
static void DrawClock(uint32_t *pixels, long long second)
{
    Fill(pixels, kClockLeft, kClockTop, kClockWidth, kClockHeight, kBack);
    const int digits[6] = {(int)(second / 36000 % 3), (int)(second / 3600 % 10),
                           (int)(second / 600 % 6),   (int)(second / 60 % 10),
                           (int)(second / 10 % 6),    (int)(second % 10)};
    for (int i = 0; i < 6; ++i)
        Fill(pixels, kClockLeft + 6 + i * 11, kClockTop + 4 + (9 - digits[i]), 7, digits[i] + 1,
             kInk);
}

// The buffer brought to the picture of now: the strip at `at` and the clock at `second`.
static void Update(struct Buffer *b, int at, long long second, bool idle)
{
    if (idle && b->drawn)
        return;
    if (!b->drawn) {
        Fill(b->pixels, 0, 0, kWidth, kHeight, kBack);
        b->stripAt = at;
        if (InView(at))
            DrawStrip(b->pixels, at);
        DrawClock(b->pixels, second);
        b->clock = second;
        b->drawn = true;
        return;
    }
    if (b->stripAt != at) {
        if (InView(b->stripAt))
            Fill(b->pixels, b->stripAt, kStripTop, kStripWidth, kStripHeight, kBack);
        if (InView(at))
            DrawStrip(b->pixels, at);
        b->stripAt = at;
    }
    if (b->clock != second) {
        DrawClock(b->pixels, second);
        b->clock = second;
    }
}

// The columns that differ between the strip at `from` and at `to`, within the window.
static void DamageColumns(struct wl_surface *surface, int from, int to)
{
    if (from == to)
        return;
    int left = from < to ? from : to;
    int right = (from > to ? from : to) + kStripWidth;
    if (to - from > kStripWidth || from - to > kStripWidth) {
        // Apart: each place on its own.
        if (InView(from))
            wl_surface_damage(surface, from, kStripTop, kStripWidth, kStripHeight);
        if (InView(to))
            wl_surface_damage(surface, to, kStripTop, kStripWidth, kStripHeight);
        return;
    }
    if (left < 0)
        left = 0;
    if (right > kWidth)
        right = kWidth;
    if (left < right)
        wl_surface_damage(surface, left, kStripTop, right - left, kStripHeight);
}

static int g_shownAt;     // where the strip is now
static int g_presentedAt; // where it is in the last picture given to the compositor
static long long g_clockSecond;

// Gives the compositor the picture of now in a free buffer, damaging what changed since the last
// one: the strip's columns, the clock's region, or everything.
static void Present(struct wl_surface *surface, struct Buffer *buffers, bool whole, bool clock,
                    bool idle)
{
    struct Buffer *chosen = NULL;
    for (int i = 0; i < kBuffers && !chosen; ++i)
        if (!buffers[i].busy)
            chosen = &buffers[i];
    if (!chosen)
        return; // all held: the next step or second shows it
    Update(chosen, g_shownAt, g_clockSecond, idle);
    wl_surface_attach(surface, chosen->buffer, 0, 0);
    if (whole)
        wl_surface_damage(surface, 0, 0, kWidth, kHeight);
    DamageColumns(surface, g_presentedAt, g_shownAt);
    if (clock)
        wl_surface_damage(surface, kClockLeft, kClockTop, kClockWidth, kClockHeight);
    chosen->busy = true;
    g_presentedAt = g_shownAt;
    wl_surface_commit(surface);
}

int main(int argc, char *argv[])
{
    const bool idle = argc > 1 && strcmp(argv[1], "--idle") == 0;
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "cannot connect to the Wayland compositor\n");
        return 2;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, NULL);
    wl_display_roundtrip(display);
    if (!g_compositor || !g_shm || !g_wmBase) {
        fprintf(stderr, "the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 2;
    }
    xdg_wm_base_add_listener(g_wmBase, &kWmBaseListener, NULL);

    struct wl_surface *surface = wl_compositor_create_surface(g_compositor);
    struct xdg_surface *xdgSurface = xdg_wm_base_get_xdg_surface(g_wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &kSurfaceListener, NULL);
    struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, NULL);
    xdg_toplevel_set_title(toplevel, "floor");
    wl_surface_commit(surface);
    while (!g_configured)
        if (wl_display_dispatch(display) < 0)
            return 1;

    const int stride = kWidth * 4, size = stride * kHeight;
    const int fd = memfd_create("wayland-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size * kBuffers) != 0)
        return 1;
    uint8_t *memory =
        mmap(NULL, (size_t)size * kBuffers, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED)
        return 1;
    struct wl_shm_pool *pool = wl_shm_create_pool(g_shm, fd, size * kBuffers);
    struct Buffer buffers[kBuffers];
    for (int i = 0; i < kBuffers; ++i) {
        buffers[i] = (struct Buffer){0};
        buffers[i].buffer = wl_shm_pool_create_buffer(pool, i * size, kWidth, kHeight, stride,
                                                      WL_SHM_FORMAT_ARGB8888);
        buffers[i].pixels = (uint32_t *)(memory + (size_t)i * size);
        wl_buffer_add_listener(buffers[i].buffer, &kBufferListener, &buffers[i]);
    }
    MakeStrip();

    int left = kStart;
    g_shownAt = PixelOf(left);
    g_presentedAt = g_shownAt;
    const long long second = 1000000000LL;
    g_clockSecond = Now(CLOCK_REALTIME) / second;
    Present(surface, buffers, true, false, idle);
    wl_display_flush(display);

    // Steps fall every 16 ms from the start, whether or not anything wakes for them.
    const int ticker = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long long startNs = Now(CLOCK_MONOTONIC);
    long long steps = 0;
    const struct itimerspec at = {At(kStepNs), At(startNs + kStepNs)};
    timerfd_settime(ticker, TFD_TIMER_ABSTIME, &at, NULL);
    const int clock = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    const struct itimerspec everySecond = {At(second), At((g_clockSecond + 1) * second)};
    timerfd_settime(clock, TFD_TIMER_ABSTIME, &everySecond, NULL);

    struct pollfd fds[3] = {
        {ticker,                     POLLIN, 0},
        {clock,                      POLLIN, 0},
        {wl_display_get_fd(display), POLLIN, 0}
    };
    while (!g_closed) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        if (poll(fds, 3, -1) < 0) {
            wl_display_cancel_read(display);
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[2].revents & POLLIN) {
            if (wl_display_read_events(display) < 0)
                return 1;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            return 1;
        uint64_t expirations = 0;
        if ((fds[1].revents & POLLIN) &&
            read(clock, &expirations, sizeof expirations) == sizeof expirations) {
            g_clockSecond = Now(CLOCK_REALTIME) / second;
            if (!idle)
                Present(surface, buffers, false, true, idle);
        }
        if ((fds[0].revents & POLLIN) &&
            read(ticker, &expirations, sizeof expirations) == sizeof expirations) {
            // A late wake takes every step that is due, as the widget does.
            for (uint64_t k = 0; k < expirations; ++k)
                left = Advance(left);
            steps += (long long)expirations;
            g_shownAt = PixelOf(left);
            if (!idle && g_shownAt != g_presentedAt)
                Present(surface, buffers, false, false, idle);
            if (!InView(g_shownAt)) {
                long long ahead = 0;
                for (int next = left; !InView(PixelOf(next)); next = Advance(next))
                    ++ahead;
                const struct itimerspec later = {At(kStepNs),
                                                 At(startNs + (steps + ahead) * kStepNs)};
                timerfd_settime(ticker, TFD_TIMER_ABSTIME, &later, NULL);
            }
        }
    }
    return 0;
}
