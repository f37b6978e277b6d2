// What differs on Windows: the Unix system's chores have no Windows form, and a bitmap font is
// drawn one strike too big.
#include "platform.h"

#include "running_copy_win.h"

#include <QFontDatabase>

namespace window::platform {

// Windows has neither closed standard descriptors nor these signals to catch.
void OpenStandardDescriptors() {}
void QuitOnTerminationSignals() {}

bool DrawsFamilyAtItsSizes(const QString &family)
{
    return QFontDatabase::isSmoothlyScalable(family);
}

// The running copy is found by its hidden window (one_copy/end_request_win.cpp), which needs no
// mark, and this copy's own leave to take the foreground is what it hands on.
void MarkRunningCopy(QWidget *, const QString &) {}
void AskForwardingToken(QWidget *) {}

// Windows lets a program take the foreground only when the one that has it allows it: this
// copy has it, its notice just dismissed, and hands it on.
bool BringRunningCopyForward(const QString &)
{
    const HWND running = FindRunningCopy();
    if (!running || !BringForwardMessage())
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    AllowSetForegroundWindow(process);
    return PostMessageW(running, BringForwardMessage(), 0, 0);
}

// The Windows platform plugin always opens: there is no display to miss.
DisplayOpening::DisplayOpening() = default;
DisplayOpening::~DisplayOpening() = default;
void DisplayOpening::opened() {}

} // namespace window::platform
