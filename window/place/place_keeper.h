#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QScreen;
class QWidget;

namespace window {

// Brings the window back where the user left it, and keeps it on a screen that exists.
// Where the window system decides where windows go (Wayland) it does nothing at all.
class PlaceKeeper : public QObject {
    Q_OBJECT
public:
    explicit PlaceKeeper(QWidget *window);

    // Before the window is first shown: moves it to the stored place, onto a screen that
    // exists now. Without a usable stored place the window system places it.
    void placeAtStart();

    // A move by "Move" ended with the window where it now is.
    void remember();

    // A move by the window system has started; it is remembered once it comes to rest.
    void watchSystemMove();
    void stopWatching();

    // Stores a place that was still waiting to come to rest (the program is ending).
    void flush();

    // Moves the window by an offset in logical pixels (the arrow keys on "Move"), no further
    // than where all of it stays on a screen; the place is stored once the moves come to rest,
    // as after a move by the window system.
    void moveBy(QPoint offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchScreen(QScreen *screen);
    void keepOnScreen();

    QWidget *m_window;
    QTimer m_rest;
    bool m_watching = false;
};

} // namespace window
