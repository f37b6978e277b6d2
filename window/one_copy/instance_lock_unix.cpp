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
// the path alone cannot tell it about the running copy: the system's list of held locks can.
// A start that finds another process of the user's holding a lock on a removed lock file of
// one of its places stops as it would at a held one. The running copy keeps that hold until it
// has taken the file at the path again, so at every moment either the path's file or the
// removed one is held by it, whatever the timing of the removal and of the starts.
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
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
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

    ~Held()
    {
        stopReports();
        release();
    }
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

// What the path of a removed file held open reads as in /proc: where it was, as the kernel
// names it (links resolved), with the kernel's mark.
std::string RemovedName(const Place &place)
{
    char resolved[PATH_MAX];
    const std::string folder = ::realpath(place.folder.c_str(), resolved) ? resolved : place.folder;
    return folder + '/' + place.name + " (deleted)";
}

// The processes other than this one holding an flock, each with the inodes it holds, from the
// system's list: "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line has "->"
// after the number.
std::vector<std::pair<pid_t, std::set<ino_t>>> OthersHoldingFlocks()
{
    std::vector<std::pair<pid_t, std::set<ino_t>>> holders;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        long long pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK" ||
            !(fields >> mode >> access >> pid >> file) || pid <= 0 || pid == ::getpid())
            continue;
        const std::string::size_type colon = file.rfind(':');
        if (colon == std::string::npos)
            continue;
        const auto inode = ino_t(std::strtoull(file.c_str() + colon + 1, nullptr, 10));
        auto holder = std::find_if(holders.begin(), holders.end(),
                                   [&](const auto &entry) { return entry.first == pid; });
        if (holder == holders.end())
            holder = holders.insert(holders.end(), {pid_t(pid), {}});
        holder->second.insert(inode);
    }
    return holders;
}

// Whether the process, one of the user's, holds one of the inodes through a descriptor whose
// file is no longer at any path and was last at one of the names.
bool HoldsRemovedFile(pid_t pid, const std::set<ino_t> &inodes,
                      const std::vector<std::string> &names)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    struct stat process {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0 ||
        process.st_uid != ::geteuid())
        return false;
    DIR *listing = ::opendir(fds.c_str());
    bool found = false;
    while (const dirent *entry = listing && !found ? ::readdir(listing) : nullptr) {
        const std::string fd = fds + '/' + entry->d_name;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(fd.c_str(), target, sizeof target);
        struct stat held {};
        found = length > 0 && std::size_t(length) < sizeof target &&
                std::find(names.begin(), names.end(), std::string(target, std::size_t(length))) !=
                    names.end() &&
                ::stat(fd.c_str(), &held) == 0 && held.st_nlink == 0 && inodes.count(held.st_ino);
    }
    if (listing)
        ::closedir(listing);
    return found;
}

// Whether another copy of this home runs with a lock file that was removed under it (a cache
// cleaner's work) and that it has not yet taken again: it still holds the removed one.
bool AnotherHoldsARemovedLock(const std::vector<Place> &places)
{
    std::vector<std::string> names;
    for (const Place &place : places)
        names.push_back(RemovedName(place));
    for (const auto &[pid, inodes] : OthersHoldingFlocks())
        if (HoldsRemovedFile(pid, inodes, names))
            return true;
    return false;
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
    // Asked once this copy's places are held, so that a copy whose lock is removed now is
    // either seen here still holding the removed file or finds the new one held.
    if (AnotherHoldsARemovedLock(m_held->places)) {
        m_held->release();
        return true;
    }
    if (isHeld())
        m_held->watch();
    return false;
}

} // namespace window
