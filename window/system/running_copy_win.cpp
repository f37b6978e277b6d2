/*
 * Finds the running copy's window afresh each call; registers its message only once.
 */
#include "running_copy_win.h"

namespace window {

HWND FindRunningCopy()
{
    return FindWindowW(kRunningCopyClass, nullptr);
}

UINT BringForwardMessage()
{
    static const UINT message = RegisterWindowMessageW(L"Halvora.BringForward");
    return message;
}

} // namespace window
