#pragma once

#include <QObject>

class QWidget;

namespace window {

// Tells when the window system says that a window is wholly covered by others, so that
// nothing of it can be seen although it is shown. X11 says so where no compositor runs (a
// compositor draws every window from a picture of its own, and the window is never said to be
// covered); Qt does not ask for it. Elsewhere the window is never said to be covered.
class CoverWatch : public QObject {
    Q_OBJECT
public:
    // Watches `window` from when its native window exists; a child of it.
    static CoverWatch *create(QWidget *window);

    bool isCovered() const { return m_covered; }

signals:
    void coveredChanged();

protected:
    using QObject::QObject;
    void setCovered(bool covered);

private:
    bool m_covered = false;
};

} // namespace window
