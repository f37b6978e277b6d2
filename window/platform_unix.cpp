// What the lock file of a Unix system needs to know about files and users.
#include "platform.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace window::platform {

bool IsFileLockHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

QString UserTag()
{
    return QString::number(::getuid());
}

bool IsOwnedByUser(const QString &path)
{
    return QFileInfo(path).ownerId() == ::getuid();
}

} // namespace window::platform
