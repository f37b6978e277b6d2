#include "local_time.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace window {

namespace {

constexpr char kZoneLink[] = "/etc/localtime";

// Watches the zone's link and the file it leads to, themselves rather than their folders,
// which other programs change all the time (a package install writes dozens of files in /etc):
// replaced, moved, removed or written, either has the zone read again, and is watched anew.
class ZoneWatch : public QObject {
public:
    ZoneWatch(int fd, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &ZoneWatch::read);
        arm();
    }
    ~ZoneWatch() override
    {
        delete m_notifier;
        close(m_fd);
    }

private:
    void arm()
    {
        for (const int wd : m_watches)
            inotify_rm_watch(m_fd, wd); // its IN_IGNORED is no change of zone
        m_watches.clear();
        constexpr std::uint32_t kChanges =
            IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
        add(kZoneLink, kChanges | IN_DONT_FOLLOW);
        char target[PATH_MAX];
        if (realpath(kZoneLink, target))
            add(target, kChanges);
    }

    void add(const char *path, std::uint32_t mask)
    {
        const int wd = inotify_add_watch(m_fd, path, mask);
        if (wd >= 0 && std::find(m_watches.begin(), m_watches.end(), wd) == m_watches.end())
            m_watches.push_back(wd);
    }

    void read()
    {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                changed = changed || (!(event->mask & IN_IGNORED) &&
                                      std::find(m_watches.begin(), m_watches.end(), event->wd) !=
                                          m_watches.end());
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (!changed)
            return;
        tzset();
        arm();
    }

    int m_fd;
    QSocketNotifier *m_notifier;
    std::vector<int> m_watches;
};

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
    // With TZ set the C library reads the zone it names once and never looks at the link.
    if (std::getenv("TZ"))
        return;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0)
        new ZoneWatch(fd, parent);
}

} // namespace window
