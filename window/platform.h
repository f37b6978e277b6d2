#pragma once

#include <Qt>

class QString;
class QWidget;

namespace window::platform {

// Whether the window system draws a whole window at a given opacity by itself.
bool HasWindowOpacity();

// Whether the window system's own move, once started by a press of this button, ends when
// that button is released. Qt's X11 move tells the window manager that button 1 started it
// and the Windows move loop waits for the left button, so only a left press qualifies there;
// a Wayland compositor ends its move on any release.
bool SystemMoveEndsWith(Qt::MouseButton button);

// Whether the program may choose where its window is: a Wayland client cannot.
bool CanPlaceWindows();

// Keeps the window out of task bars and pagers; call before the window is first shown.
void SkipTaskbar(QWidget *window);

// Whether the window system can keep a window out of task bars; where it cannot (Wayland), the
// task bar shows the window's title.
bool CanSkipTaskbar();

// Whether some process holds a kernel lock on the file (as a running copy does on its lock
// file); where the system has no such locks, or the file cannot be opened, assume one does.
bool IsFileLockHeld(const QString &path);

// A short tag naming the user, for a per-user file in a folder all users share.
QString UserTag();

// Whether the file belongs to the user this program runs as.
bool IsOwnedByUser(const QString &path);

} // namespace window::platform
