#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "native_store.h"

// Widget tests run offscreen as a scratch user: settings and the instance lock live in a
// temporary folder (on Windows in the Wine prefix made for the test), never the real user's.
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
        QFile::setPermissions(scratch.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        configHome() = testsupport::nativestore::UseScratchFolder(scratch.path());
    }

    // The store in the platform's own form: the INI file on Linux, the registry on Windows.
    static bool storeExists() { return testsupport::nativestore::Exists(); }
    static QString stored(const QString &key)
    {
        return testsupport::nativestore::Value(key).toString();
    }
    static bool storeContains(const QString &key)
    {
        return testsupport::nativestore::Contains(key);
    }
    static void forgetSettings()
    {
        testsupport::nativestore::Remove();
        QDir(configHome()).removeRecursively();
    }
    static void writeStore(const QByteArray &ini) { testsupport::nativestore::Write(ini); }
    static QByteArray readStore() { return testsupport::nativestore::Snapshot(); }
};
