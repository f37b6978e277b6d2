#pragma once

#include <QColor>
#include <QWidget>

namespace window {

class Caption;
class DirectStrip;

// The row the ticker scrolls along, the width of its container: it draws the ticker's caption
// from the caption's own picture, where the ticker stands, and its container's back colour
// beside it. The caption itself paints nothing and so costs nothing to move; it still takes the
// mouse, and a screen reader still finds it, where it is drawn. A step repaints only the
// columns of the caption's place before and after it. Where the window system draws the steps
// (DirectStrip), the caption's element is moved to where it is drawn only when something may
// ask where it stands: before each event of the pointer's over the window (which Qt hands to
// what stands under the pointer), and at every step while a screen reader listens. Moving it
// at every step cost the ticker a tenth of its time for nothing that anybody saw.
class TickerRow : public QWidget {
    Q_OBJECT
public:
    explicit TickerRow(Caption *ticker);

    // Moves the caption to `x` in its container and shows it there.
    void moveTicker(int x);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect stripAt(int x) const;
    void followPicture();

    Caption *m_ticker;
    QColor m_back;                   // its container's, beside the ticker
    DirectStrip *m_direct = nullptr; // where the window system draws the steps itself
    int m_shownX;                    // where the screen shows the caption's picture
};

} // namespace window
