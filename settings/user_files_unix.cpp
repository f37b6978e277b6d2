#include "user_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings::userfiles {

namespace {

// Symlinks followed on one path before it counts as a loop, as the kernel's own limit.
constexpr int kMostLinks = 40;

bool IsTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// Whether any account but the user's has the group as its primary one. Such users are never
// in the group's member list, so only the accounts themselves tell.
bool IsPrimaryGroupOfAnother(gid_t group, uid_t user)
{
    bool found = false;
    ::setpwent();
    while (const passwd *account = ::getpwent())
        if (account->pw_gid == group && account->pw_uid != user) {
            found = true;
            break;
        }
    ::endpwent();
    return found;
}

// A user-private group (the user's primary group, which no other account has, as its primary
// group or as a member) is the user's own: a folder it may write is one the user alone may
// write, as where the umask is 002.
bool IsUsersOwnGroup(gid_t group)
{
    const uid_t self = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd user{};
    passwd *found = nullptr;
    if (::getpwuid_r(self, &user, buffer.data(), buffer.size(), &found) != 0 || !found ||
        user.pw_gid != group)
        return false;
    const std::string name = user.pw_name;
    size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(size > 0 ? std::size_t(size) : 16384);
    ::group entry{};
    ::group *groupFound = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 ||
        !groupFound)
        return false;
    for (char **member = entry.gr_mem; member && *member; ++member)
        if (name != *member)
            return false;
    return !IsPrimaryGroupOfAnother(group, self);
}

bool OthersCanWrite(const struct stat &info)
{
    return (info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !IsUsersOwnGroup(info.st_gid));
}

// The names of a path, without the empty ones that doubled slashes make and without ".".
std::vector<std::string> NamesOf(const std::string &path)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

// The path of the first count names.
std::string Joined(const std::vector<std::string> &names, std::size_t count)
{
    std::string path;
    for (std::size_t index = 0; index < count; ++index)
        path += '/' + names[index];
    return path.empty() ? std::string("/") : path;
}

std::string LinkTarget(const std::string &path)
{
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || std::size_t(length) >= buffer.size())
        return {};
    return std::string(buffer.data(), std::size_t(length));
}

} // namespace

std::string FromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

bool IsHomeOfAnotherUser()
{
    const std::string home = FromEnvironment("HOME");
    struct stat info {};
    return !home.empty() && ::stat(home.c_str(), &info) == 0 && info.st_uid != ::geteuid();
}

bool IsHomeMissing()
{
    const std::string home = FromEnvironment("HOME");
    struct stat info {};
    return !home.empty() && ::stat(home.c_str(), &info) != 0 && errno == ENOENT;
}

bool IsReachedSafely(const std::string &path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // Every folder stood in so far, from the root on: no links among them, so that ".." in a
    // link's target goes where the kernel would take it.
    struct Folder {
        std::string path;
        struct stat info;
    };
    std::vector<Folder> trail(1, Folder{"", {}});
    if (::stat("/", &trail.back().info) != 0)
        return false;
    std::vector<std::string> names = NamesOf(path);
    std::vector<std::string> ahead(names.rbegin(), names.rend());
    int links = 0;
    while (!ahead.empty()) {
        const std::string name = std::move(ahead.back());
        ahead.pop_back();
        if (name == "..") {
            if (trail.size() > 1)
                trail.pop_back();
            continue;
        }
        const Folder &here = trail.back();
        if (!IsTrustedOwner(here.info.st_uid))
            return false;
        const std::string next = here.path + '/' + name;
        struct stat entry {};
        if (::lstat(next.c_str(), &entry) != 0)
            return errno == ENOENT;
        if (OthersCanWrite(here.info) &&
            (!(here.info.st_mode & S_ISVTX) || !IsTrustedOwner(entry.st_uid)))
            return false;
        if (S_ISLNK(entry.st_mode)) {
            const std::string target = LinkTarget(next);
            if (++links > kMostLinks || target.empty())
                return false;
            if (target.front() == '/')
                trail.resize(1);
            const std::vector<std::string> more = NamesOf(target);
            ahead.insert(ahead.end(), more.rbegin(), more.rend());
            continue;
        }
        if (ahead.empty())
            return true;
        if (!S_ISDIR(entry.st_mode))
            return false;
        trail.push_back(Folder{next, entry});
    }
    return true;
}

bool MakeFolders(const std::string &path)
{
    if (!IsReachedSafely(path))
        return false;
    std::vector<std::string> names = NamesOf(path);
    std::size_t existing = names.size();
    struct stat info {};
    while (::stat(Joined(names, existing).c_str(), &info) != 0) {
        if (errno != ENOENT || existing == 0)
            return false;
        --existing;
    }
    if (!S_ISDIR(info.st_mode))
        return false;
    if (existing == names.size())
        return true;
    // What is made in a folder that another user may change would be refused once made (a
    // config home open to all): nothing is made there, unless the sticky bit keeps the new
    // folder the user's.
    if (!IsTrustedOwner(info.st_uid) || (OthersCanWrite(info) && !(info.st_mode & S_ISVTX)))
        return false;
    // A home is made by whoever makes the account: a HOME that is not there is a mistake (a
    // service's /nonexistent), and nothing below it is made either.
    if (IsHomeMissing()) {
        const std::vector<std::string> home = NamesOf(FromEnvironment("HOME"));
        if (home.size() > existing &&
            std::equal(names.begin(), names.begin() + long(existing) + 1, home.begin()))
            return false;
    }
    for (std::size_t made = existing + 1; made <= names.size(); ++made) {
        const std::string folder = Joined(names, made);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // Someone who could write a folder on the way may have put something else there first.
    return IsReachedSafely(path);
}

int OpenOwnFolder(const std::string &path)
{
    if (!MakeFolders(path))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

int OpenPrivateFolder(const std::string &path)
{
    if (!IsReachedSafely(path))
        return -1;
    // What counts is the folder actually opened, whatever path led to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 &&
        (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace settings::userfiles
