#pragma once

class QString;
class QWidget;

namespace window::platform {

// Whether the window system draws a whole window at a given opacity by itself.
bool HasWindowOpacity();

// Keeps the window out of task bars and pagers; call before the window is first shown.
void SkipTaskbar(QWidget *window);

// For the lock file of Unix systems (platform_unix.cpp); Windows keeps its one copy with a
// kernel object instead and needs none of these.

// Whether some process holds a kernel lock on the file (as a running copy does on its lock
// file); where the system has no such locks, or the file cannot be opened, assume one does.
bool IsFileLockHeld(const QString &path);

// A short tag naming the user, for a per-user file in a folder all users share.
QString UserTag();

// Whether the file belongs to the user this program runs as.
bool IsOwnedByUser(const QString &path);

} // namespace window::platform
