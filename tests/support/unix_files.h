#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "write_time.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Files and environment variables as the Unix tests of the store and the lock make them.
namespace testsupport {

inline QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    StampAsNewWrite(file);
}

// A link to a device that reads zeros without end. As root it points at a node of the test's
// own beside it, never at /dev/zero: a program that writes through the link would replace
// the node it points at.
inline void LinkToZeros(const QString &path)
{
    const QByteArray node = Native(path + QStringLiteral(".zero"));
    const bool own = mknod(node.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    symlink(own ? node.constData() : "/dev/zero", Native(path).constData());
}

// Sets the variable, or unsets it for a null value.
inline void SetEnv(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

// The variables as they were when it was made, set back when it goes: a fixture's member, so
// that what one test changes never reaches the next.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            m_saved.emplace_back(name, qgetenv(name));
    }
    ~SavedEnvironment()
    {
        for (const auto &[name, value] : m_saved)
            SetEnv(name, value);
    }
    SavedEnvironment(const SavedEnvironment &) = delete;
    SavedEnvironment &operator=(const SavedEnvironment &) = delete;

private:
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

} // namespace testsupport
