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
    return configHome;
}

} // namespace testsupport::nativestore
