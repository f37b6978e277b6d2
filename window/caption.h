#pragma once

#include <QLabel>

namespace window {

// A windowless caption: raises MouseDown and MouseUp for every button, then Click for a
// left-button release over it, each finishing before the next is raised.
class Caption : public QLabel {
    Q_OBJECT
public:
    explicit Caption(QWidget *parent);

    // Whether anything reacts to a click on it: a screen reader then offers it as a button.
    bool isClickable() const;
    // A left click as a screen reader or the keyboard asks for it, raising all three events.
    void press();

signals:
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace window
