#pragma once

#include <QObject>

#include <functional>

class QColor;
class QPixmap;
class QRect;
class QWidget;

namespace window {

// Draws the steps of a picture that moves along a row of a window straight onto the window,
// where the window system lets the program do so: the window system keeps the picture, and a
// step is one copy of it and one fill of what it uncovers, with none of Qt's painting. The
// row's own painting (Qt's) must still draw the same pixels: it is what the window shows
// whenever Qt paints, and what Qt puts back when part of the window is uncovered, which
// DirectStrip has the row paint again first.
class DirectStrip : public QObject {
public:
    // A child of the row; none where the window system does not allow it, and the row then
    // paints every step itself.
    static DirectStrip *create(QWidget *row);

    // Shows `picture` at `now` and fills what it covered at `before` and no longer covers with
    // `back`; both in the row's logical pixels, the pixels the very ones the row's painting
    // would give at the window's pixel ratio. False when it could not: the row must paint the
    // step itself.
    virtual bool move(const QPixmap &picture, const QColor &back, const QRect &before,
                      const QRect &now) = 0;

    // Whether a screen reader listens, which is told where each element stands whenever it
    // asks. Where the pointer is matters only at its own events, which lookedAt() comes
    // before. While it is false, what is drawn here need not be anywhere else.
    virtual bool looked() const = 0;
    // Called before the window handles an event of the pointer's (which finds what stands
    // under it), and as a screen reader starts to listen.
    std::function<void()> lookedAt;

protected:
    using QObject::QObject;
};

} // namespace window
