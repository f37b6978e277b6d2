// The store of a Linux or BSD desktop: an INI file under the XDG config home, read and written
// by Qt's QSettings once its place has been checked.
#include "store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

namespace settings {

namespace {

// The XDG base-directory rules: a relative XDG_CONFIG_HOME is invalid and ignored. Without a
// home folder there is no place for the store at all (never "/.config").
QString ConfigHome()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.startsWith(u'/'))
        return configHome;
    const QString home = qEnvironmentVariable("HOME");
    if (home.startsWith(u'/'))
        return home + QStringLiteral("/.config");
    return {};
}

QString StorePath(const QString &configHome)
{
    const QString name = QString::fromUtf8(kApplication.data(), qsizetype(kApplication.size()));
    return configHome + u'/' + name + u'/' + name + QStringLiteral(".conf");
}

// What a program with no home folder saved, for as long as it runs.
QVariantMap &SessionValues()
{
    static QVariantMap values;
    return values;
}

enum class Kind { Missing, PlainFile, Other };

// What is at the path once symlinks are followed: a store in a dotfiles folder, linked from
// the config home, is a plain file like any other. A FIFO would block the widget for good on
// its first read, a device (/dev/zero) would feed it without end.
Kind KindOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    return S_ISREG(info.st_mode) ? Kind::PlainFile : Kind::Other;
}

// The file that a write through the path lands in, symlinks followed as Qt's own saving does.
QString TargetOf(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 32 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Stamp &) const = default;
};

std::optional<Stamp> StampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Stamp{info.st_dev, info.st_ino};
}

// Qt keeps what a QSettings was told in a cache that every later QSettings of the same file
// shares, and keeps it there when writing the file failed: the next read would show a value
// the file never took, and the next write would put it over whatever the file holds by then.
// So each change is made on a copy of the file under a name of its own, used once, and the
// copy replaces the file only once Qt has written it.
bool WriteThroughCopy(const QString &target, const QVariantMap &values, bool fileExists)
{
    QByteArray content;
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (fileExists) {
        QFile file(target);
        // A file the user may not write stays as it is, even where its folder would allow
        // replacing it.
        if (!file.open(QIODevice::ReadWrite))
            return false;
        content = file.readAll();
        permissions = file.permissions();
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return false;

    QTemporaryFile copy(target + QStringLiteral(".XXXXXX"));
    copy.setAutoRemove(false);
    if (!copy.open())
        return false;
    const QString copyPath = copy.fileName();
    const bool copied = copy.write(content) == content.size() && copy.flush();
    copy.close();
    bool written = false;
    if (copied) {
        const std::optional<Stamp> before = StampOf(copyPath);
        QSettings store(copyPath, QSettings::IniFormat);
        for (auto value = values.begin(); value != values.end(); ++value)
            store.setValue(value.key(), value.value());
        store.sync();
        // Qt replaces a file it wrote in full, so a new file at the copy's name is the proof
        // that it did; its status alone keeps an earlier complaint about the content it read.
        const std::optional<Stamp> after = StampOf(copyPath);
        written = store.status() != QSettings::AccessError && before && after && *after != *before;
    }
    written = written && QFile::setPermissions(copyPath, permissions) &&
              ::rename(QFile::encodeName(copyPath).constData(),
                       QFile::encodeName(target).constData()) == 0;
    if (!written)
        QFile::remove(copyPath);
    return written;
}

} // namespace

QVariantMap ReadValues(const QStringList &keys)
{
    QVariantMap values;
    const QString configHome = ConfigHome();
    if (configHome.isEmpty()) {
        for (const QString &key : keys)
            if (SessionValues().contains(key))
                values.insert(key, SessionValues().value(key));
        return values;
    }
    const QString path = StorePath(configHome);
    if (KindOf(path) != Kind::PlainFile)
        return values;
    // Opened afresh each time, so that a file edited by hand while the widget runs is seen.
    const QSettings store(path, QSettings::IniFormat);
    for (const QString &key : keys)
        if (const QVariant value = store.value(key); value.isValid())
            values.insert(key, value);
    return values;
}

bool WriteValues(const QVariantMap &values)
{
    const QString configHome = ConfigHome();
    if (configHome.isEmpty()) {
        SessionValues().insert(values);
        return true;
    }
    const QString path = StorePath(configHome);
    const Kind kind = KindOf(path);
    if (kind == Kind::Other)
        return false;
    return WriteThroughCopy(TargetOf(path), values, kind == Kind::PlainFile);
}

} // namespace settings
