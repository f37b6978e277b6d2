#pragma once

class QString;
class QWidget;

namespace window::platform {

// Whether the window system draws a whole window at a given opacity by itself.
bool HasWindowOpacity();

// Keeps the window out of task bars and pagers; call before the window is first shown.
void SkipTaskbar(QWidget *window);

// While one exists, losing the display (the X server or the Wayland compositor ending at
// logout) ends the program with status 0, as closing it would, where Qt would end it with a
// failure status. Make it once the application exists, and let it go before the application
// does.
class DisplayLossWatch {
public:
    DisplayLossWatch();
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch &) = delete;
    DisplayLossWatch &operator=(const DisplayLossWatch &) = delete;
};

// Opens /dev/null on each of the standard descriptors that is closed, so that no file or
// connection opened later takes its place and receives what is written to standard error.
// Call first thing, before anything else opens a file.
void OpenStandardDescriptors();

// SIGTERM, SIGHUP and SIGINT (a session ending, a terminal closing, Ctrl+C) end the event loop
// with status 0 instead of killing the program at once. Call once the application exists.
void QuitOnTerminationSignals();

} // namespace window::platform
