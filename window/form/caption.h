#pragma once

#include <QLabel>
#include <QPixmap>

namespace window {

// A windowless caption: raises MouseDown and MouseUp for every button, then Click for a
// left-button release over it, each finishing before the next is raised.
class Caption : public QLabel {
    Q_OBJECT
public:
    explicit Caption(QWidget *parent);

    // Whether anything reacts to a click on it: a screen reader then offers it as a button.
    bool isClickable() const;
    // A left click as a screen reader or the keyboard asks for it, raising all three events,
    // then pressedWithoutMouse.
    void press();
    // It has the focus while the keyboard is in use (SetKeyboardInUse): its focus mark shows.
    bool showsFocusMark() const;
    // Leaves its painting to whoever shows it, who draws picture(): for a caption that moves on
    // every step, since a move of a widget that paints itself sets off far more work in Qt than
    // drawing a picture does. It still takes the mouse, and a screen reader still finds it.
    void setDrawnElsewhere();
    // Its own rendering at its screen's pixel ratio, made again only when what it shows has
    // changed: its text is not laid out again on every step.
    const QPixmap &picture();

signals:
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void clicked();
    // The click of a press() has been handled: what follows a press by the keyboard or a screen
    // reader (the focus moving into what it opened) can follow now.
    void pressedWithoutMouse();
    // Its colours, font, size or pixel ratio changed: whoever draws it must draw it again.
    void lookChanged();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintFocusMark();

    bool m_rendering = false;
    // Made again when its text differs, and dropped on any other change that shows, or when
    // the window moves to another screen.
    QPixmap m_picture;
    QString m_picturedText;
};

// The keyboard is in use in an element's window from a key press on, until a mouse press: only
// then does the focused element show its focus mark, so that a mouse user sees none. Qt's own
// elements (the zone list) draw theirs by the same mark of the window, which Qt sets at Tab.
void SetKeyboardInUse(QWidget *element, bool inUse);
bool KeyboardInUse(const QWidget *element);

} // namespace window
