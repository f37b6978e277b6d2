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

    void begin(QPoint globalPress);
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QPoint m_grabOffset; // pointer position within the window when the press began
    bool m_active = false;
};

} // namespace window
