// Wayland's own ways come from a module of their own (platform_wayland.cpp), loaded the first
// time a Wayland compositor is met: libwayland and what it brings would otherwise stay in the
// memory of every widget on X11 for nothing.
#include "platform_wayland.h"

#include "platform.h"
#include "wayland_module.h"

#include <QByteArray>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace window::platform::wayland {

namespace {

// The folder the running program was started from, ending in '/', or nothing.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length == ssize_t(sizeof path))
        return {};
    const std::string program(path, std::size_t(length));
    return program.substr(0, program.rfind('/') + 1);
}

// Where an install puts the module beside the program, and then where a build leaves it; no
// other folder is looked in.
const Module *Load()
{
    const std::string folder = ProgramFolder();
    if (folder.empty())
        return nullptr;
    std::string failure;
    for (const char *place : {HALVORA_WAYLAND_MODULE_INSTALLED, HALVORA_WAYLAND_MODULE_BUILT}) {
        const std::string path = folder + place;
        if (access(path.c_str(), F_OK) != 0)
            continue;
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = dlerror();
            continue;
        }
        const auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, kModuleEntryName));
        if (const Module *module = entry ? entry(kModuleInterface) : nullptr)
            return module;
        failure = path + ": from another build of the program";
        dlclose(handle);
    }
    if (failure.empty())
        failure = folder + HALVORA_WAYLAND_MODULE_INSTALLED + ": missing";
    std::fprintf(stderr, "halvora: %s; the window goes without the Wayland compositor's own ways\n",
                 failure.c_str());
    return nullptr;
}

const Module *TheModule()
{
    static const Module *const module = Load();
    return module;
}

// Where libwayland would connect: the socket WAYLAND_DISPLAY names (wayland-0 if it names
// none), in XDG_RUNTIME_DIR unless the name is a whole path.
bool WaylandSocketExists()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        name = runtime + '/' + name;
    }
    struct stat status {};
    return stat(name.constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

bool CompositorOffersPlasmaShell()
{
    // A connection handed over by a launcher is Qt's alone to take.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return false;
    // Told to use another window system, Qt never asks the compositor for anything.
    if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        !platform.isEmpty() && !platform.startsWith("wayland"))
        return false;
    if (!WaylandSocketExists())
        return false;
    const Module *module = TheModule();
    return module && module->compositorOffersPlasmaShell();
}

bool CompositorIsMutter()
{
    const Module *module = IsWayland() ? TheModule() : nullptr;
    return module && module->compositorIsMutter();
}

bool HasPlasmaShell()
{
    const Module *module = IsWayland() ? TheModule() : nullptr;
    return module && module->hasPlasmaShell();
}

void SkipTaskbar(QWidget *window)
{
    if (const Module *module = IsWayland() ? TheModule() : nullptr)
        module->skipTaskbar(window);
}

void Place(QWidget *window, QPoint topLeft)
{
    if (const Module *module = IsWayland() ? TheModule() : nullptr)
        module->place(window, topLeft);
}

QByteArray ActivationToken(QWidget *window)
{
    const Module *module = IsWayland() ? TheModule() : nullptr;
    return module ? module->activationToken(window) : QByteArray();
}

bool Activate(QWidget *window, const QByteArray &token)
{
    const Module *module = IsWayland() ? TheModule() : nullptr;
    return module && module->activate(window, token);
}

// Asked at every step of the ticker: the platform is read once.
bool ShowTicker(QWidget *row, const QPixmap &picture, const QColor &back, const QRect &before,
                const QRect &now)
{
    static const Module *const module = IsWayland() ? TheModule() : nullptr;
    return module && module->showTicker(row, picture, back, before, now);
}

} // namespace window::platform::wayland
