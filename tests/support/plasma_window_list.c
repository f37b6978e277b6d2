/* Lists the windows that KWin's window-management protocol reports, as a task manager sees
 * them: one line a window, "pid<TAB>app id<TAB>title<TAB>skiptaskbar<TAB>skipswitcher<TAB>x y
 * width height<TAB>active". Exits 1 when the compositor does not offer the protocol to it. */
#include "plasma-window-management-client-protocol.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

/* Windows past this count are not listed: add_window gives their proxies back, so the 65th and
   later ones leave no row. */
#define MAX_WINDOWS 64

/* One output row, filled piecemeal by the events of its proxy. It lives in static storage, so a
   number whose event never came prints as 0. */
struct window {
    struct org_kde_plasma_window *proxy;
    uint32_t pid;
    char *app_id;
    char *title;
    uint32_t state;
    /* Signed, unlike the size, because a window may lie left of or above the origin. */
    int32_t x, y;
    uint32_t width, height;
    /* Set once the compositor has sent initial_state. main stops waiting when each listed window
       has it. */
    int complete;
};

/* NULL until on_global binds it, which is also how main learns whether the protocol was offered. */
static struct org_kde_plasma_window_management *management;
static uint32_t management_version;
static struct window windows[MAX_WINDOWS];
static int window_count;

/* Keeps a copy of its own, since the string of an event lives only as long as its handler runs.
   The old text is freed before the new one is copied, so "with" must not point into *text. On the
   first call *text is still NULL, which free accepts. A NULL text becomes "". */
static void replace(char **text, const char *with)
{
    free(*text);
    *text = strdup(with ? with : "");
}

static void on_title(void *data, struct org_kde_plasma_window *w, const char *title)
{
    (void)w;
    replace(&((struct window *)data)->title, title);
}

static void on_app_id(void *data, struct org_kde_plasma_window *w, const char *app_id)
{
    (void)w;
    replace(&((struct window *)data)->app_id, app_id);
}

/* The flags are the whole state, not a change to it, so they overwrite the earlier value. */
static void on_state(void *data, struct org_kde_plasma_window *w, uint32_t flags)
{
    (void)w;
    ((struct window *)data)->state = flags;
}

static void on_initial_state(void *data, struct org_kde_plasma_window *w)
{
    (void)w;
    ((struct window *)data)->complete = 1;
}

static void on_geometry(void *data, struct org_kde_plasma_window *w, int32_t x, int32_t y,
                        uint32_t width, uint32_t height)
{
    struct window *window = data;
    (void)w;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
}

static void on_pid(void *data, struct org_kde_plasma_window *w, uint32_t pid)
{
    (void)w;
    ((struct window *)data)->pid = pid;
}

/* This handler and the empty ones after it exist because libwayland aborts the program when an
   event arrives whose listener entry is NULL. */
static void on_int(void *data, struct org_kde_plasma_window *w, int32_t value)
{
    (void)data, (void)w, (void)value;
}

static void on_text(void *data, struct org_kde_plasma_window *w, const char *text)
{
    (void)data, (void)w, (void)text;
}

static void on_none(void *data, struct org_kde_plasma_window *w)
{
    (void)data, (void)w;
}

static void on_parent(void *data, struct org_kde_plasma_window *w,
                      struct org_kde_plasma_window *parent)
{
    (void)data, (void)w, (void)parent;
}

static void on_menu(void *data, struct org_kde_plasma_window *w, const char *service,
                    const char *path)
{
    (void)data, (void)w, (void)service, (void)path;
}

static const struct org_kde_plasma_window_listener window_listener = {
    .title_changed = on_title,
    .app_id_changed = on_app_id,
    .state_changed = on_state,
    .virtual_desktop_changed = on_int,
    .themed_icon_name_changed = on_text,
    .unmapped = on_none,
    .initial_state = on_initial_state,
    .parent_window = on_parent,
    .geometry = on_geometry,
    .icon_changed = on_none,
    .pid_changed = on_pid,
    .virtual_desktop_entered = on_text,
    .virtual_desktop_left = on_text,
    .application_menu = on_menu,
    .activity_entered = on_text,
    .activity_left = on_text,
    .resource_name_changed = on_text,
};

/* Takes over the proxy. The listener must be added before control returns to the dispatcher, or
   the window's first events would be dropped. The slot's address is handed out as the listener's
   data, which works because the array never moves and slots are never reused. */
static void add_window(struct org_kde_plasma_window *proxy)
{
    if (window_count == MAX_WINDOWS) {
        org_kde_plasma_window_destroy(proxy);
        return;
    }
    struct window *window = &windows[window_count++];
    window->proxy = proxy;
    /* Both texts start as "" so that a window that never reports one still prints an empty column. */
    replace(&window->app_id, "");
    replace(&window->title, "");
    org_kde_plasma_window_add_listener(proxy, &window_listener, window);
}

static void on_show_desktop(void *data, struct org_kde_plasma_window_management *m, uint32_t state)
{
    (void)data, (void)m, (void)state;
}

static void on_window(void *data, struct org_kde_plasma_window_management *m, uint32_t id)
{
    (void)data;
    /* from version 13 on each window is announced by its uuid as well, and taken by that */
    if (management_version < 13)
        add_window(org_kde_plasma_window_management_get_window(m, id));
}

static void on_stacking(void *data, struct org_kde_plasma_window_management *m,
                        struct wl_array *ids)
{
    (void)data, (void)m, (void)ids;
}

static void on_stacking_uuid(void *data, struct org_kde_plasma_window_management *m,
                             const char *uuids)
{
    (void)data, (void)m, (void)uuids;
}

/* Needs no version check of its own, as this event is not sent below version 13; there on_window
   takes the windows instead. */
static void on_window_with_uuid(void *data, struct org_kde_plasma_window_management *m, uint32_t id,
                                const char *uuid)
{
    (void)data, (void)id;
    add_window(org_kde_plasma_window_management_get_window_by_uuid(m, uuid));
}

static const struct org_kde_plasma_window_management_listener management_listener = {
    .show_desktop_changed = on_show_desktop,
    .window = on_window,
    .stacking_order_changed = on_stacking,
    .stacking_order_uuid_changed = on_stacking_uuid,
    .window_with_uuid = on_window_with_uuid,
};

static void on_global(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version)
{
    (void)data;
    /* The second test keeps the first binding should the global be announced again. */
    if (strcmp(interface, org_kde_plasma_window_management_interface.name) != 0 || management)
        return;
    /* Binds the lower of the two versions: an offer of 20 gives 16, an offer of 10 stays 10. The
       cap keeps the compositor from sending events added after 16, which the listener tables were
       not written for. */
    management_version = version < 16 ? version : 16;
    management = wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface,
                                  management_version);
    org_kde_plasma_window_management_add_listener(management, &management_listener, NULL);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* Also true when there are no windows at all, so main cannot rely on it alone. It makes at least
   two round trips, the first bringing the announcements and the second the answers to the requests
   made while handling them. */
static int all_complete(void)
{
    for (int i = 0; i < window_count; ++i)
        if (!windows[i].complete)
            return 0;
    return 1;
}

/* Exits with 2 when the connection is missing or breaks, with 1 when the protocol is not offered,
   and with 0 after the list is printed, even an empty one. */
int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "no Wayland display\n");
        return 2;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* When this returns, on_global has run for each global present at connection, so a management
       that is still NULL means there was none. */
    wl_display_roundtrip(display);
    if (!management) {
        fprintf(stderr, "the compositor offers no window management\n");
        return 1;
    }
    /* the windows are announced, then each one's state: a few round trips see them all */
    for (int round = 0; round < 20 && (round < 2 || !all_complete()); ++round)
        if (wl_display_roundtrip(display) < 0)
            return 2;
    /* Rows come in the order of announcement. A window still incomplete after 20 round trips is
       printed with what has arrived. */
    for (int i = 0; i < window_count; ++i) {
        const struct window *w = &windows[i];
        /* The double negation turns a masked bit, whatever its place, into 0 or 1. */
        printf("%u\t%s\t%s\t%d\t%d\t%d %d %u %u\t%d\n", w->pid, w->app_id, w->title,
               !!(w->state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR),
               !!(w->state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPSWITCHER), w->x, w->y,
               w->width, w->height, !!(w->state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE));
    }
    wl_display_disconnect(display);
    return 0;
}
