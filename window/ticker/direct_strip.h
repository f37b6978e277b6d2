#pragma once

#include "ticker.h"

#include <QObject>

#include <functional>
#include <optional>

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
    // `back`; both in the row's logical pixels. False when it could not: the row must paint
    // the step itself.
    virtual bool move(const QPixmap &picture, const QColor &back, const QRect &before,
                      const QRect &now) = 0;

    // A run of steps as they are counted: started at `startMs` of the steady clock, `steps`
    // taken since, standing at `position`; a step every `stepMs`.
    struct Run {
        long long startMs;
        long long steps;
        TickerPosition position;
        int stepMs;
    };
    // Takes the steps of `run` to come, from the picture and the place of the last move(), and
    // draws them on a thread of its own, so that the program is not woken for them: only
    // while nobody can look closer (the pointer is not over the window, no screen reader
    // listens). False when it does not.
    virtual bool takeRun(const Run &) { return false; }
    // Gives the run back once its last step is on the screen, with where (the row's logical x)
    // it last drew the picture; nothing when it has no run.
    virtual std::optional<int> giveBack() { return std::nullopt; }
    // Called when it gives the run back of its own accord: an exposure, the pointer over the
    // window, a screen reader that starts to listen.
    std::function<void(int lastX)> returned;

protected:
    using QObject::QObject;
};

} // namespace window
