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
    // Paints from a picture of its own rendering, made again only when what it shows changes:
    // for a caption that moves on every step and would otherwise lay out its text each time.
    void setCachedRendering(bool cached);

signals:
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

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

    bool m_cached = false;
    bool m_rendering = false;
    bool m_pictureDue = false;
    Look m_pictured;
    QPixmap m_picture;
};

} // namespace window
