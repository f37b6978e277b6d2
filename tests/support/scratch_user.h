#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "native_store.h"

// Widget tests run offscreen as a scratch user: settings and the instance lock live in a
// temporary folder (on Windows in the Wine prefix made for the test), never the real user's.
struct ScratchUser {
    // A widget test that meets the one-copy notice would wait in it for good (a lock that
    // another copy holds, a lock that refuses every copy): it ends at once, saying why.
    class NoticeGuard : public QObject {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched)) {
                std::fprintf(stderr, "the one-copy notice came up in a widget test: \"%s\"\n",
                             qPrintable(static_cast<QMessageBox *>(watched)->text()));
                std::fflush(stderr);
                std::_Exit(3);
            }
            return false;
        }
    };

    static void guardAgainstTheNotice() { qApp->installEventFilter(new NoticeGuard(qApp)); }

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
