#pragma once

#include <Qt>

class QString;
class QWidget;

namespace window::platform {

// Settings of the window system's backend that must be made before the application object
// exists.
void PrepareWindowSystem();

// Whether the window system draws a whole window at a given opacity by itself.
bool HasWindowOpacity();

// Whether the window system's own move, once started by a press of this button, ends when
// that button is released. Qt's X11 move tells the window manager that button 1 started it
// and the Windows move loop waits for the left button, so only a left press qualifies there;
// a Wayland compositor ends its move on any release.
bool SystemMoveEndsWith(Qt::MouseButton button);

// Whether Qt draws the installed font family at the pixel sizes it is asked for. On Windows it
// asks GDI for a bitmap font's strike by its cell height taken as the character height, so the
// bitmap MS Sans Serif comes out one strike too big (16 px for 8.25 pt, not the 13 px strike
// GDI itself picks) and the captions overflow their boxes; an outline family (Microsoft Sans
// Serif) is drawn right.
bool DrawsFamilyAtItsSizes(const QString &family);

// Whether the program may choose where its window is: a Wayland client cannot.
bool CanPlaceWindows();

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

// Whether the window system can keep a window out of task bars; where it cannot (Wayland), the
// task bar shows the window's title.
bool CanSkipTaskbar();

// Opens /dev/null on each of the standard descriptors that is closed, so that no file or
// connection opened later takes its place and receives what is written to standard error.
// Call first thing, before anything else opens a file.
void OpenStandardDescriptors();

// From its making until opened(), what is written to standard error is held back, and should Qt
// find no window system it can open (no X server or Wayland compositor within reach: DISPLAY
// unset or pointing nowhere, an ssh shell), the program ends with one line on standard error
// and status 1, where Qt would abort it, with a core dump, after lines of its own that speak of
// reinstalling. Make it just before the application object and call opened() once that
// exists: what was held back is written then.
class DisplayOpening {
public:
    DisplayOpening();
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening &) = delete;
    DisplayOpening &operator=(const DisplayOpening &) = delete;
    void opened();
};

// SIGTERM, SIGHUP and SIGINT (a session ending, a terminal closing, Ctrl+C) end the event loop
// with status 0 instead of killing the program at once. Call once the application exists.
void QuitOnTerminationSignals();

} // namespace window::platform
