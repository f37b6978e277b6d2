#pragma once

#include <windows.h>

namespace window {

// The class of the hidden window by which the running copy of the widget is found in the
// user's session (EndRequestWatch in one_copy/ makes it). The installer and the uninstaller look
// for the same name (packaging/windows/NSIS.template.in).
inline constexpr wchar_t kRunningCopyClass[] = L"HalvoraRunningCopy";

// The running copy's window in this session, or nullptr. WM_CLOSE sent to it ends that copy as
// its "X" does; BringForwardMessage() brings the widget forward with the keyboard focus.
HWND FindRunningCopy();

// The message, registered for the session, that asks the running copy to come forward.
UINT BringForwardMessage();

} // namespace window
