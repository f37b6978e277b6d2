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
// (DirectStrip) and nobody can look closer, the caption's element stays where it was until
// someone does (the pointer comes over the window, a screen reader starts to listen): moving
// it costs a step a tenth of its time for nothing that anybody sees.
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
