#pragma once

#include <QPoint>
#include <Qt>

class QString;
class QWidget;

namespace window::platform {

// Settings of the window system's backend that must be made before the application object
// exists.
void PrepareWindowSystem();

// Whether the program runs on a Wayland compositor through Qt's Wayland platform.
bool IsWayland();

// Whether the window system draws a whole window at a given opacity by itself.
bool HasWindowOpacity();

// Whether the window system's own move should be started by a press of this button: it ends
// when that button is released. Qt's X11 move tells the window manager that button 1 started
// it and the Windows move loop waits for the left button, so only a left press qualifies
// there, and on GNOME's mutter too; other Wayland compositors end their move on any release.
// On KWin's Wayland no button qualifies: the program moves its window itself, to know where
// it is left.
bool SystemMoveEndsWith(Qt::MouseButton button);

// Starts the window system's own move of the window from the press of the left button being
// handled now (or, on Wayland, of a button SystemMoveEndsWith() allows). On X11 the move ends at
// that button's release however soon it came: a release before the window manager took the
// pointer would otherwise leave a move running with no button held. True where the press is
// dealt with so; false where the window system runs no such move.
bool StartSystemMove(QWidget *window);

// Whether a pointer button is held now, as the X server knows it even while the window manager
// holds the pointer (its own move, by a modifier and a drag); false elsewhere.
bool PointerButtonHeld();

// Whether Qt draws the installed font family at the pixel sizes it is asked for. On Windows it
// asks GDI for a bitmap font's strike by its cell height taken as the character height, so the
// bitmap MS Sans Serif comes out one strike too big (16 px for 8.25 pt, not the 13 px strike
// GDI itself picks) and the captions overflow their boxes; an outline family (Microsoft Sans
// Serif) is drawn right.
bool DrawsFamilyAtItsSizes(const QString &family);

// Whether the program may choose where its window is: a Wayland client cannot, but on KWin,
// which lets a window ask for its place.
bool CanPlaceWindows();

// Whether the window system tells the program where its window is. On KWin's Wayland it does
// not: there the program knows only the places it gave the window itself.
bool TellsWindowsPlace();

// Puts the window at topLeft, in logical pixels of the desktop, where the program may place
// its window; the window's own position follows either way.
void PlaceWindow(QWidget *window, QPoint topLeft);

// Makes a top-level window that is not yet created one that the window manager shows where
// one would not show it as Qt makes it (Weston's XWayland, which shows neither a tool window
// nor a dialog of Qt's); elsewhere changes nothing.
void KeepShowable(QWidget *window);

// Keeps the window out of task bars and pagers; call before the window is first shown.
void SkipTaskbar(QWidget *window);

// Asks the window manager to show the window on every workspace; call before the window is
// first shown, so that it is taken there at once.
void ShowOnAllDesktops(QWidget *window);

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

// Whether the window system can keep a window out of task bars; where it cannot (Wayland but
// KWin's), the task bar shows the window's title.
bool CanSkipTaskbar();

// The running copy's window is marked with the name of the lock it holds, so that a copy started
// again by the same user on the same display can find it. Call once the window exists.
void MarkRunningCopy(QWidget *window, const QString &lockName);

// A Wayland compositor lets a program bring a window forward only with a token that it gives to
// the window the user works in: call before the one-copy notice is shown, and the token is
// asked for the notice, for BringRunningCopyForward() to hand on. Elsewhere nothing.
void AskForwardingToken(QWidget *notice);

// Asks the window system to bring forward, with the keyboard focus, the window of the running
// copy that holds this lock. False where no such window is found or the window system gives
// programs no way to (a Wayland compositor without xdg_activation_v1, or one that gave the
// notice no token).
bool BringRunningCopyForward(const QString &lockName);

// Opens /dev/null on each of the standard descriptors that is closed, so that no file or
// connection opened later takes its place and receives what is written to standard error.
// Call first thing, before anything else opens a file.
void OpenStandardDescriptors();

// From its making until opened(), what is written to standard error is held back, and should Qt
// find no window system it can open (no X server or Wayland compositor within reach: DISPLAY
// unset or pointing nowhere, an ssh shell), the program ends with one line on standard error
// and status 1, where Qt would abort it, with a core dump, after lines of its own that speak of
// reinstalling. Make it before anything looks at the window system and call opened() once the
// application exists: what was held back is written then.
class DisplayOpening {
public:
    DisplayOpening();
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening &) = delete;
    DisplayOpening &operator=(const DisplayOpening &) = delete;
    void opened();
};

// SIGTERM, SIGHUP and SIGINT (a session ending, a terminal closing, Ctrl+C) end the event loop
// with status 0 instead of killing the program at once; SIGPIPE is ignored, so that a display
// connection broken under a write ends the program as the display's loss does. Call once the
// application exists.
void QuitOnTerminationSignals();

} // namespace window::platform
