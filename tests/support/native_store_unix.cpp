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

// The folder's path with every link resolved, also while its last folders are not made yet (a
// fresh home has no ~/.config, the scratch folder no config/): the part that exists is resolved
// and the rest added as written, a link to what does not exist yet followed to where it points.
// Two folders that do not exist are still told apart.
QString ResolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QStringList missing;
    for (int links = 0; !QDir(existing).isRoot();) {
        const QFileInfo info(existing);
        if (info.exists())
            break;
        if (info.isSymLink() && ++links < 40) {
            existing = QDir::cleanPath(info.symLinkTarget());
            continue;
        }
        missing.prepend(info.fileName());
        existing = info.path();
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((resolved.isEmpty() ? existing : resolved) + u'/' + missing.join(u'/'));
}

} // namespace

bool IsScratch()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return !home.isEmpty() &&
           ResolvedPath(home) != ResolvedPath(QDir::homePath() + QStringLiteral("/.config"));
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
