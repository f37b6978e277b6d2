#pragma once

#include <memory>

class QWidget;

namespace window {

// While one exists, the system's requests that the program end close `window`, so that the
// program ends as its "X" ends it: status 0, a place still coming to rest stored, nothing
// else written. On Windows these are the end of the user's session (log-off, shut-down),
// answered before Windows would kill the program, and an installer or uninstaller asking the
// running copy to make way. Make it for the copy that holds the one-copy lock, once the window
// is loaded. On Unix the session's end arrives as a signal or as the loss of the display
// (platform.h), and this does nothing.
class EndRequestWatch {
public:
    explicit EndRequestWatch(QWidget *window);
    ~EndRequestWatch();
    EndRequestWatch(const EndRequestWatch &) = delete;
    EndRequestWatch &operator=(const EndRequestWatch &) = delete;

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

} // namespace window
