#pragma once

#include "direct_strip.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace window {

class Caption;

// The row the ticker scrolls along, the width of its container: it draws the ticker's caption
// from the caption's own picture, wherever the caption stands, and its container's back
// colour beside it. The caption itself paints nothing and so costs nothing to move; it still
// takes the mouse, and a screen reader still finds it, where it stands. A step repaints only
// the columns of the caption's place before and after it.
class TickerRow : public QWidget {
    Q_OBJECT
public:
    explicit TickerRow(Caption *ticker);

    // Moves the caption to `x` in its container and shows it there.
    void moveTicker(int x);

    // The steps of `run` to come drawn by the window system on its own, where it can (see
    // DirectStrip::takeRun); the caption then stays where it is until the run comes back.
    bool handOver(const DirectStrip::Run &run);
    // The run back, its last step on the screen; false when it was not handed over.
    bool takeBack();
    // Called when the run comes back of its own accord, or because the caption's look
    // changed; the caller moves the caption on from there.
    void setOnReturned(std::function<void()> returned) { m_returned = std::move(returned); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect stripAt(int x) const;

    Caption *m_ticker;
    void giveUpRun();

    QColor m_back;                   // its container's, beside the ticker
    DirectStrip *m_direct = nullptr; // where the window system draws the steps itself
    int m_shownX;                    // where the screen shows the caption's picture
    std::function<void()> m_returned;
};

} // namespace window
