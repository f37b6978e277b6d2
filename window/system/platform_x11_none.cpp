// Where the program is built without libxcb (Windows, macOS) no X server is ever met.
#include "platform.h"
#include "platform_x11.h"

namespace window::platform {

// A tool window already stays off the Windows task bar and the macOS Dock.
void SkipTaskbarX11(QWidget *) {}

void WatchX11(bool) {}

bool StartSystemMoveX11(QWidget *)
{
    return false;
}

bool PointerButtonHeldX11()
{
    return false;
}

// Windows' and macOS's own virtual desktops are left to their users.
void ShowOnAllDesktops(QWidget *) {}

void KeepShowable(QWidget *) {}

void MarkRunningCopyX11(QWidget *, const QString &) {}

bool BringRunningCopyForwardX11(const QString &)
{
    return false;
}

} // namespace window::platform
