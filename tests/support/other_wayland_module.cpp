// A Wayland module of another build of the program: it answers only to the interface after this
// build's, and each of its functions ends the program at once, so that a program that takes it
// for its own shows it (tests/test_guards.py puts it beside a copy of the program).
#include "wayland_module.h"

#include <cstdlib>

namespace {

using namespace window::platform::wayland;

[[noreturn]] void Called()
{
    std::abort();
}

bool Asked()
{
    Called();
}
void Told(QWidget *)
{
    Called();
}
void Placed(QWidget *, QPoint)
{
    Called();
}

QByteArray Token(QWidget *)
{
    Called();
}
bool Activated(QWidget *, const QByteArray &)
{
    Called();
}
bool Shown(QWidget *, const QPixmap &, const QColor &, const QRect &, const QRect &)
{
    Called();
}

const Module kOtherModule = {&Asked, &Asked, &Asked, &Told, &Placed, &Token, &Activated, &Shown};

} // namespace

extern "C" __attribute__((visibility("default"))) const Module *
halvora_wayland_module(int interface)
{
    return interface == kModuleInterface + 1 ? &kOtherModule : nullptr;
}
