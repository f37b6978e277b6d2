#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace window {

// Moves a window with the pointer while a button is held on a handle, for window systems that
// offer no move of their own (X11 without a window manager, for one).
class PointerFollower : public QObject {
    Q_OBJECT
public:
    PointerFollower(QWidget *window, QWidget *handle);

    // Starts following from the press that is being handled now.
    void begin() { m_active = true; }
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QPoint m_pressAt;  // global pointer position at the last press on the handle
    QPoint m_windowAt; // the window's position at that press
    bool m_active = false;
};

} // namespace window
