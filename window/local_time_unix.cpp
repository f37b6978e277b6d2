#include "local_time.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace window {

namespace {

constexpr char kZoneFolder[] = "/etc";
constexpr char kZoneName[] = "localtime";

// Whether any event in `buffer` is of the zone's link or file: it is replaced (by a rename or
// a new link), removed or written.
bool ZoneEventIn(const char *buffer, ssize_t length)
{
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        if (event->len > 0 && std::strcmp(event->name, kZoneName) == 0)
            return true;
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    return false;
}

} // namespace

// localtime_r reads the zone at its first call and never looks again until tzset() is called.
QTime LocalTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    if (!localtime_r(&now.tv_sec, &local))
        return QTime::currentTime();
    return QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                 int(now.tv_nsec / 1000000));
}

void WatchTimeZone(QObject *parent)
{
    // With TZ set the C library does not look at /etc/localtime; the watch costs nothing then.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    if (inotify_add_watch(fd, kZoneFolder,
                          IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
        close(fd);
        return;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (ssize_t length; (length = read(fd, buffer, sizeof buffer)) > 0;)
            changed = ZoneEventIn(buffer, length) || changed;
        if (changed)
            tzset();
    });
    QObject::connect(notifier, &QObject::destroyed, [fd] { close(fd); });
}

} // namespace window
