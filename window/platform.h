#pragma once

class QWidget;

namespace window::platform {

// Whether the window system draws a whole window at a given opacity by itself.
bool HasWindowOpacity();

// Keeps the window out of task bars and pagers; call before the window is first shown.
void SkipTaskbar(QWidget *window);

} // namespace window::platform
