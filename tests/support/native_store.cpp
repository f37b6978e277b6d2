#include "native_store.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace testsupport::nativestore {

QString UseScratchFolder(const QString &folder)
{
    const QString configHome = folder + QStringLiteral("/config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    if (!IsScratch()) {
        std::fprintf(stderr, "not a scratch store: %s\n", qPrintable(Where()));
        std::exit(2);
    }
    // The one-copy lock is kept under the home as well as in the runtime folder; set once the
    // store has been compared with the user's real one.
    qputenv("HOME", QFile::encodeName(folder + QStringLiteral("/home")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));
    return configHome;
}

} // namespace testsupport::nativestore
