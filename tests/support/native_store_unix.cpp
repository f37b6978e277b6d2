/*
 * Keeps the store as one INI file whose path is worked out from XDG_CONFIG_HOME at each call, so a
 * changed variable counts at once.
 */
#include "native_store.h"
#include "write_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace testsupport::nativestore {

namespace {

QString Folder()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Halvora");
}

} // namespace

bool IsScratch()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Canonical paths see through links, so a link to the home's .config is no scratch store.
    // UseScratchFolder asks this before it changes HOME.
    return !home.isEmpty() &&
           QFileInfo(home).canonicalFilePath() !=
               QFileInfo(QDir::homePath() + QStringLiteral("/.config")).canonicalFilePath();
}

QString Where()
{
    return Folder() + QStringLiteral("/Halvora.conf");
}

bool Exists()
{
    return QFileInfo::exists(Where());
}

QVariant Value(const QString &key)
{
    return QSettings(Where(), QSettings::IniFormat).value(key);
}

bool Contains(const QString &key)
{
    return QSettings(Where(), QSettings::IniFormat).contains(key);
}

QByteArray Snapshot()
{
    QFile file(Where());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QByteArray &ini)
{
    QDir().mkpath(Folder());
    QFile file(Where());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(ini);
        // Stamped last, since a later write would give the file the clock's time again.
        StampAsNewWrite(file);
    }
}

void Remove()
{
    QDir(Folder()).removeRecursively();
}

} // namespace testsupport::nativestore
