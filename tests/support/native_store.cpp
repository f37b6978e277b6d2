#include "native_store.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace testsupport::nativestore {

QString UseScratchFolder(const QString &folder)
{
    const QString configHome = folder + QStringLiteral("/config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    if (!IsScratch()) {
        std::fprintf(stderr, "not a scratch store: %s\n", qPrintable(Where()));
        std::exit(2);
    }
    // The whole user is a scratch one: whatever the program keeps in the home, the cache or
    // the runtime folder (the one-copy lock among them) stays apart from a real copy's.
    qputenv("HOME", QFile::encodeName(folder + QStringLiteral("/home")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    return configHome;
}

} // namespace testsupport::nativestore
