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
    // Paints from a picture of its own rendering, made again only when what it shows changes:
    // for a caption that moves on every step and would otherwise lay out its text each time.
    void setCachedRendering(bool cached);

signals:
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void clicked();
    // The click of a press() has been handled: what follows a press by the keyboard or a screen
    // reader (the focus moving into what it opened) can follow now.
    void pressedWithoutMouse();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Everything the picture depends on.
    struct Look {
        QString text;
        QSize size;
        qreal pixelRatio = 0;
        qint64 palette = 0;
        QString font;
        int alignment = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool enabled = true;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    void makePicture();
    void paintFocusMark();

    bool m_cached = false;
    bool m_rendering = false;
    bool m_pictureDue = false;
    Look m_pictured;
    QPixmap m_picture;
};

// The keyboard is in use in an element's window from a key press on, until a mouse press: only
// then does the focused element show its focus mark, so that a mouse user sees none. Qt's own
// elements (the zone list) draw theirs by the same mark of the window, which Qt sets at Tab.
void SetKeyboardInUse(QWidget *element, bool inUse);
bool KeyboardInUse(const QWidget *element);

} // namespace window
