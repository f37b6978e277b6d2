#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Widget tests run offscreen as a scratch user: settings and the instance lock live in a
// temporary folder, never the real user's.
struct ScratchUser {
    static QString &configHome()
    {
        static QString path;
        return path;
    }

    // Call before the application object exists: the store's location is fixed at first use.
    static void install()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QTemporaryDir scratch;
        configHome() = scratch.path() + QStringLiteral("/config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));
        QFile::setPermissions(scratch.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static QString storeFile() { return configHome() + QStringLiteral("/Halvora/Halvora.conf"); }
    static void forgetSettings() { QDir(configHome()).removeRecursively(); }

    static void writeStore(const QByteArray &content)
    {
        QDir().mkpath(configHome() + QStringLiteral("/Halvora"));
        QFile file(storeFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content);
    }

    static QByteArray readStore()
    {
        QFile file(storeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
