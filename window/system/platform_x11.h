#pragma once

// What platform.cpp and platform_unix.cpp ask of X11 (platform_x11.cpp, or where the build has
// no libxcb platform_x11_none.cpp). Each does nothing where Qt talks to another window system.

class QString;
class QWidget;

namespace window::platform {

// Keeps the window out of task bars and pagers (and, for a plain window, switchers).
void SkipTaskbarX11(QWidget *window);

// Ends the program with status 0 when the X connection breaks, while watch is true.
void WatchX11(bool watch);

// Starts the window manager's move of the window from the left button's press now being
// handled, and sees that it ends with that button's release. True where the press is dealt
// with (the move runs, or the button is up already and there is nothing to move); false where
// no window manager offers a move.
bool StartSystemMoveX11(QWidget *window);

// Whether any pointer button is held, as the server knows it.
bool PointerButtonHeldX11();

void MarkRunningCopyX11(QWidget *window, const QString &lockName);
bool BringRunningCopyForwardX11(const QString &lockName);

} // namespace window::platform
