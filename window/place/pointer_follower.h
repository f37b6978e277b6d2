#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace window {

// Moves a window with the pointer while one button is held on a handle, for where the window
// system's own move would not end with that button (X11 without a window manager, or any
// button but the left one under a window manager or on Windows), or where only the program
// knows where its window is (KWin's Wayland).
class PointerFollower : public QObject {
    Q_OBJECT
public:
    PointerFollower(QWidget *window, QWidget *handle);

    // Starts following from the press of this button that is being handled now.
    void begin(Qt::MouseButton button);
    bool isActive() const { return m_button != Qt::NoButton; }

signals:
    // The button that started the move was released; the window is where it stays.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish();

    QWidget *m_window;
    QWidget *m_handle;
    QPoint m_pressAt;  // global pointer position at the last press on the handle
    QPoint m_windowAt; // the window's position at that press
    Qt::MouseButton m_button = Qt::NoButton; // the button being followed, if any
};

} // namespace window
