// The one-copy lock of a Unix system: an flock on a file in a folder that belongs to the user
// alone. The kernel holds it for as long as the file stays open and drops it with the process
// however that ends, so no owner's PID or file age ever has to be guessed at.
//
// The user's own lock is held in every place where a start of the same home may look for it:
// one fixed place under HOME, which every such start finds whatever else its environment says
// (a desktop start and one from su, ssh or cron see different XDG variables), and beside it the
// session's runtime folder and the cache home, where the environment names them. A start that
// finds any of them held by another copy stops; a place that cannot hold a lock (read-only, out
// of inodes, a file system without flock) leaves the others to decide.
//
// A cache cleaner may remove a lock file while its copy runs, and the copy keeps its flock on
// a file that no path leads to any more. A start after that makes a new file and takes it, so
// the path alone cannot tell it about the running copy. So the copy that holds a lock also
// listens, for as long as it runs, on a name of the abstract namespace of Unix sockets made
// from the lock's path: no cleaner of files can remove it, and the kernel drops it with the
// process. A start that has taken its places stops, as at a held one, when a process of the
// same user answers on that name. (The system's list of locks would tell as much, but reading
// it waits out a grace period of the kernel's, tens of milliseconds at every start.)
#include "instance_lock.h"

#include "user_files.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace window {

namespace {

namespace userfiles = settings::userfiles;

constexpr char kLockName[] = "halvora.lock";

// What was moved aside is kept for whoever wants to look at it, but only the newest few: a
// start that finds a leftover each time must not fill the folder.
constexpr std::size_t kKeptLeftovers = 3;

// Another process of the user may hold the folder's flock, which is the turn at moving a
// leftover, for as long as it likes: a start waits this long, then leaves that place.
constexpr auto kLongestWaitForTurn = std::chrono::seconds(2);

// A cache cleaner removes a whole tree one entry after another: the lock is taken again once
// the tree has been quiet this long, so that its folder is not made anew under the cleaner's
// feet (its rmdir would fail). The removed file stays held meanwhile, which is what a start
// finds. A start that took the new file first lets go of it at once; until then, or while the
// folder takes no lock, each attempt waits twice as long as the last, up to the longest.
constexpr int kRetakeAfterMs = 200;
constexpr int kLongestRetakeWaitMs = 30'000;

// What the system does not report (a folder further up the way renamed, a change made on
// another machine that shares the home) is found by a look at every place this often: seldom,
// as it wakes a widget that nobody sees.
constexpr int kLookAgainMs = 120'000;

struct Place {
    std::string folder;
    std::string name;
    // A folder of the program's own, made where missing and tightened where loose; any other
    // folder must be private already.
    bool ours = false;

    std::string path() const { return folder + '/' + name; }
};

} // namespace

struct InstanceLock::Held {
    struct Taken {
        Place place;
        int fd;
    };
    std::vector<Place> places;
    std::vector<Taken> taken;
    // The system's reports of changes to the places (inotify), read in the event loop.
    int reports = -1;
    std::unique_ptr<QSocketNotifier> reported;
    std::unique_ptr<QTimer> retake;
    std::unique_ptr<QTimer> lookAgain;
    int retakeWaitMs = kRetakeAfterMs;
    // Listened on while the lock is held, so that a start finds this copy whatever became of
    // its files.
    int presence = -1;
    std::unique_ptr<QSocketNotifier> presenceAsked;

    ~Held()
    {
        stopReports();
        presenceAsked.reset();
        if (presence >= 0)
            ::close(presence);
        release();
    }
    void listen();
    void release();
    bool keep();
    void watch();
    void afterLook(bool kept);
    void stopReports();
};

namespace {

bool IsOurRegularFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

enum class Found { Ours, Leftover, Nothing };

// The lock file, opened without following a symlink and without blocking on a FIFO.
Found OpenLockFile(int folder, const std::string &name, int &fd)
{
    fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0600);
    if (fd < 0) {
        struct stat there {};
        if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
            return Found::Nothing; // the folder takes no new file: read-only, out of inodes
        // A lock file of ours that may not be written (a read-only mount) still takes an flock.
        fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return Found::Leftover;
    }
    if (!IsOurRegularFile(fd)) {
        ::close(fd);
        fd = -1;
        return Found::Leftover;
    }
    return Found::Ours;
}

bool TakeTurn(int folder)
{
    const auto deadline = std::chrono::steady_clock::now() + kLongestWaitForTurn;
    while (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The number a moved-aside leftover's name carries after its prefix: when it was moved.
long long MovedAt(const std::string &name, const std::string &prefix)
{
    return std::strtoll(name.c_str() + prefix.size(), nullptr, 10);
}

void KeepNewestLeftovers(const Place &place)
{
    namespace fs = std::filesystem;
    const std::string prefix = place.name + ".moved-";
    std::vector<std::string> moved;
    std::error_code error;
    for (fs::directory_iterator entry(place.folder, error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.starts_with(prefix))
            moved.push_back(std::move(name));
    }
    if (moved.size() <= kKeptLeftovers)
        return;
    std::sort(moved.begin(), moved.end(), [&](const std::string &a, const std::string &b) {
        return MovedAt(a, prefix) > MovedAt(b, prefix);
    });
    for (auto old = moved.begin() + kKeptLeftovers; old != moved.end(); ++old)
        fs::remove_all(fs::path(place.folder) / *old, error); // never follows a link
}

// Whatever else sits at the lock's place in our own folder (a FIFO, a folder, a symlink, a
// file we cannot open) is a leftover: it is renamed, kept for whoever wants to look at it.
// Copies starting at the same instant take turns, so that none moves a lock file another has
// just made and taken. True when a lock file of ours may now be made there.
bool MoveLeftoverAside(int folder, const Place &place)
{
    if (!TakeTurn(folder))
        return false;
    int fd = -1;
    const Found found = OpenLockFile(folder, place.name, fd);
    bool cleared = found == Found::Ours; // someone else already put a good one in its place
    if (fd >= 0)
        ::close(fd);
    if (found == Found::Leftover) {
        const std::string aside = place.name + ".moved-" +
                                  std::to_string(QDateTime::currentMSecsSinceEpoch()) + '-' +
                                  std::to_string(::getpid());
        cleared = ::renameat(folder, place.name.c_str(), folder, aside.c_str()) == 0;
        if (cleared)
            KeepNewestLeftovers(place);
    }
    ::flock(folder, LOCK_UN);
    return cleared;
}

bool IsSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsStillAtItsPlace(int folder, const std::string &name, int fd)
{
    struct stat there {};
    struct stat held {};
    return ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &held) == 0 && IsSameFile(there, held);
}

enum class Outcome { Taken, HeldByAnother, Unavailable };

Outcome TakePlace(const Place &place, int &result)
{
    const int folder = place.ours ? userfiles::OpenOwnFolder(place.folder)
                                  : userfiles::OpenPrivateFolder(place.folder);
    if (folder < 0)
        return Outcome::Unavailable;
    Outcome outcome = Outcome::Unavailable;
    for (int attempt = 0; attempt < 3 && outcome == Outcome::Unavailable; ++attempt) {
        int fd = -1;
        const Found found = OpenLockFile(folder, place.name, fd);
        if (found == Found::Nothing ||
            (found == Found::Leftover && !MoveLeftoverAside(folder, place)))
            break;
        if (found == Found::Leftover)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Any other failure is a file system without flock: the other places decide.
            if (errno == EWOULDBLOCK)
                outcome = Outcome::HeldByAnother;
            ::close(fd);
            break;
        }
        if (IsStillAtItsPlace(folder, place.name, fd)) {
            result = fd;
            outcome = Outcome::Taken;
        } else {
            ::close(fd); // moved away under us: take the one now in its place
        }
    }
    ::close(folder);
    return outcome;
}

// The lock's name in a folder that more than one home may share (the session's runtime folder,
// a cache home set for the whole session): another home is another profile, with a widget of
// its own.
std::string SharedName(const std::string &home)
{
    if (home.empty())
        return kLockName;
    char resolved[PATH_MAX];
    const std::string canonical = ::realpath(home.c_str(), resolved) ? resolved : home;
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return "halvora-" + digest.toStdString() + ".lock";
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The places of the user's own lock, the fixed one first: every start tries them in the same
// order, so that of copies started at once the one that gets the first place gets them all.
std::vector<Place> UsersPlaces()
{
    const std::string home = WithoutTrailingSlashes(userfiles::FromEnvironment("HOME"));
    const std::string shared = SharedName(home);
    std::vector<Place> places;
    // A home of another user (root started with the user's HOME) gets nothing of ours.
    if (!home.empty() && !userfiles::IsHomeOfAnotherUser())
        places.push_back({home + "/.cache/halvora", kLockName, true});
    if (const std::string runtime = userfiles::FromEnvironment("XDG_RUNTIME_DIR"); !runtime.empty())
        places.push_back({runtime, shared, false});
    const std::string cache = WithoutTrailingSlashes(userfiles::FromEnvironment("XDG_CACHE_HOME"));
    if (!cache.empty() && cache != home + "/.cache")
        places.push_back({cache + "/halvora", shared, true});
    return places;
}

QString PathOf(const Place &place)
{
    return QFile::decodeName(QByteArray::fromStdString(place.path()));
}

// The name on which the copy holding the lock at this path listens: from the path with its
// folder's links resolved, as every start of the same home names it.
std::string PresenceName(const Place &place)
{
    char resolved[PATH_MAX];
    const std::string folder = ::realpath(place.folder.c_str(), resolved) ? resolved : place.folder;
    const QByteArray path = QByteArray::fromStdString(folder + '/' + place.name);
    const QByteArray digest =
        QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32);
    return "halvora-running-" + digest.toStdString();
}

// The name's address in the abstract namespace: a zero byte, then the name.
sockaddr_un PresenceAddress(const std::string &name, socklen_t &length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t size = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), size);
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

// Whether a process of this user listens on the name. Another user's listener there (anyone
// may take a name of the abstract namespace) is no copy of ours and stops nobody; a listener
// whose queue is full cannot be asked who it is, and stops nobody either.
bool AnotherCopyListens(const std::string &name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    socklen_t length = 0;
    const sockaddr_un address = PresenceAddress(name, length);
    bool ours = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof peer;
        ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
               peer.uid == ::geteuid() && peer.pid != ::getpid();
    }
    ::close(fd);
    return ours;
}

} // namespace

void InstanceLock::Held::release()
{
    for (const Taken &place : taken)
        ::close(place.fd);
    taken.clear();
}

// A place whose file is no longer the one held (removed by a cache cleaner, replaced) is taken
// again. The one held stays held until then: it is what a start meanwhile finds. False while a
// place could not be taken again.
bool InstanceLock::Held::keep()
{
    bool kept = true;
    for (Taken &held : taken) {
        struct stat there {};
        struct stat ours {};
        if (::lstat(held.place.path().c_str(), &there) == 0 && ::fstat(held.fd, &ours) == 0 &&
            IsSameFile(there, ours))
            continue;
        // Held by a start, which lets go of it once it has seen the removed one held; or the
        // folder takes no lock now (made read-only, its parent gone for good).
        if (int fd = -1; TakePlace(held.place, fd) == Outcome::Taken) {
            ::close(held.fd);
            held.fd = fd;
        } else {
            kept = false;
        }
    }
    return kept;
}

// Each look at the places is followed by a watch of them as they are now; one that could not
// take a place back looks again soon, then less and less often.
void InstanceLock::Held::afterLook(bool kept)
{
    retakeWaitMs = kept ? kRetakeAfterMs : std::min(retakeWaitMs * 2, kLongestRetakeWaitMs);
    watch();
    if (!kept)
        retake->start(retakeWaitMs);
}

void InstanceLock::Held::stopReports()
{
    reported.reset();
    if (reports >= 0)
        ::close(reports);
    reports = -1;
}

// Removing a file that is held open changes its link count, which the system reports at once,
// so a removal is seen as it happens rather than at the next slow look. Each call watches the
// places anew, as they are now. (Qt's own file watcher would do as well, but it costs the
// running widget a fifth of a megabyte for these few paths.)
void InstanceLock::Held::watch()
{
    if (!QCoreApplication::instance())
        return;
    if (!retake) {
        retake = std::make_unique<QTimer>();
        retake->setSingleShot(true);
        retake->setInterval(kRetakeAfterMs);
        lookAgain = std::make_unique<QTimer>();
        lookAgain->setTimerType(Qt::VeryCoarseTimer);
        lookAgain->setInterval(kLookAgainMs);
        for (QTimer *timer : {retake.get(), lookAgain.get()})
            QObject::connect(timer, &QTimer::timeout, timer, [this] { afterLook(keep()); });
        lookAgain->start();
    }
    stopReports();
    reports = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (reports < 0)
        return; // the slow look still finds what went
    // Removing or replacing a lock file that is held open changes its link count; of the
    // folders, the program's own and the one it stands in, only their going away matters, so
    // that other programs' files in ~/.cache wake nothing.
    constexpr std::uint32_t kFileChanges = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    constexpr std::uint32_t kFolderChanges = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    for (const Taken &held : taken) {
        ::inotify_add_watch(reports, held.place.path().c_str(), kFileChanges | IN_DONT_FOLLOW);
        if (held.place.ours) {
            const std::string &folder = held.place.folder;
            ::inotify_add_watch(reports, folder.c_str(), kFolderChanges | IN_DONT_FOLLOW);
            const std::string::size_type slash = folder.find_last_of('/');
            const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
            if (slash != std::string::npos)
                ::inotify_add_watch(reports, parent.c_str(), kFolderChanges);
        }
    }
    reported = std::make_unique<QSocketNotifier>(reports, QSocketNotifier::Read);
    QObject::connect(reported.get(), &QSocketNotifier::activated, retake.get(), [this] {
        alignas(inotify_event) char buffer[4096];
        while (::read(reports, buffer, sizeof buffer) > 0) {
        }
        retake->start(kRetakeAfterMs);
    });
    // What went before the watches were set (between taking a place and watching it) is
    // reported by nothing: it is looked for now.
    for (const Taken &held : taken)
        if (!IsStillAtItsPlace(AT_FDCWD, held.place.path(), held.fd) && !retake->isActive())
            retake->start(kRetakeAfterMs);
}

// Bound once the places are held; a name that another process already has (another user's)
// leaves this copy without the mark, and its files alone tell of it.
void InstanceLock::Held::listen()
{
    if (presence >= 0 || places.empty())
        return;
    presence = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (presence < 0)
        return;
    socklen_t length = 0;
    const sockaddr_un address = PresenceAddress(PresenceName(places.front()), length);
    if (::bind(presence, reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
        ::listen(presence, 64) != 0) {
        ::close(presence);
        presence = -1;
        return;
    }
    if (!QCoreApplication::instance())
        return;
    // A start only asks who listens: each connection is let go at once.
    presenceAsked = std::make_unique<QSocketNotifier>(presence, QSocketNotifier::Read);
    QObject::connect(presenceAsked.get(), &QSocketNotifier::activated, presenceAsked.get(), [this] {
        for (int asked; (asked = ::accept4(presence, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            ::close(asked);
    });
}

QString InstanceLock::DefaultPath()
{
    const std::vector<Place> places = UsersPlaces();
    return places.empty() ? QString() : PathOf(places.front());
}

InstanceLock::InstanceLock(QString path)
    : m_path(std::move(path))
    , m_held(std::make_unique<Held>())
{
    // The user's own lock is named by its first place; any other path is a lock of its own.
    if (std::vector<Place> places = UsersPlaces();
        !places.empty() && m_path == PathOf(places.front())) {
        m_held->places = std::move(places);
    } else if (const qsizetype slash = m_path.lastIndexOf(u'/'); slash >= 0) {
        const QString folder = slash == 0 ? QStringLiteral("/") : m_path.left(slash);
        m_held->places.push_back({QFile::encodeName(folder).toStdString(),
                                  QFile::encodeName(m_path.mid(slash + 1)).toStdString()});
    }
}

InstanceLock::~InstanceLock() = default;
InstanceLock::InstanceLock(InstanceLock &&) noexcept = default;
InstanceLock &InstanceLock::operator=(InstanceLock &&) noexcept = default;

bool InstanceLock::isHeld() const
{
    return m_held && !m_held->taken.empty();
}

bool InstanceLock::anotherIsRunning()
{
    if (isHeld() || !m_held)
        return false;
    // Where no place can hold a lock, run rather than refuse: nothing that another user can do
    // then stops the start.
    for (const Place &place : m_held->places) {
        int fd = -1;
        const Outcome outcome = TakePlace(place, fd);
        if (outcome == Outcome::HeldByAnother) {
            m_held->release();
            return true;
        }
        if (outcome == Outcome::Taken)
            m_held->taken.push_back({place, fd});
    }
    // Asked once this copy's places are held, so that a copy whose lock file is removed now
    // either answers here or finds the new one held.
    if (!m_held->places.empty() && AnotherCopyListens(PresenceName(m_held->places.front()))) {
        m_held->release();
        return true;
    }
    if (isHeld()) {
        m_held->listen();
        m_held->watch();
    }
    return false;
}

} // namespace window
