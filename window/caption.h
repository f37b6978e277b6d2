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
    // A left click as a screen reader or the keyboard asks for it, raising all three events.
    void press();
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
    // Its colours, font, size or pixel ratio changed: whoever draws it must draw it again.
    void lookChanged();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Made again when its text differs, and dropped on any other change that shows, or when
    // the window moves to another screen.
    QPixmap m_picture;
    QString m_picturedText;
};

} // namespace window
