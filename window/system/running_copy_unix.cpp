#include "running_copy_unix.h"

#include <QCryptographicHash>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace window {

namespace {

// Longer than any token a compositor gives; a message that is longer is dropped.
constexpr std::size_t kMaxMessage = 1024;

// The abstract name: no file to leave behind or to be planted, and the same for every copy of
// the lock on the machine. The lock's path is hashed, so that no path of the user's shows.
socklen_t AddressOf(const QString &lockName, sockaddr_un &address)
{
    const QByteArray name =
        "halvora-" +
        QCryptographicHash::hash(lockName.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
}

bool SameUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

void Receive(int listening, const std::function<void(const QByteArray &)> &received)
{
    const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    // One datagram-sized message, sent at once by a copy that is about to end: a peer that
    // sends nothing cannot hold the program, as the socket does not block.
    timeval wait{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char bytes[kMaxMessage + 1];
    const ssize_t count = SameUser(peer) ? ::recv(peer, bytes, sizeof bytes, 0) : -1;
    ::close(peer);
    if (count > 0 && std::size_t(count) <= kMaxMessage)
        received(QByteArray(bytes, qsizetype(count)));
}

} // namespace

bool ListenAsRunningCopy(QObject *parent, const QString &lockName,
                         std::function<void(const QByteArray &)> received)
{
    sockaddr_un address{};
    const socklen_t length = AddressOf(lockName, address);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [fd, received = std::move(received)] { Receive(fd, received); });
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    return true;
}

bool TellRunningCopy(const QString &lockName, const QByteArray &message)
{
    if (message.isEmpty() || std::size_t(message.size()) > kMaxMessage)
        return false;
    sockaddr_un address{};
    const socklen_t length = AddressOf(lockName, address);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool sent = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 &&
                      SameUser(fd) &&
                      ::send(fd, message.constData(), std::size_t(message.size()), MSG_NOSIGNAL) ==
                          ssize_t(message.size());
    ::close(fd);
    return sent;
}

} // namespace window
